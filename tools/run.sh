#!/usr/bin/env bash
# Installs what is missing, builds, and starts the monitor and the control panel under Wine.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
build_windows
trap stop_wine EXIT
start_wine
echo "Display $DISPLAY; the monitor runs until it is closed (Ctrl-C here ends both)."
wine "$BUILD/bin/Pulvik.exe" &
MON=$!
sleep 2
wine "$BUILD/bin/Ravek.exe" &
wait "$MON"
