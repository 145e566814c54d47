#!/usr/bin/env bash
# Sievix throughput benchmark.
#
#   bench/sievix_bench.sh [--scale K] [--build-dir DIR] [--sievix PROGRAM] [--keep]
#
# Builds a Release build (build/bench/ unless --build-dir says otherwise), writes a corpus
# of at least 100 MiB and 200,000 messages (times K) into a scratch directory outside the
# repository, and measures in one run:
#   - plain copying of the packet files with cp (warm cache), the yardstick;
#   - Sievix rewriting the whole corpus message by message: every packet comes from the
#     configured point 2:2426/1000.7 and is addressed to the system's AKA 2:2426/1000.0.
# It prints messages/s, MiB/s, the ratio of Sievix's throughput to the copy's, and the
# peak resident memory of the Sievix run. The goals: a ratio of at least 0.5, and a peak
# memory that stays the same when the corpus grows (compare --scale 1 with --scale 10).
#
# --sievix measures the given program instead of the one built here (the tools are still
# built); --keep leaves the scratch directory in place for a look at the log and packets.
#
# Exit status: 0 goals met; 1 throughput goal missed; 2 usage or build error; 3 Sievix
# failed or did not rewrite the corpus (the figures are then printed but mean little).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/bench"
scale=1
keep=0
sievix=""

usage() {
  sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed -e '/^set -euo/d' -e 's/^# \{0,1\}//'
}

while [ $# -gt 0 ]; do
  case "$1" in
    --scale) scale=${2:-}; shift 2 ;;
    --build-dir) build=${2:-}; shift 2 ;;
    --sievix) sievix=${2:-}; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "sievix_bench: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
  esac
done
if ! [[ "$scale" =~ ^[1-9][0-9]*$ ]]; then
  echo "sievix_bench: --scale needs a positive whole number" >&2
  exit 2
fi

# ---- Build ---------------------------------------------------------------------------------
echo "== Building (Release) in $build"
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
mkdir -p "$build"
build=$(cd "$build" && pwd)
if ! cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
      -DSIEVIX_TESTS=OFF >"$build/bench-configure.log" 2>&1; then
  cat "$build/bench-configure.log" >&2
  exit 2
fi
targets=(ftn_corpus peak_rss plain_copy)
[ -n "$sievix" ] || targets+=(sievix)
if ! cmake --build "$build" --target "${targets[@]}" -j 2 >"$build/bench-build.log" 2>&1; then
  tail -n 40 "$build/bench-build.log" >&2
  echo "sievix_bench: the build failed (log: $build/bench-build.log)" >&2
  exit 2
fi
if [ -z "$sievix" ]; then
  sievix="$build/sievix/driver/sievix"
  [ -x "$sievix" ] || sievix=$(find "$build" -type f -name sievix -perm -u+x | head -n 1)
fi
if [ -z "$sievix" ] || [ ! -x "$sievix" ]; then
  echo "sievix_bench: no Sievix program at '$sievix'" >&2
  exit 2
fi
sievix=$(cd "$(dirname "$sievix")" && pwd)/$(basename "$sievix")
ftn_corpus="$build/tools/ftn_corpus"
peak_rss="$build/tools/peak_rss"
plain_copy="$build/tools/plain_copy"

# ---- Scratch system ------------------------------------------------------------------------
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sievix-bench.XXXXXX")
cleanup() {
  if [ "$keep" = 1 ]; then
    echo "Scratch directory kept: $scratch"
  else
    rm -rf "$scratch"
  fi
}
trap cleanup EXIT

home="$scratch/home"
# The home directory reaches Sievix through SIEVIX, of which it takes 68 characters.
if [ "${#home}" -gt 66 ]; then
  echo "sievix_bench: scratch path $home is too long for SIEVIX; set TMPDIR shorter" >&2
  exit 2
fi
mkdir -p "$home/in" "$home/netmail" "$home/users/p7"

from=2:2426/1000.7
to=2:2426/1000.0
password=Bench7

# Paths are relative to the home directory, in which Sievix is started.
cat >"$home/sievix.cfg" <<EOF
; Written by sievix_bench.sh. Every packet of the corpus comes from the configured point
; and goes to the system's own address, so every packet is rewritten message by message.
LOGFILE = sievix.log
PKTDIR = in\\
NMDIR = netmail\\
AKA = $to
USER = $from, $password, users\\p7\\, Benchmark Point
MARK_PKTS = ON
KILLEMPTY = OFF
EOF
cat >"$home/users/p7/FILTER.TXT" <<'EOF'
; Filter of the benchmark point: the packets come from this user, so the file is only
; read for requests to the robot, of which the corpus has none.
Kriterium = Werbung
Brett = ALLE
Aktion = Kill
Suche_nach = BET:"*Gewinnspiel*"
EOF

# ---- Corpus --------------------------------------------------------------------------------
echo "== Generating the corpus (scale $scale) in $home/in"
"$peak_rss" -o "$scratch/generate.txt" "$ftn_corpus" bench "$home/in" \
  --megabytes $((100 * scale)) --messages $((200000 * scale)) --from "$from" --to "$to" \
  | tee "$scratch/corpus.txt"
read -r packets messages bytes < <(
  sed -n 's/^ftn_corpus: \([0-9]*\) packets, \([0-9]*\) messages, \([0-9]*\) bytes$/\1 \2 \3/p' \
    "$scratch/corpus.txt")
echo "   generated in $(sed -n 's/^elapsed_s=\([^ ]*\).*/\1/p' "$scratch/generate.txt") s"
sync

field() {  # field NAME REPORT-FILE: a value of a peak_rss report
  sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" "$2"
}

# ---- Copy yardstick --------------------------------------------------------------------------
# A copy of a warm corpus takes a fraction of a second, so a single one is at the mercy
# of the other processes on the machine: the fastest of three counts.
echo "== Copying the packets with cp (warm cache, fastest of 3)"
cat "$home"/in/*.PKT >/dev/null
# The time until the copy's data is on the disk (cp, then sync) is taken as well: a copy
# leaves its data in the page cache, while Sievix makes sure that the file system has a
# packet's new contents before the copy replaces the packet.
copy_seconds=""
copy_durable=""
for round in 1 2 3; do
  mkdir -p "$scratch/copy"
  "$peak_rss" -o "$scratch/copy.txt" cp -- "$home"/in/*.PKT "$scratch/copy/"
  "$peak_rss" -o "$scratch/sync.txt" sync
  seconds=$(field elapsed_s "$scratch/copy.txt")
  durable=$(awk -v a="$seconds" -v b="$(field elapsed_s "$scratch/sync.txt")" 'BEGIN {print a + b}')
  echo "   round $round: $seconds s, with sync $durable s"
  copy_seconds=$(awk -v a="$seconds" -v b="$copy_seconds" 'BEGIN {print (b == "" || a + 0 < b + 0) ? a : b}')
  copy_durable=$(awk -v a="$durable" -v b="$copy_durable" 'BEGIN {print (b == "" || a + 0 < b + 0) ? a : b}')
  rm -rf "$scratch/copy"
  sync
done

# cp copies inside the kernel; a program that looks at the bytes must move them through its
# own memory. plain_copy does just that (read, write), the second yardstick.
echo "== Copying the packets through a user-space buffer (plain_copy, fastest of 3)"
plain_seconds=""
for round in 1 2 3; do
  mkdir -p "$scratch/copy"
  "$peak_rss" -o "$scratch/plain.txt" "$plain_copy" "$home"/in/*.PKT "$scratch/copy"
  seconds=$(field elapsed_s "$scratch/plain.txt")
  echo "   round $round: $seconds s"
  plain_seconds=$(awk -v a="$seconds" -v b="$plain_seconds" 'BEGIN {print (b == "" || a + 0 < b + 0) ? a : b}')
  rm -rf "$scratch/copy"
  sync
done

# ---- Sievix --------------------------------------------------------------------------------
echo "== Running Sievix over the corpus"
cat "$home"/in/*.PKT >/dev/null
set +e
(cd "$home" && SIEVIX="$home/" "$peak_rss" -o "$scratch/sievix.txt" "$sievix" \
   >"$scratch/console.txt" 2>&1)
set -e
"$peak_rss" -o "$scratch/sievix-sync.txt" sync
sievix_exit=$(field exit "$scratch/sievix.txt")
sievix_seconds=$(field elapsed_s "$scratch/sievix.txt")
sievix_rss_kb=$(field maxrss_kb "$scratch/sievix.txt")
sievix_user=$(field user_s "$scratch/sievix.txt")
sievix_system=$(field system_s "$scratch/sievix.txt")
sievix_durable=$(awk -v a="$sievix_seconds" -v b="$(field elapsed_s "$scratch/sievix-sync.txt")" 'BEGIN {print a + b}')

# ---- Did Sievix do the work? -------------------------------------------------------------------
# A rewritten packet keeps its name and size (the messages go out as they came in) and
# carries the processing mark of the AKA 2:2426/1000.0 in bytes 54-56: 02 7a e8.
after_packets=$(find "$home/in" -maxdepth 1 -name '*.PKT' | wc -l)
after_bytes=$(find "$home/in" -maxdepth 1 -name '*.PKT' -printf '%s\n' | awk '{s += $1} END {print s + 0}')
leftovers=$(find "$home/in" -maxdepth 1 -type f ! -name '*.PKT' | wc -l)
sample_total=0
sample_marked=0
step=$(( after_packets > 20 ? (after_packets + 19) / 20 : 1 ))
index=0
for packet in "$home"/in/*.PKT; do
  [ -f "$packet" ] || continue
  if [ $((index % step)) -eq 0 ]; then
    sample_total=$((sample_total + 1))
    mark=$(od -An -tx1 -j54 -N3 "$packet" | tr -d ' \n')
    [ "$mark" = "027ae8" ] && sample_marked=$((sample_marked + 1))
  fi
  index=$((index + 1))
done
logged=$(grep -a -o 'Bearbeitet: [0-9]* PKTs, [0-9]* MSGs' "$home/sievix.log" 2>/dev/null | tail -n 1 || true)
own_time=$(grep -a -o 'Bearbeitungszeit: [0-9.]* sec.*' "$home/sievix.log" 2>/dev/null | tail -n 1 || true)

rewritten=1
if [ "$sievix_exit" != 0 ] || [ "$sample_marked" -ne "$sample_total" ] ||
   [ "$after_packets" -ne "$packets" ] || [ "$after_bytes" -ne "$bytes" ] || [ "$leftovers" -ne 0 ]; then
  rewritten=0
fi

# ---- Report --------------------------------------------------------------------------------
awk -v messages="$messages" -v bytes="$bytes" -v packets="$packets" \
    -v copy="$copy_seconds" -v sievix="$sievix_seconds" -v rss="$sievix_rss_kb" \
    -v copy_durable="$copy_durable" -v sievix_durable="$sievix_durable" -v plain="$plain_seconds" \
    -v cpu_user="$sievix_user" -v cpu_system="$sievix_system" \
    -v scale="$scale" -v rewritten="$rewritten" '
  function rate(amount, seconds) { return seconds > 0 ? amount / seconds : 0 }
  BEGIN {
    mib = bytes / 1048576
    ratio = sievix > 0 ? copy / sievix : 0
    printf "\n== Results (scale %d)\n", scale
    printf "corpus        %d packets, %d messages, %.1f MiB\n", packets, messages, mib
    printf "cp            %8.3f s   %10.1f MiB/s\n", copy, rate(mib, copy)
    printf "plain_copy    %8.3f s   %10.1f MiB/s\n", plain, rate(mib, plain)
    printf "Sievix        %8.3f s   %10.1f MiB/s   %10.0f messages/s\n", sievix, rate(mib, sievix), rate(messages, sievix)
    printf "Sievix CPU    %8.3f s user, %.3f s system\n", cpu_user, cpu_system
    printf "ratio         %8.2f     (Sievix throughput / cp throughput; goal >= 0.50)\n", ratio
    plain_ratio = sievix > 0 ? plain / sievix : 0
    printf "ratio         %8.2f     (Sievix throughput / plain_copy throughput)\n", plain_ratio
    durable_ratio = sievix_durable > 0 ? copy_durable / sievix_durable : 0
    printf "with sync     cp %.3f s, Sievix %.3f s, ratio %.2f (until the data is on the disk)\n", copy_durable, sievix_durable, durable_ratio
    printf "peak memory   %8.1f MiB (Sievix, maximum resident set)\n", rss / 1024
    printf "RESULT scale=%d packets=%d messages=%d bytes=%d copy_s=%.3f sievix_s=%.3f msgs_per_s=%.0f mib_per_s=%.1f ratio=%.3f plain_ratio=%.3f durable_ratio=%.3f peak_rss_kb=%d rewritten=%d\n", scale, packets, messages, bytes, copy, sievix, rate(messages, sievix), rate(mib, sievix), ratio, plain_ratio, durable_ratio, rss, rewritten
    exit (ratio >= 0.5 ? 0 : 1)
  }' && goal_met=1 || goal_met=0

[ -n "$logged" ] && echo "Sievix log:   $logged"
[ -n "$own_time" ] && echo "Sievix log:   $own_time"
if [ "$rewritten" = 0 ]; then
  echo
  echo "!! Sievix did not rewrite the corpus: exit $sievix_exit; $sample_marked of $sample_total sampled packets carry the mark;"
  echo "!! $after_packets of $packets packets ($after_bytes of $bytes bytes) remain, $leftovers other files in in/."
  echo "!! The Sievix figures above do not measure message work. Console output (last lines):"
  tail -n 15 "$scratch/console.txt" | sed 's/^/   /'
  exit 3
fi
[ "$goal_met" = 1 ] || { echo "Throughput goal missed."; exit 1; }
echo "Throughput goal met."
