#!/usr/bin/env bash
# Builds both builds and runs the tests whose ctest names match a regular
# expression: natively those built there, then under Wine.
#   tools/test_one.sh <ctest-regex> [ctest options]
#   tools/test_one.sh '^test_monitor_pipe$'
#   GTEST_FILTER='PipeServer.*' tools/test_one.sh '^test_monitor_pipe$' -V
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [ $# -lt 1 ]; then
  sed -n '2,6p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
regex=$1
shift
ensure_packages
build_native
build_windows
if ctest --test-dir "$NATIVE" -N -R "$regex" | grep -q 'Test *#'; then
  echo "== native sanitizer build"
  ctest --test-dir "$NATIVE" -R "$regex" --output-on-failure "$@"
fi
echo "== Windows build under Wine"
trap stop_wine EXIT
start_wine
ctest --test-dir "$BUILD" -R "$regex" --output-on-failure --no-tests=error "$@"
