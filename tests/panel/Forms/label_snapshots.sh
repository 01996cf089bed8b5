#!/usr/bin/env bash
# Pictures of every page, the event and command editors (each with its
# groups of parameters), the diagram, the range picker and the help window,
# taken under Wine from test_panel_labels.exe for a person to look at:
# build/label-snapshots/ravek_*.png.  Run after a build.
source "$(dirname "${BASH_SOURCE[0]}")/../../common/snapshots.sh"
take_snapshots label-snapshots test_panel_labels.exe
