#!/usr/bin/env bash
# What the resident monitor costs: Pulvik.exe watches the simulated UPS at its
# default periods, then a minimal program with an empty message loop runs
# under the same Wine; each is measured over the same stretch once it has
# settled (start-up is a one-time cost, a resident program's is the steady
# one), several times in turn, and the medians are printed side by side: CPU
# time of the program's threads, its peak memory, and the time the Wine
# server spent meanwhile (the platform's calls under Wine cost there too; the
# simulator's share is in it).  The difference is the monitor's cost, printed
# as its CPU over the empty loop next to the figure before the monitor's idle
# wake-ups were taken out.  Then the status exchange time against the line
# time of its 17 bytes at 1200 baud, with the simulator pacing the answer like
# the bridge.
#
#   bench_monitor.sh [seconds] [runs]     (default 30 s, 3 runs)
#
# MONITOR_EXE=<file name in build/bin/sim> measures another build of the
# monitor put there beside the simulator's stand-in libraries (for instance
# one built from an earlier commit), in the place of Pulvik.exe.
# BASELINE_EXE=<file name in build/bin/sim> measures such a build as well, in
# the same turns, and gives its figure as the one before: on a shared machine
# that is steadier than the figure noted below.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
RUN_SECONDS=${1:-30}
RUNS=${2:-3}
SETTLE_SECONDS=6  # start-up, identification and the first poll are over by then
# The monitor's CPU over the empty loop at the default periods before its idle
# wake-ups were taken out: bench_monitor.sh 30 5 with that build on the same
# machine gave 0.308 % and 0.317 % in two sessions (185 and 190 ms a minute).
BEFORE_PERCENT=0.31
ensure_packages
build_windows >/dev/null

RIG="$BUILD/bin/sim"
SIM="Bench$$"
SUFFIX="bench_$$"
DATA="$WINEPREFIX/drive_c/ProgramData/Ravek/$SUFFIX"
SIMPID=""
PROGPID=""
cleanup() {
  if [ -n "$PROGPID" ]; then kill "$PROGPID" 2>/dev/null || true; fi
  if [ -n "$SIMPID" ]; then
    wine "$RIG/UpsSim.exe" "/Name:$SIM" "/Cmd:QUIT" >/dev/null 2>&1 || kill "$SIMPID" 2>/dev/null || true
  fi
  rm -rf "$DATA"
  stop_wine
}
trap cleanup EXIT
start_wine
export WINEDLLOVERRIDES="setupapi,hid=n;mscoree,mshtml="

sim() { wine "$RIG/UpsSim.exe" "/Name:$SIM" "$@" | tr -d '\r'; }

# The UPS of the default scenario, each answer byte 9 ms after the one before
# (a byte on a 1200 baud line takes 8.3 ms).
wine "$RIG/UpsSim.exe" "/Name:$SIM" >/dev/null 2>&1 &
SIMPID=$!
sim "/Cmd:IFACE ups1 mfg=\"Simulated Devices\" product=\"Simulated UPS bridge\"" \
    "/Cmd:STATUS ups1 32B96E6E600160000000004218000000" "/Cmd:DELAY ups1 9" >/dev/null
DEVICE=$(sim "/Cmd:PATH ups1" | sed -n 's/^OK //p')
mkdir -p "$DATA"
# Only the device: every period at its default.
printf '[Main]\r\nDevice=%s\r\n' "$DEVICE" >"$DATA/Pulvik.ini"

# This prefix's wineserver: its folder is named after the prefix's device and inode.
SERVER_TAG=$(printf -- '-%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
WINESERVER=""
for p in $(pgrep -x wineserver64 || pgrep wineserver); do
  case "$(readlink "/proc/$p/cwd" 2>/dev/null)" in *"$SERVER_TAG") WINESERVER=$p ;; esac
done

# CPU time in nanoseconds of every thread of a process (the scheduler's own
# count: the clock-tick figures are too coarse for a program that idles).
cpu_ns() {
  local total=0 run rest
  for f in /proc/"$1"/task/*/schedstat; do
    read -r run rest <"$f" 2>/dev/null && total=$((total + run))
  done
  echo "$total"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# measure <program> [args...]: starts it, lets it settle, measures it for
# RUN_SECONDS and prints "cpu_ns peak_kB server_ns".
measure() {
  wine "$@" >/dev/null 2>&1 &
  PROGPID=$!
  sleep "$SETTLE_SECONDS"
  local c0 s0=0 c1 s1=0 peak
  [ -n "$WINESERVER" ] && s0=$(cpu_ns "$WINESERVER")
  c0=$(cpu_ns "$PROGPID")
  sleep "$RUN_SECONDS"
  c1=$(cpu_ns "$PROGPID")
  [ -n "$WINESERVER" ] && s1=$(cpu_ns "$WINESERVER")
  peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$PROGPID/status")
  kill "$PROGPID" 2>/dev/null || true
  wait "$PROGPID" 2>/dev/null || true
  PROGPID=""
  echo "$((c1 - c0)) $peak $((s1 - s0))"
}

declare -a MON BASE EMPTY EXCH
echo "Each program runs ${RUN_SECONDS} s after ${SETTLE_SECONDS} s to settle, ${RUNS} times in turn"
echo "(poll every 2500 ms, statistics every 60 s); medians:"
for ((i = 0; i < RUNS; i++)); do
  sim "/Cmd:COMMANDS ups1 clear" >/dev/null
  MON[i]=$(UPSSIM_NAME=$SIM measure "$RIG/${MONITOR_EXE:-Pulvik.exe}" "/Suffix:$SUFFIX")
  EXCH[i]=$(sim "/Cmd:COMMANDS ups1" | sed -n 's/^OK //p' | head -1)
  if [ -n "${BASELINE_EXE:-}" ]; then BASE[i]=$(UPSSIM_NAME=$SIM measure "$RIG/$BASELINE_EXE" "/Suffix:$SUFFIX"); fi
  EMPTY[i]=$(measure "$BUILD/bin/bench_emptyloop.exe")
done

# col <n> <rows...>: the median of the n-th figure of the rows.
col() { for row in "${@:2}"; do echo "$row" | awk -v c="$1" '{ print $c }'; done | median; }
# over <n> <rows...>: the median, over the turns, of a row's n-th figure less
# the empty loop's of the same turn.
over() {
  local c=$1 rows=("${@:2}") i
  for ((i = 0; i < RUNS; i++)); do
    echo "${rows[i]} ${EMPTY[i]}" | awk -v c="$c" '{ print $c - $(c + 3) }'
  done | median
}
ms() { awk -v ns="$1" 'BEGIN { printf "%.1f", ns / 1e6 }'; }
pct() { awk -v ns="$1" -v s="$RUN_SECONDS" 'BEGIN { printf "%.3f", ns / 1e6 / (s * 10) }'; }
row() { printf '%-26s %10s %9s %12s %16s\n' "$1" "$(ms "$2")" "$(pct "$2")" "$3" "$(ms "$4")"; }
COMMANDS=$(printf '%s\n' "${EXCH[@]}" | median)
# The status exchanges of a measured stretch: one a poll period (the
# simulator's count also holds the start-up's and the settling's).
EXCHANGES=$((RUN_SECONDS * 1000 / 2500))

printf '%-26s %10s %9s %12s %16s\n' "" "CPU ms" "CPU %" "peak RSS kB" "wineserver ms"
row "${MONITOR_EXE:-Pulvik.exe}" "$(col 1 "${MON[@]}")" "$(col 2 "${MON[@]}")" "$(col 3 "${MON[@]}")"
if [ -n "${BASELINE_EXE:-}" ]; then
  row "$BASELINE_EXE" "$(col 1 "${BASE[@]}")" "$(col 2 "${BASE[@]}")" "$(col 3 "${BASE[@]}")"
fi
row "empty message loop" "$(col 1 "${EMPTY[@]}")" "$(col 2 "${EMPTY[@]}")" "$(col 3 "${EMPTY[@]}")"
COST=$(over 1 "${MON[@]}") SERVER_COST=$(over 3 "${MON[@]}")
row "the monitor's cost" "$COST" "$(over 2 "${MON[@]}")" "$SERVER_COST"
BEFORE="$BEFORE_PERCENT %, noted"
if [ -n "${BASELINE_EXE:-}" ]; then
  BEFORE_COST=$(over 1 "${BASE[@]}")
  row "$BASELINE_EXE's cost" "$BEFORE_COST" "$(over 2 "${BASE[@]}")" "$(over 3 "${BASE[@]}")"
  BEFORE="$(pct "$BEFORE_COST") %, $BASELINE_EXE in the same turns"
fi
echo "UPS commands in each whole run: ${COMMANDS:-?}"
echo
awk -v ns="$COST" -v srv="$SERVER_COST" -v s="$RUN_SECONDS" -v n="$EXCHANGES" -v before="$BEFORE" 'BEGIN {
  printf "Monitor CPU over the empty loop: %.3f %% of a core (%.0f ms a minute; before: %s; goal <= 0.10 %%)\n",
    ns / 1e6 / (s * 10), ns / 1e6 * 60 / s, before
  if (n > 0) printf "  per status exchange: %.2f ms of the monitor, %.2f ms of the Wine server\n", ns / 1e6 / n, srv / 1e6 / n
  printf "  Wine server over the empty loop: %.3f %% of a core\n", srv / 1e6 / (s * 10)
}'
echo

(cd "$RIG" && wine ./bench_poll.exe 30)
