#!/usr/bin/env bash
# Pictures of the pages "Состояние" and "Дополнительно" filled with a status,
# a device and a rating, taken under Wine for a person to look at:
# build/status-snapshots/ravek0.png and ravek1.png.  Run after a build.
source "$(dirname "${BASH_SOURCE[0]}")/../../common/snapshots.sh"
take_snapshots status-snapshots test_panel_status.exe
