// StatusProbe.exe is Ravek.exe with a door for the status tests: what no other
// process can read off the panel's windows (the gauges' state, the colours a
// page paints a control with), answered by messages to its main window.
#pragma once

#include <windows.h>

enum TStatusProbeMessage : UINT {
    StatusProbeItem = WM_APP + 40,  // wParam: control identifier; result: its window
    StatusProbeGauge,               // wParam: TStatusGauge; lParam: TStatusGaugeField; result: see the field
    StatusProbeColor,               // wParam: control identifier; lParam: 0 background, 1 text; result: COLORREF
};

enum TStatusGauge : WPARAM { sgInpVolt, sgOutVolt, sgInFreq, sgOutFreq };
// sfEnabled answers 0 or 1, the others the number times 1000, rounded; -1 when
// the gauge does not exist.
enum TStatusGaugeField : LPARAM { sfEnabled, sfValue, sfMin, sfMax };
