#!/usr/bin/env bash
# Installs what is missing, builds, and starts the monitor and the control panel under Wine.
#
# The run's data is the data folder of the build's Wine prefix.  When its
# settings name no device (or the simulated one), the simulated UPS bridge
# stands in for a real UPS: the simulator is started, its device path written
# into "Pulvik.ini" when no device is set there, and both programs run from
# the rig folder with the stand-in libraries.  Running it again changes
# nothing that is set already.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
build_windows

RIG="$BUILD/bin/sim"
DATA="$WINEPREFIX/drive_c/ProgramData/Ravek"
INI="$DATA/Pulvik.ini"
SIM_NAME=Default
SIMPID=""
stop_all() {
  if [ -n "$SIMPID" ]; then
    wine "$RIG/UpsSim.exe" "/Name:$SIM_NAME" "/Cmd:QUIT" >/dev/null 2>&1 || true
  fi
  stop_wine
}
trap stop_all EXIT
start_wine

# ini_device: the Device key of section Main ("" when there is none).
# ini_device <path>: sets it, keeping every other line as it is.
ini_device() {
  python3 - "$INI" "$@" <<'EOF'
import sys
path, value = sys.argv[1], (sys.argv[2] if len(sys.argv) > 2 else None)
try:
    lines = open(path, 'rb').read().decode('cp1251').splitlines()
except FileNotFoundError:
    lines = []
section, at, main = None, None, None
for i, line in enumerate(lines):
    s = line.strip()
    if s.startswith('['):
        section = s[1:s.find(']')].strip().lower() if ']' in s else None
        if section == 'main' and main is None:
            main = i
    elif section == 'main' and '=' in s and s.split('=', 1)[0].strip().lower() == 'device' and at is None:
        at = i
if value is None:
    print(lines[at].split('=', 1)[1].strip() if at is not None else '')
    sys.exit(0)
if at is not None:
    lines[at] = 'Device=' + value
elif main is not None:
    lines.insert(main + 1, 'Device=' + value)
else:
    lines += ['[Main]', 'Device=' + value]
open(path, 'wb').write(('\r\n'.join(lines) + '\r\n').encode('cp1251'))
EOF
}

mkdir -p "$DATA"
DEVICE=$(ini_device)
case "${DEVICE,,}" in
  "" | *"\\upssim.${SIM_NAME,,}."*)
    # No real UPS configured: the simulated one, unless it runs already.
    export WINEDLLOVERRIDES="setupapi,hid=n;mscoree,mshtml="
    cp -u "$BUILD/bin/Pulvik.exe" "$BUILD/bin/Ravek.exe" "$RIG/"
    wine "$RIG/UpsSim.exe" "/Name:$SIM_NAME" "/Scenario:Z:$ROOT/tests/sim/scenarios/default.txt" >/dev/null 2>&1 &
    SIMPID=$!
    SIM_DEVICE=$(wine "$RIG/UpsSim.exe" "/Name:$SIM_NAME" "/Cmd:PATH ups1" | tr -d '\r' | sed -n 's/^OK //p')
    if [ -z "$DEVICE" ] && [ -n "$SIM_DEVICE" ]; then
      ini_device "$SIM_DEVICE"
      DEVICE=$SIM_DEVICE
    fi
    echo "Simulated UPS \"$SIM_NAME\": $SIM_DEVICE"
    echo "  change it with: wine $RIG/UpsSim.exe /Name:$SIM_NAME \"/Cmd:STATUS ups1 <hex>\" (see tests/sim/README.md)"
    PROGRAMS="$RIG"
    ;;
  *)
    PROGRAMS="$BUILD/bin"
    ;;
esac

echo "Device: $DEVICE"
echo "Display $DISPLAY; the monitor runs until it is closed (Ctrl-C here ends both)."
wine "$PROGRAMS/Pulvik.exe" &
MON=$!
sleep 2
wine "$PROGRAMS/Ravek.exe" &
wait "$MON"
