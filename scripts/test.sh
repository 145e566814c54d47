#!/usr/bin/env bash
# Builds and runs every test: a format check, a release build, a build under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of every fuzz target.
#
#   FUZZ_SECONDS=n   seconds per fuzz target (default 20; 0 skips fuzzing)
#   JOBS=n           parallel build jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
fuzz_seconds=${FUZZ_SECONDS:-20}
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

step() { printf '\n==== %s\n' "$*"; }

build_and_test() {
  local dir=$1; shift
  cmake -S . -B "$dir" "${generator[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

if command -v clang-format >/dev/null 2>&1 && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  step "format check (clang-format)"
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
fi

step "release build and tests"
build_and_test build/release -DCMAKE_BUILD_TYPE=Release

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
