// Ravek.exe with the door of StatusProbe.h.
#include <windows.h>
#include <commctrl.h>

#include <cmath>
#include <memory>

#include "panel/Forms.h"
#include "tests/common/MainFormTestAccess.h"
#include "tests/common/PanelProbe.h"
#include "panel/Metters.h"
#include "tests/panel/UPS_MainStatus/StatusProbe.h"
#include "panel/UPS_Main.h"

namespace {

// Answers one field of a gauge as an integer: Enabled as 0 or 1, and Value, Min and Max times 1000
// and rounded, so a reading of 49.5 comes back as 49500. A null gauge or an unknown field gives
// -1.
LRESULT GaugeField(const TAnalogMetter* m, LPARAM field) {
    if (!m) return -1;
    switch (field) {
    case sfEnabled: return m->Enabled();
    case sfValue: return std::llround(m->Value() * 1000);
    case sfMin: return std::llround(m->Min() * 1000);
    case sfMax: return std::llround(m->Max() * 1000);
    default: return -1;
    }
}

// The colours the control's page hands it for painting.
COLORREF PaintColor(HWND control, bool text) {
    // A scratch memory DC: the page's WM_CTLCOLORSTATIC handler sets its colours on it, and they
    // are read back. The brush the handler returns is ignored.
    HDC dc = CreateCompatibleDC(nullptr);
    SendMessageW(GetParent(control), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(control));
    const COLORREF c = text ? GetTextColor(dc) : GetBkColor(dc);
    DeleteDC(dc);
    return c;
}

// Subclass procedure on the main window. Its reference data is the TMainForm the probe messages
// read. Every other message goes on to DefSubclassProc.
LRESULT CALLBACK ProbeProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR main) {
    TMainForm& form = *reinterpret_cast<TMainForm*>(main);
    switch (msg) {
    case StatusProbeItem: return reinterpret_cast<LRESULT>(form.Item(static_cast<int>(wp)));
    case StatusProbeGauge: {
        const auto gauges = TMainFormTestAccess::Gauges(form);
        // The gauge index is checked against the list, so an index past its end gives -1 instead
        // of a read.
        return wp < gauges.size() ? GaugeField(gauges[wp], lp) : -1;
    }
    case StatusProbeColor: {
        HWND c = form.Item(static_cast<int>(wp));
        return c ? static_cast<LRESULT>(PaintColor(c, lp != 0)) : -1;
    }
    default: return DefSubclassProc(wnd, msg, wp, lp);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return RunPanelProbe(ProbeProc); }
