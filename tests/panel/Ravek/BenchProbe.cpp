// Ravek.exe with the door of BenchProbe.h.
#include <windows.h>
#include <commctrl.h>

#include <cmath>
#include <string>

#include "panel/UPS_Diag.h"
#include "panel/UPS_Main.h"
#include "shared/UPS_Files.h"
#include "tests/common/MainFormTestAccess.h"
#include "tests/common/PanelProbe.h"
#include "tests/panel/Ravek/BenchProbe.h"

namespace {

// Raw performance-counter ticks; Micros turns a difference of two into microseconds.
LONGLONG Now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

LRESULT Micros(LONGLONG From) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    // Multiplying by a million before dividing keeps sub-tick precision: 25,000 ticks at a
    // frequency of 10,000,000 give 2,500 µs.
    return static_cast<LRESULT>((Now() - From) * 1000000 / f.QuadPart);
}

// The times of the first and the last whole record of the statistics file.
bool StatSpan(const std::string& Path, double& First, double& Last) {
    HANDLE f = OpenDataFile(Path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (f == INVALID_HANDLE_VALUE) return false;
    TStatRec a{}, b{};
    LARGE_INTEGER size{}, at{};
    bool ok = ReadFileHeader(f, fkStat) && ReadRecord(f, &a, sizeof a) && GetFileSizeEx(f, &size);
    if (ok) {
        // Seeks to the start of the last whole record, so a partly written tail is skipped: with
        // 3.5 records after the header, the division gives 3 and the seek lands on the third.
        at.QuadPart = FileHeaderSize + ((size.QuadPart - FileHeaderSize) / sizeof(TStatRec) - 1) * sizeof(TStatRec);
        ok = SetFilePointerEx(f, at, nullptr, FILE_BEGIN) && ReadRecord(f, &b, sizeof b);
    }
    CloseHandle(f);
    // First and Last are set even on failure, from the zeroed records, but the result is then
    // false.
    First = a.FTime;
    Last = b.FTime;
    return ok;
}

LRESULT CALLBACK ProbeProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR main) {
    TMainForm& form = *reinterpret_cast<TMainForm*>(main);
    HWND list = form.Item(IDC_lvLog);
    switch (msg) {
    case BenchShowLog:
        form.pcMain.SetActivePageIndex(tsLog);
        UpdateWindow(wnd);
        return 1;
    case BenchFilter: {
        const LONGLONG t = Now();
        HWND combo = form.Item(IDC_cbFilter);
        // CB_SETCURSEL raises no CBN_SELCHANGE, so the notification is sent to the parent by hand,
        // as a user's pick would send it.
        SendMessageW(combo, CB_SETCURSEL, wp, 0);
        SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(IDC_cbFilter, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
        // Drawing the list at once makes the measured time include the redraw.
        UpdateWindow(list);
        return Micros(t);
    }
    case BenchLogRows: return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
    case BenchDiagram: {
        double first = 0, last = 0;
        TIniFile* ini = TMainFormTestAccess::Ini(form);
        const std::string& dataDir = TMainFormTestAccess::DataDir(form);
        if (!ini || !StatSpan(dataDir + "Stat.ups", first, last)) return 0;
        TDiagForm diag(wnd, dataDir, *ini);
        const LONGLONG t = Now();
        diag.BuildDiagram(100, TSeriesFlags{true, true, true, true, true, true}, first, last - first);
        const LRESULT us = Micros(t);
        // An empty first series answers 0, which the bench reads as nothing drawn rather than as a
        // time.
        return diag.cDiag.Series.at(0).Count() > 0 ? us : 0;
    }
    default: return DefSubclassProc(wnd, msg, wp, lp);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return RunPanelProbe(ProbeProc); }
