// Ravek.exe with the test door of Probe.h.
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Text.h"
#include "panel/Forms.h"
#include "panel/UPS_Main.h"
#include "tests/common/PanelProbe.h"
#include "tests/common/Probe.h"

namespace {

// The subclass reference data is read as the main form. Each probe message answers with its result
// as the LRESULT, and any other message goes on to DefSubclassProc.
LRESULT CALLBACK ProbeProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR main) {
    TMainForm& form = *reinterpret_cast<TMainForm*>(main);
    switch (msg) {
    case ProbeReload: return form.SendReload(static_cast<TReloadKind>(wp));
    case ProbeTestEvent: return form.SendTestEvent(static_cast<uint32_t>(wp));
    // A non-zero lParam puts ProbeWaitText on the wait window, converted to code page 1251.
    // Otherwise the text is empty.
    case ProbeShowWait: form.ShowWait(wp != 0, lp ? WideToCp1251(ProbeWaitText) : std::string()); return 1;
    case ProbeIsWaiting: return form.IsWaiting();
    case ProbeHideWait: form.HideWait(); return 1;
    case ProbeSelectPage:
        form.pcMain.SetActivePageIndex(static_cast<int>(wp));
        // Paints the newly selected page before replying, so a snapshot sent next sees it.
        UpdateWindow(wnd);
        return 1;
    case ProbeSnapshot: {
        char dir[MAX_PATH + 1] = {};
        // With the variable unset, dir stays empty and the file goes to "\ravek<n>.bmp".
        GetEnvironmentVariableA("RAVEK_SNAPSHOT_DIR", dir, MAX_PATH);
        RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        return WindowSnapshot(wnd, std::string(dir) + "\\ravek" + std::to_string(wp) + ".bmp");
    }
    case ProbeFocusRow: {
        HWND list = form.Item(static_cast<int>(wp));
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        // lParam -1 becomes index -1, which LVM_SETITEMSTATE applies to every row, so state 0
        // clears the selection of all rows.
        item.state = lp >= 0 ? LVIS_SELECTED | LVIS_FOCUSED : 0;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(lp), reinterpret_cast<LPARAM>(&item));
        SetForegroundWindow(wnd);
        // SetFocus returns the previous focus, which can be null even on success, so the current
        // focus is checked too.
        return SetFocus(list) != nullptr || GetFocus() == list;
    }
    default: return DefSubclassProc(wnd, msg, wp, lp);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return RunPanelProbe(ProbeProc); }
