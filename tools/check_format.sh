#!/usr/bin/env bash
# The layout the project keeps: C++ as .clang-format lays it out, and every
# text file as .editorconfig says (LF line ends, no tabs, no blanks at line
# ends, a line end at the end).  Lists what differs and fails; the test
# command runs it first.  With --fix it lays the C++ files out instead.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard)
else
  mapfile -t files < <(find . -path ./build -prune -o -path ./build-native -prune -o -path ./.git -prune \
                         -o -type f -print | sed 's|^\./||')
fi
cxx=()
text=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  case "$f" in
    *.cpp|*.h) cxx+=("$f"); text+=("$f") ;;
    *.sh|*.py|*.txt|*.cmake|*.rc|*.md|*.manifest|*.in|.gitignore|.clang-format|.editorconfig|.ci/*) text+=("$f") ;;
  esac
done

if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${cxx[@]}"
  exit 0
fi

bad=0
if ! clang-format --dry-run --Werror "${cxx[@]}" 2>/tmp/check_format.$$; then
  sed -nE 's/^([^ :]+):[0-9]+:[0-9]+: (warning|error): .*/\1: not as .clang-format lays it out/p' /tmp/check_format.$$ |
    sort -u >&2
  echo "Lay the C++ files out with: bash tools/check_format.sh --fix" >&2
  bad=1
fi
rm -f /tmp/check_format.$$
for f in "${text[@]}"; do
  if grep -qP '\r' "$f"; then echo "$f: CR line ends" >&2; bad=1; fi
  if grep -qP '\t' "$f"; then echo "$f: tabs" >&2; bad=1; fi
  if grep -qP '[ \t]+$' "$f"; then echo "$f:$(grep -nP '[ \t]+$' "$f" | head -1 | cut -d: -f1): blanks at the line's end" >&2; bad=1; fi
  if [ -s "$f" ] && [ -n "$(tail -c1 "$f")" ]; then echo "$f: no line end at the end" >&2; bad=1; fi
done
exit $bad
