#!/usr/bin/env bash
# A picture of the options page of Ravek.exe with simulated devices listed,
# for a person to look at: build/panel-snapshots/options.png.  Run after a
# build; uses the display in DISPLAY or an Xvfb of its own.
source "$(dirname "${BASH_SOURCE[0]}")/../../../tools/common.sh"
OUT="$BUILD/panel-snapshots"
mkdir -p "$OUT"
trap stop_wine EXIT
start_wine
( cd "$BUILD/tests/panel" && WINEDLLOVERRIDES="setupapi,hid=n;mscoree,mshtml=" "$BUILD/wine-run" \
    "$BUILD/bin/sim/test_panel_options.exe" --gtest_also_run_disabled_tests --gtest_filter='*Snapshot*' >/dev/null ) &
runner=$!
sleep 5
# The panel's window is the one whose name begins with its caption; the
# screen is taken and cut to it.
geom=$(xwininfo -root -tree | awk '/"Ravek \[version/ {print $(NF-1); exit}')
import -window root "$OUT/options.png"
if [ -n "$geom" ]; then
  size=${geom%%+*}; x=$(echo "$geom" | cut -d+ -f2); y=$(echo "$geom" | cut -d+ -f3)
  w=${size%x*}; h=${size#*x}
  convert "$OUT/options.png" -crop "${w}x${h}+$x+$y" +repage "$OUT/options.png"
fi
wait "$runner" || true
echo "$OUT/options.png"
