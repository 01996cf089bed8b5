#!/usr/bin/env bash
# What the resident monitor costs: Pulvik.exe watches the simulated UPS for a
# fixed time at its default periods, then a minimal program with an empty
# message loop runs as long under the same Wine; their CPU time and peak
# memory are printed side by side (the difference is the monitor's cost),
# followed by the status exchange time against the line time of its 17 bytes
# at 1200 baud, with the simulator pacing the answer like the bridge.
#
#   bench_monitor.sh [seconds]     (default 30 each)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
RUN_SECONDS=${1:-30}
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

TICK=$(getconf CLK_TCK)
percent() { awk -v ms="$1" -v s="$RUN_SECONDS" 'BEGIN { printf "%.2f", ms / (s * 10) }'; }
cpu_ms() { awk -v t="$TICK" '{ printf "%d", ($14 + $15) * 1000 / t }' "/proc/$1/stat" 2>/dev/null || echo 0; }

# run <label> <program> [args...]: runs it for RUN_SECONDS and prints one row.
run() {
  local label=$1; shift
  local server0=0 server1=0
  [ -n "$WINESERVER" ] && server0=$(cpu_ms "$WINESERVER")
  wine "$@" >/dev/null 2>&1 &
  PROGPID=$!
  sleep "$RUN_SECONDS"
  local cpu peak
  cpu=$(cpu_ms "$PROGPID")
  peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$PROGPID/status")
  [ -n "$WINESERVER" ] && server1=$(cpu_ms "$WINESERVER")
  kill "$PROGPID" 2>/dev/null || true
  wait "$PROGPID" 2>/dev/null || true
  PROGPID=""
  printf '%-26s %10d %9.2f %12d %16d\n' "$label" "$cpu" "$(percent "$cpu")" "$peak" \
    $((server1 - server0))
  ROW_CPU=$cpu ROW_PEAK=$peak ROW_SERVER=$((server1 - server0))
}

echo "Each program runs ${RUN_SECONDS} s (poll every 2500 ms, statistics every 60 s)."
printf '%-26s %10s %9s %12s %16s\n' "" "CPU ms" "CPU %" "peak RSS kB" "wineserver ms"
sim "/Cmd:COMMANDS ups1 clear" >/dev/null
UPSSIM_NAME=$SIM run "Pulvik.exe" "$RIG/Pulvik.exe" "/Suffix:$SUFFIX"
MON_CPU=$ROW_CPU MON_PEAK=$ROW_PEAK MON_SERVER=$ROW_SERVER
POLLS=$(sim "/Cmd:COMMANDS ups1" | sed -n 's/^OK //p' | head -1)
run "empty message loop" "$BUILD/bin/bench_emptyloop.exe"
printf '%-26s %10d %9.2f %12d %16d\n' "the monitor's cost" $((MON_CPU - ROW_CPU)) \
  "$(percent $((MON_CPU - ROW_CPU)))" $((MON_PEAK - ROW_PEAK)) $((MON_SERVER - ROW_SERVER))
echo "UPS commands during the monitor's run: ${POLLS:-?}"
echo

(cd "$RIG" && wine ./bench_poll.exe 30)
