#!/usr/bin/env bash
# Times the UPS status exchange against a scripted UPS at the bridge's line
# speed and prints it next to the line's own time.  Usage: bench_protocol.sh [rounds]
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
build_windows >/dev/null
trap stop_wine EXIT
start_wine
wine "$BUILD/bin/bench_protocol.exe" "${1:-30}"
