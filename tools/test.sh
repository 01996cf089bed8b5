#!/usr/bin/env bash
# Installs what is missing, builds both builds and runs every test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
bash "$ROOT/tools/check_includes.sh"
bash "$ROOT/tools/check_format.sh"
build_native
build_windows
echo "== native sanitizer build: platform-free units"
ctest --test-dir "$NATIVE" -j "$JOBS" --output-on-failure --timeout 600
echo "== Windows build under Wine"
trap stop_wine EXIT
start_wine
ctest --test-dir "$BUILD" -j "$JOBS" --output-on-failure
