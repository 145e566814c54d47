#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, those that are missing and
# only those; says which before it does, and says nothing when all are there. Used by
# scripts/example.sh, scripts/test.sh and .ci/run; safe to run any number of times.
#
#   scripts/setup.sh            what the tests need (the default)
#   scripts/setup.sh example    only what scripts/example.sh needs (cmake, a compiler, ninja)
#
# Runs apt-get as root, or through sudo.
set -euo pipefail

need=${1:-test}
case "$need" in
  test | example) ;;
  *) echo "setup.sh: unknown argument '$need' (test or example)" >&2; exit 2 ;;
esac

missing=()
have_command() { command -v "$1" >/dev/null 2>&1; }
want() {  # want PACKAGE TEST...: PACKAGE is missing unless the test succeeds
  local package=$1; shift
  "$@" >/dev/null 2>&1 || missing+=("$package")
}

want cmake have_command cmake
want g++ have_command g++
want ninja-build have_command ninja
if [ "$need" = test ]; then
  want git have_command git
  want clang have_command clang++
  want clang-format have_command clang-format
  want clang-tidy have_command run-clang-tidy
  want libgtest-dev test -f /usr/include/gtest/gtest.h
  want libclang-rt-dev compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a'
  want g++-mingw-w64-x86-64-posix have_command x86_64-w64-mingw32-g++-posix
  want wine have_command wine
  want wine64 test -x /usr/lib/wine/wine64
  want mandoc have_command mandoc
  # The reference peers of the chain test: a mailer and a tosser (binkd lies in /usr/sbin).
  want binkd test -x /usr/sbin/binkd
  want crashmail have_command crashmail
fi

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! have_command sudo; then
    echo "setup.sh: missing Debian packages: ${missing[*]} (run as root, or install sudo)" >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "== Installing the missing Debian packages: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "== Installed: ${missing[*]}"
