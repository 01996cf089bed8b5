#!/usr/bin/env bash
# Pictures of the pages "Состояние" and "Дополнительно" filled with a status,
# a device and a rating, taken under Wine for a person to look at:
# build/pstatus-snapshots/ravek0.png and ravek1.png.
# Run after a build; uses the display in DISPLAY or an Xvfb of its own.
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/common.sh"
OUT="$BUILD/pstatus-snapshots"
mkdir -p "$OUT"
rm -f "$OUT"/ravek*.bmp "$OUT"/ravek*.png
trap stop_wine EXIT
start_wine
RAVEK_SNAPSHOT_DIR="$(winepath -w "$OUT")" "$BUILD/wine-run" "$BUILD/bin/test_pstatus.exe" \
  --gtest_also_run_disabled_tests --gtest_filter='*Snapshots*'
for f in "$OUT"/ravek*.bmp; do convert "$f" "${f%.bmp}.png" && rm "$f"; done
ls "$OUT"
