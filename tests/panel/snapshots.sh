#!/usr/bin/env bash
# Pictures of the main window's pages and of the wait window, taken under Wine
# from RavekProbe.exe against a monitor of our own, for a person to look at:
# build/panel-snapshots/ravek<page>.png (7: the wait window over page 6).
# Run after a build; uses the display in DISPLAY or an Xvfb of its own.
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/common.sh"
OUT="$BUILD/panel-snapshots"
mkdir -p "$OUT"
rm -f "$OUT"/ravek*.bmp "$OUT"/ravek*.png
trap stop_wine EXIT
start_wine
RAVEK_SNAPSHOT_DIR="$(winepath -w "$OUT")" "$BUILD/wine-run" "$BUILD/bin/test_panel_probe.exe" \
  --gtest_also_run_disabled_tests --gtest_filter='*Snapshots*'
for f in "$OUT"/ravek*.bmp; do convert "$f" "${f%.bmp}.png" && rm "$f"; done
ls "$OUT"
