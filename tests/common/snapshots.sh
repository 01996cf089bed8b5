# Sourced by the snapshot scripts of the panel's test folders:
# take_snapshots <folder name under build/> <test program in build/bin>
# runs the program's disabled *Snapshots* test, which writes ravek*.bmp into
# RAVEK_SNAPSHOT_DIR, and turns the pictures into PNG files there.
# Uses the display in DISPLAY or an Xvfb of its own.
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/common.sh"
take_snapshots() {
  local out="$BUILD/$1"
  mkdir -p "$out"
  rm -f "$out"/ravek*.bmp "$out"/ravek*.png
  trap stop_wine EXIT
  start_wine
  RAVEK_SNAPSHOT_DIR="$(winepath -w "$out")" "$BUILD/wine-run" "$BUILD/bin/$2" \
    --gtest_also_run_disabled_tests --gtest_filter='*Snapshots*'
  for f in "$out"/ravek*.bmp; do convert "$f" "${f%.bmp}.png" && rm "$f"; done
  ls "$out"
}
