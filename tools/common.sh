# Shared steps of the run and test commands (sourced, not run).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD="$ROOT/build"
NATIVE="$ROOT/build-native"
JOBS=$(nproc 2>/dev/null || echo 4)

# Debian packages the build, the programs and the tests need.
PACKAGES="cmake ninja-build g++ g++-mingw-w64-x86-64-posix wine wine64 xvfb xauth googletest python3 imagemagick x11-utils fonts-wine fonts-liberation2 procps clang-format"

ensure_packages() {
  local missing=""
  for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
  done
  if [ -n "$missing" ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends $missing >/dev/null
  fi
}

build_windows() {
  if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw64.cmake" >/dev/null
  fi
  cmake --build "$BUILD" -j "$JOBS"
}

build_native() {
  if [ ! -f "$NATIVE/build.ninja" ]; then
    cmake -S "$ROOT" -B "$NATIVE" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DUPS_NATIVE_PURE=ON >/dev/null
  fi
  cmake --build "$NATIVE" -j "$JOBS"
}

# The build folder's own Wine prefix, one persistent wineserver, and a display.
export WINEPREFIX="$BUILD/wineprefix"
export WINEDEBUG=-all
export WINEARCH=win64
XVFB_PID=""

start_wine() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix in $WINEPREFIX"
    WINEDLLOVERRIDES="mscoree=;mshtml=" wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
  fi
  if [ -z "${DISPLAY:-}" ]; then
    local n=$(( 90 + RANDOM % 400 ))
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  fi
  # Wine's own notification-area window (shown when an icon is added, hidden
  # when the last one goes) is not handed to a window manager: with none on
  # the display, each hide would wait 2 s for one, at every monitor's exit.
  if ! grep -q 'AppDefaults\\\\explorer.exe\\\\X11 Driver' "$WINEPREFIX/user.reg" 2>/dev/null; then
    wine reg add 'HKCU\Software\Wine\AppDefaults\explorer.exe\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
    wineserver -w || true
  fi
  prefix_fonts
  wineserver -p >/dev/null 2>&1 || true
  # Start Wine's helper processes once, outside the test runner.
  wine cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 || true
}

# The faces the panel asks for, in the prefix: its forms are drawn in
# "MS Sans Serif" with the Cyrillic character set, its gauges in "Arial", its
# terminal in "Courier New", Wine's own windows in "Tahoma" and "Marlett".
# Debian's Wine reads none of its own fonts (fonts-wine) from its data folder,
# and without them every text falls back to a wider face, so labels laid out
# for the forms' font are cut.  Wine's fonts go into the prefix's font folder;
# the registry names the Cyrillic "MS Sans Serif" (only the one of the locale's
# code page is named) and maps the three faces to their metric twins
# (fonts-liberation2, which Wine finds through fontconfig).
prefix_fonts() {
  local dir="$WINEPREFIX/drive_c/windows/Fonts"
  mkdir -p "$dir"
  cp -u /usr/share/wine/fonts/* "$dir/"
  grep -q '"Courier New"="Liberation Mono"' "$WINEPREFIX/system.reg" 2>/dev/null && return 0
  local nt='HKLM\Software\Microsoft\Windows NT\CurrentVersion'
  wine reg add "$nt\Fonts" /v "MS Sans Serif 8,10,12,14,18,24 (Cyrillic)" /d sserifer.fon /f >/dev/null 2>&1 || true
  wine reg add "$nt\FontSubstitutes" /v Arial /d "Liberation Sans" /f >/dev/null 2>&1 || true
  wine reg add "$nt\FontSubstitutes" /v "Times New Roman" /d "Liberation Serif" /f >/dev/null 2>&1 || true
  wine reg add "$nt\FontSubstitutes" /v "Courier New" /d "Liberation Mono" /f >/dev/null 2>&1 || true
  wineserver -w || true
}

stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
}
