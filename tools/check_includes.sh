#!/usr/bin/env bash
# Every include of the project names its file from the project root
# ("base/Text.h", "resources/forms/MainForm.h", "tests/common/MonTestUtil.h"),
# so that a reader finds the file at once and the build finds it only there.
# Lists the includes that do not and fails; the test command runs it first.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
bad=0
while IFS=: read -r file line text; do
  name=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)".*/\1/' <<<"$text")
  if [ ! -f "$name" ]; then
    echo "$file:$line: #include \"$name\": name the file from the project root" >&2
    bad=1
  fi
done < <(find base shared hid monitor panel resources tests -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.rc' \) \
           -exec grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' {} +)
exit $bad
