#!/usr/bin/env bash
# Sievix throughput benchmark.
#
#   bench/sievix_bench.sh [--scale K] [--build-dir DIR] [--sievix PROGRAM] [--keep]
#
# Builds a Release build (build/bench/ unless --build-dir says otherwise), writes a corpus
# of at least 100 MiB and 200,000 messages (times K) into a scratch directory outside the
# repository ($TMPDIR), and measures, each on a fresh copy of the corpus with a warm cache
# (the fastest of three rounds):
#   - the floor: every packet read through a user-space buffer, written beside itself and
#     renamed over itself (plain_copy --replace), the physical minimum of what Sievix does
#     to a packet;
#   - pass-through: every packet comes from the configured point 2:2426/1000.7 to the
#     system's AKA, so every message is read, split and re-assembled (goal: at least 0.9
#     of the floor's throughput);
#   - filter: every packet is addressed to the point, and every message goes through a
#     filter file of 20 criteria of the usual kinds (area patterns with negation and an @
#     list, subject and text searches with wildcards, sender and recipient terms, a quote
#     ratio, a size, a nodelist term against a compiled nodelist of 27,000 lines), none of
#     them hitting most messages (goal: at least 0.6 of the floor);
#   - copy and move: a filter that copies or moves about one message in ten into other
#     areas.
# It prints messages/s, MiB/s, the ratios to the floor and Sievix's peak resident memory,
# which must not grow with the corpus (compare --scale 1 with --scale 10).
#
# --sievix measures the given program instead of the one built here (the tools are still
# built); --keep leaves the scratch directory in place for a look at the logs and packets.
#
# Exit status: 0 goals met; 1 a throughput goal missed; 2 usage or build error; 3 Sievix
# failed or did not do the work (the figures are then printed but mean little).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/bench"
scale=1
keep=0
sievix=""
rounds=3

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
targets=(ftn_corpus peak_rss plain_copy knotix)
[ -n "$sievix" ] || targets+=(sievix)
if ! cmake --build "$build" --target "${targets[@]}" -j 2 >"$build/bench-build.log" 2>&1; then
  tail -n 40 "$build/bench-build.log" >&2
  echo "sievix_bench: the build failed (log: $build/bench-build.log)" >&2
  exit 2
fi
if [ -z "$sievix" ]; then
  sievix="$build/sievix/driver/sievix"
fi
if [ ! -x "$sievix" ]; then
  echo "sievix_bench: no Sievix program at '$sievix'" >&2
  exit 2
fi
sievix=$(cd "$(dirname "$sievix")" && pwd)/$(basename "$sievix")
ftn_corpus="$build/tools/ftn_corpus"
peak_rss="$build/tools/peak_rss"
plain_copy="$build/tools/plain_copy"
knotix="$build/knotix/knotix"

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

point=2:2426/1000.7
aka=2:2426/1000.0
uplink=2:2426/100.0
password=Bench7

# Paths are relative to the home directory, in which Sievix is started.
cat >"$home/sievix.cfg" <<EOF
; Written by sievix_bench.sh. The packets come from the configured point to the system
; (pass-through) or from the uplink to the point (filter runs).
LOGFILE = sievix.log
PKTDIR = in\\
NMDIR = netmail\\
PKTINDIR = out\\
AKA = $aka
USER = $point, $password, users\\p7\\, Benchmark Point
MARK_PKTS = ON
KILLEMPTY = OFF
SMALL_LOG = ON
EOF
mkdir -p "$home/out"

# The filter of the filter run: 20 criteria of the usual kinds, none hitting most messages.
cat >"$home/users/p7/FILTER.20" <<'EOF'
Kriterium = Werbung
Brett = ALLE, !N2426.LOKAL
Aktion = Kill
Suche_nach = BET:"*Gewinnspiel*"
Suche_nach = TXT:"*jetzt bestellen*"

Kriterium = Lokale Treffen
Brett = @LOKAL.LST
Aktion = Nix
Suche_nach = BET:"*Treffen*"

Kriterium = Von weit her
Brett = *.GER, !SYSOP.GER
Aktion = Nix
Suche_nach = ABS:"*@1:*"

Kriterium = Fuer den Point
Aktion = List
Suche_nach = EMP:"Benchmark Point"

Kriterium = Viel Zitat
Brett = ALLE, !NetMail
Aktion = Nix
Suche_nach = Quote>90

Kriterium = Riesig
Aktion = Nix
Suche_nach = Size>60000

Kriterium = Down-Knoten
Brett = ALLE
Aktion = Nix
Suche_nach = ABS:Down

Kriterium = Hamburg
Brett = HAMBURG.GER
Aktion = Nix
Suche_nach = TXT:"*Elbe*"

Kriterium = Crash
Brett = NetMail
Aktion = Nix
Suche_nach = ATTR:"CRA"

Kriterium = Sysop-Themen
Brett = SYSOP.GER, R24.SYSOP
Aktion = Nix
Suche_nach = BET:"*Nodelist*"

Kriterium = Alte Mails
Brett = ALLE
Aktion = Nix
Suche_nach = Tage9000

Kriterium = Lange Betreffs
Brett = ALLE
Aktion = Nix
Suche_nach = BET:"????????????????????????????????????????????????????*"

Kriterium = Von Hans
Aktion = Nix
Suche_nach = ABS:"Hans Muster"

Kriterium = An Alle mit Frage
Brett = *.GER
Aktion = Nix
Suche_nach = EMP:"Alle@*", BET:"*?"

Kriterium = Retro
Brett = RETRO.GER, AMIGA.GER, ATARI.GER
Aktion = Nix
Suche_nach = TXT:"*C64*"
Suche_nach = TXT:"*Diskette*"

Kriterium = Origin
Brett = ALLE, !NetMail
Aktion = Nix
Suche_nach = ORIGIN:"*Hamburg*"

Kriterium = Tearline
Brett = ALLE
Aktion = Nix
Suche_nach = TEAR:"GoldED*"

Kriterium = Uuencode
Brett = ALLE
Aktion = Nix
Suche_nach = ISUUE

Kriterium = Kludge
Brett = ALLE
Aktion = Nix
Suche_nach = KLUDGE:"*PID: Bench*"

Kriterium = Wetterbericht
Brett = WETTER.GER
Optionen = CASE
Aktion = Nix
Suche_nach = BET:"Wetter*"
EOF
printf 'N2426.LOKAL Lokales Echo\r\nKIEL.LOKAL\r\nHAMBURG.GER\r\n' >"$home/users/p7/LOKAL.LST"

# The filter of the copy-and-move run: about one message in ten is copied or moved.
cat >"$home/users/p7/FILTER.COPY" <<'EOF'
Kriterium = Archiv
Brett = FIDO.GER
Brett = LINUX.GER
Brett = AMIGA.GER
Brett = ATARI.GER
Aktion = Kopie ARCHIV
Suche_nach = ALLE

Kriterium = Umzug
Brett = OS2.GER
Aktion = Move OS2.ALT
Suche_nach = ALLE
EOF

# ---- Corpus and nodelist ----------------------------------------------------------------------
echo "== Generating the corpus (scale $scale) and the nodelist"
mkdir -p "$scratch/pass" "$scratch/filter"
"$peak_rss" -o "$scratch/generate.txt" "$ftn_corpus" bench "$scratch/pass" \
  --megabytes $((100 * scale)) --messages $((200000 * scale)) --from "$point" --to "$aka" \
  | tee "$scratch/corpus.txt"
"$ftn_corpus" bench "$scratch/filter" --megabytes $((100 * scale)) \
  --messages $((200000 * scale)) --from "$uplink" --to "$point" >"$scratch/corpus-filter.txt"
counts() {  # counts REPORT: packets, messages and bytes of a generated corpus
  sed -n 's/^ftn_corpus: \([0-9]*\) packets, \([0-9]*\) messages, \([0-9]*\) bytes$/\1 \2 \3/p' "$1"
}
read -r packets messages bytes < <(counts "$scratch/corpus.txt")
declare -A packets_of
packets_of[pass]=$packets
packets_of[filter]=$(counts "$scratch/corpus-filter.txt" | cut -d' ' -f1)
"$ftn_corpus" nodelist "$scratch/NODELIST.350"
printf 'NODELIST = %s\r\n' "$scratch/NODELIST.350" >"$scratch/knotix.cfg"
(cd "$scratch" && "$knotix" -cfg:knotix.cfg "-ndx:$home/knotix.dat" >/dev/null)

field() {  # field NAME REPORT-FILE: a value of a peak_rss report
  sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" "$2"
}
fastest() {  # fastest A B: the smaller of two times (B may be empty)
  awk -v a="$1" -v b="$2" 'BEGIN {print (b == "" || a + 0 < b + 0) ? a : b}'
}
fresh() {  # fresh CORPUS: the packet directory holds a warm copy of the corpus
  rm -rf "$home/in" "$home/out" "$home/netmail" "$home/sievix.log"
  mkdir -p "$home/out" "$home/netmail"
  cp -R "$scratch/$1" "$home/in"
  sync
  cat "$home"/in/*.PKT >/dev/null
}

# ---- The floor ---------------------------------------------------------------------------------
echo "== Floor: read, write beside, rename over (plain_copy --replace, fastest of $rounds)"
floor_seconds=""
for round in $(seq "$rounds"); do
  fresh pass
  "$peak_rss" -o "$scratch/floor.txt" "$plain_copy" --replace "$home"/in/*.PKT
  seconds=$(field elapsed_s "$scratch/floor.txt")
  echo "   round $round: $seconds s"
  floor_seconds=$(fastest "$seconds" "$floor_seconds")
done

# ---- Sievix ------------------------------------------------------------------------------------
failed=0
declare -A seconds_of rss_of
measure() {  # measure NAME CORPUS FILTER: the fastest of the rounds of one Sievix run
  local name=$1 corpus=$2 filter=$3 best="" rss=0
  cp "$home/users/p7/$filter" "$home/users/p7/FILTER.TXT"
  echo "== Sievix: $name (fastest of $rounds)"
  for round in $(seq "$rounds"); do
    fresh "$corpus"
    set +e
    (cd "$home" && SIEVIX="$home/" "$peak_rss" -o "$scratch/$name.txt" "$sievix" \
       >"$scratch/$name-console.txt" 2>&1)
    set -e
    local exit_code seconds
    exit_code=$(field exit "$scratch/$name.txt")
    seconds=$(field elapsed_s "$scratch/$name.txt")
    rss=$(field maxrss_kb "$scratch/$name.txt")
    local logged
    logged=$(grep -a -o 'Bearbeitet: [0-9]* PKTs, [0-9]* MSGs' "$home/sievix.log" | tail -n 1 || true)
    echo "   round $round: $seconds s, exit $exit_code, $logged"
    if [ "$exit_code" != 0 ] || [ "$logged" != "Bearbeitet: ${packets_of[$corpus]} PKTs, $messages MSGs" ]; then
      echo "!! $name: Sievix did not process the corpus; console:"
      tail -n 10 "$scratch/$name-console.txt" | sed 's/^/   /'
      failed=1
    fi
    best=$(fastest "$seconds" "$best")
  done
  grep -a -o ' Gefiltert: .*' "$home/sievix.log" | tail -n 1 | sed 's/^/   /' || true
  seconds_of[$name]=$best
  rss_of[$name]=$rss
}
cp "$home/users/p7/FILTER.20" "$home/users/p7/FILTER.TXT"
measure pass-through pass FILTER.20
measure filter filter FILTER.20
measure copy-move filter FILTER.COPY

# ---- Report --------------------------------------------------------------------------------
report() {  # report NAME GOAL
  awk -v name="$1" -v goal="$2" -v messages="$messages" -v bytes="$bytes" \
      -v floor="$floor_seconds" -v seconds="${seconds_of[$1]}" -v rss="${rss_of[$1]}" '
    BEGIN {
      mib = bytes / 1048576
      ratio = seconds > 0 ? floor / seconds : 0
      printf "%-13s %7.3f s %8.1f MiB/s %9.0f msgs/s  ratio %.2f", name, seconds,
             (seconds > 0 ? mib / seconds : 0), (seconds > 0 ? messages / seconds : 0), ratio
      if (goal > 0) printf " (goal >= %.1f)", goal
      printf "  peak %.1f MiB\n", rss / 1024
      printf "RESULT run=%s seconds=%.3f ratio=%.3f peak_rss_kb=%d\n", name, seconds, ratio, rss
      exit (goal > 0 && ratio < goal) ? 1 : 0
    }'
}
echo
echo "== Results (scale $scale): $packets packets, $messages messages, $(awk -v b="$bytes" 'BEGIN {printf "%.1f", b / 1048576}') MiB"
awk -v floor="$floor_seconds" -v bytes="$bytes" \
  'BEGIN {printf "%-13s %7.3f s %8.1f MiB/s\n", "floor", floor, bytes / 1048576 / floor}'
goals=0
report pass-through 0.9 || goals=1
report filter 0.6 || goals=1
report copy-move 0 || true
[ "$failed" = 0 ] || exit 3
[ "$goals" = 0 ] || { echo "A throughput goal was missed."; exit 1; }
echo "Throughput goals met."
