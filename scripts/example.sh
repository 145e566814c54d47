#!/usr/bin/env bash
# The example system in one command.
#
#   scripts/example.sh [--build-dir DIR]
#
# Builds Sievix and ftn_corpus (Release, in build/example/ unless --build-dir says otherwise),
# copies examples/ into DIR/example-run (made anew each time), writes the example packets
# into its in/ directory, starts Sievix there with SIEVIX naming the run directory, and
# shows what happened: the console output, the log file, and the packet directory (and
# the netmail folder) before and after. Installs cmake, g++ and ninja first when they are
# missing (scripts/setup.sh, Debian). The exit status is Sievix's.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/example"

while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=${2:?--build-dir needs a directory}; shift 2 ;;
    -h|--help) sed -n '2,11p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "example.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
mkdir -p "$build"
build=$(cd "$build" && pwd)

"$root/scripts/setup.sh" example

# ---- Build ---------------------------------------------------------------------------------
# A fresh build directory gets Ninja when it is there, and no test binaries (a sysop's
# system need not have GoogleTest); an existing one keeps its generator and test setting.
echo "== Building Sievix (Release) in $build"
configure=(-DCMAKE_BUILD_TYPE=Release)
if [ ! -f "$build/CMakeCache.txt" ]; then
  configure+=(-DSIEVIX_TESTS=OFF)
  if command -v ninja >/dev/null 2>&1; then configure+=(-G Ninja); fi
fi
if ! cmake -S "$root" -B "$build" "${configure[@]}" >"$build/example-build.log" 2>&1 ||
   ! cmake --build "$build" --target sievix ftn_corpus -j 2 >>"$build/example-build.log" 2>&1; then
  tail -n 40 "$build/example-build.log" >&2
  echo "example.sh: the build failed (log: $build/example-build.log)" >&2
  exit 2
fi
sievix="$build/sievix/driver/sievix"
[ -x "$sievix" ] || sievix=$(find "$build" -type f -name sievix -perm -u+x | head -n 1)
ftn_corpus="$build/tools/ftn_corpus"

# ---- Run directory -------------------------------------------------------------------------
run="$build/example-run"
rm -rf "$run"
cp -R "$root/examples" "$run"
mkdir -p "$run/in" "$run/netmail"
"$ftn_corpus" example "$run/in"

# Sievix writes code page 437; show it as UTF-8 where the terminal expects that.
show_cp437() {
  if command -v iconv >/dev/null 2>&1 && [[ "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" =~ [Uu][Tt][Ff]-?8 ]]; then
    iconv -f CP437 -t UTF-8 "$@"
  else
    cat "$@"
  fi
}

listing() {
  echo "-- in/"
  (cd "$run/in" && ls -l)
  echo "-- netmail/"
  (cd "$run/netmail" && ls -l)
}

echo
echo "== Packet directory before the run ($run)"
listing

# ---- Sievix --------------------------------------------------------------------------------
echo
echo "== Console output of: cd $run && SIEVIX=$run/ $sievix"
# On a terminal Sievix shows its texts itself; into a pipe or file it writes code page 437.
status=0
if [ -t 1 ]; then
  (cd "$run" && SIEVIX="$run/" "$sievix") || status=$?
else
  (cd "$run" && SIEVIX="$run/" "$sievix") >"$build/example-console.txt" 2>&1 || status=$?
  show_cp437 "$build/example-console.txt"
fi
echo
echo "== Sievix ended with exit code $status"

echo
echo "== Log file sievix.log"
if [ -f "$run/sievix.log" ]; then
  show_cp437 "$run/sievix.log"
else
  echo "(no log file)"
fi

echo
echo "== Packet directory after the run"
listing
exit "$status"
