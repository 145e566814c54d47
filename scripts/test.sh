#!/usr/bin/env bash
# Builds and runs every test: a format check, the manual pages' lint, the Windows build
# (mingw-w64), a release build whose tests also run the end-to-end tests against the
# Windows programs under wine, clang-tidy over the programs' sources, an install check, a
# build under AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of every fuzz
# target. Installs the Debian packages it needs first, when they are missing
# (scripts/setup.sh).
#
#   FUZZ_SECONDS=n   seconds per fuzz target (default 20; 0 skips fuzzing)
#   JOBS=n           parallel build jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

./scripts/setup.sh test

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
fuzz_seconds=${FUZZ_SECONDS:-20}
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

step() { printf '\n==== %s\n' "$*"; }

build_and_test() {
  local dir=$1; shift
  cmake -S . -B "$dir" "${generator[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" -E '^wine')
  # The end-to-end tests under wine (wine…) get a second try each: wine's own processes
  # now and then disturb a run. A fault of the programs fails both tries.
  # (The list is read whole first: grep -q would end early and, under pipefail, turn
  # ctest's broken pipe into "no wine tests".)
  local wine_tests
  wine_tests=$(cd "$dir" && ctest -N -R '^wine')
  if [[ $wine_tests == *'Test #'* ]]; then
    (cd "$dir" && ctest --output-on-failure -j "$jobs" -R '^wine' --repeat until-pass:2)
  fi
}

if command -v clang-format >/dev/null 2>&1 && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  step "format check (clang-format)"
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
fi

step "manual pages (mandoc -T lint, man --warnings)"
for page in man/*.[0-9]; do
  mandoc -T lint -W style "$page"
  if command -v man >/dev/null 2>&1; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
      echo "$warnings" >&2
      exit 1
    fi
  fi
  echo "-- $page"
done

step "Windows build (mingw-w64)"
cmake -S . -B build/windows "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build build/windows -j "$jobs"
# Each program must run from its own .exe alone: only DLLs that every Windows has.
for exe in build/windows/sievix/driver/sievix.exe build/windows/knotix/knotix.exe; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
  echo "-- $exe needs: $(echo $dlls)"
  if echo "$dlls" | grep -viqE '^(kernel32|msvcrt|shell32|user32|advapi32)\.dll$'; then
    echo "$exe needs a DLL that Windows does not bring along" >&2
    exit 1
  fi
done

step "release build and tests (the end-to-end tests also against the Windows build, under wine)"
# Wine keeps its prefix (its C: drive and registry) in build/release/wine-prefix; the test
# wine_prefix makes it before the first Windows program starts.
WINEDEBUG=-all build_and_test build/release -DCMAKE_BUILD_TYPE=Release \
  -DSIEVIX_WINDOWS_PROGRAMS="$root/build/windows"

step "clang-tidy (.clang-tidy, warnings as errors)"
# Over the sources of the programs and libraries, with the release build's compile commands.
# The build is made by g++: warning options that clang does not know are passed over. Tests
# and fuzz targets are left out: clang-tidy 14 crashes on some of their compile-time
# "…"_cp texts.
run-clang-tidy -p build/release -j "$jobs" -quiet -extra-arg=-Wno-unknown-warning-option \
  "$root/(platform|common|formats|sievix|knotix|tools)/([a-z_0-9]+/)*[a-z_0-9]+(?<!_test)\.cpp\$"

step "installation (cmake --install)"
install_check() {
  local build=$1 exe=$2 prefix
  prefix=$(mktemp -d)
  cmake --install "$build" --prefix "$prefix" >/dev/null
  for file in "bin/sievix$exe" "bin/knotix$exe" share/man/man1/sievix.1 share/man/man1/knotix.1 \
      share/man/man5/sievix.cfg.5 share/man/man5/sievix-filter.5 \
      share/doc/sievix/examples/sievix.cfg share/doc/sievix/examples/SIEVIX.HLP \
      share/doc/sievix/examples/users/p7/FILTER.TXT; do
    if [ ! -f "$prefix/$file" ]; then
      echo "cmake --install $build: $file is missing" >&2
      exit 1
    fi
  done
  echo "-- $build: $(cd "$prefix" && find . -type f | wc -l) files, programs and manual pages in place"
  rm -rf "$prefix"
}
install_check build/release ""
install_check build/windows .exe

step "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build_and_test build/sanitize -DCMAKE_BUILD_TYPE=Debug -DSIEVIX_SANITIZE=ON

if [ "$fuzz_seconds" -gt 0 ]; then
  step "fuzz targets, ${fuzz_seconds}s each"
  cmake -S . -B build/fuzz "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ -DSIEVIX_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  for list in fuzz/*.cmake; do
    name=$(basename "$list" .cmake)
    cmake --build build/fuzz -j "$jobs" --target "${name}_fuzz"
    work=$(mktemp -d)
    mkdir -p "$work/corpus"
    cp -r "fuzz/corpus/$name/." "$work/corpus/" 2>/dev/null || true
    echo "-- $name"
    status=0
    # Run inside the scratch directory, so that nothing a target might write lands here.
    (cd "$work" && "$root/build/fuzz/fuzz/${name}_fuzz" -max_total_time="$fuzz_seconds" \
      -print_final_stats=1 corpus) >"$work.log" 2>&1 || status=$?
    grep -E '^stat::number_of_executed_units|^#[0-9]+ +DONE' "$work.log" || true
    if [ "$status" -ne 0 ]; then
      tail -n 60 "$work.log" >&2
      echo "fuzz target $name failed" >&2
      exit 1
    fi
    rm -rf "$work" "$work.log"
  done
fi

step "all tests passed"
