#!/usr/bin/env bash
# What a long-running monitor's files cost the control panel: a year of log
# and statistics (100,000 log records, 525,600 statistics records) and ten
# times that, against an empty log.  Prints, side by side, medians of the
# runs: Ravek.exe launched until its window is shown and idle, its peak
# memory, a change of the log filter, the diagram over the whole statistics
# file, and a plain block read of each file as the floor under them.  The
# panel runs against a monitor's pipe that the benchmark serves itself.
#
#   bench_panel.sh [runs] [limit]   (default 5 runs; a start over limit s, default 120, counts as none)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
build_windows >/dev/null
trap stop_wine EXIT
start_wine
export WINEDLLOVERRIDES="mscoree,mshtml="
cd "$BUILD/bin"
wine ./bench_panel.exe "${1:-5}" "${2:-120}" | tr -d '\r'
