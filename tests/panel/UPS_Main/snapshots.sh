#!/usr/bin/env bash
# Pictures of the main window's pages and of the wait window, taken under Wine
# from RavekProbe.exe against a monitor of our own, for a person to look at:
# build/panel-snapshots/ravek<page>.png (7: the wait window over page 6).
# Run after a build.
source "$(dirname "${BASH_SOURCE[0]}")/../../common/snapshots.sh"
take_snapshots panel-snapshots test_panel_main.exe
