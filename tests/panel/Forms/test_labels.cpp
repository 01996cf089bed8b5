// Every text of the panel's pages and editors shows whole, in the fonts the
// screen really draws them with (the run and test commands' Wine prefix):
// each label, panel, button, check box and group caption measured in its own
// font against the room its control gives it, no label over a field beside
// it, and every control inside its window.  The pages are filled as the
// monitor fills them; the editors are looked at with each of their groups of
// parameters shown.
//
// DISABLED_Snapshots leaves pictures of the same windows for a person to look
// at (tests/panel/Forms/label_snapshots.sh).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Text.h"
#include "panel/UPS_Cmd.h"
#include "panel/UPS_Diag.h"
#include "panel/UPS_Event.h"
#include "panel/UPS_HelpForm.h"
#include "panel/UPS_Main.h"
#include "panel/UPS_Range.h"
#include "panel/UPS_Wait.h"
#include "resources/RavekForms.h"
#include "shared/UPS_Proc.h"
#include "tests/common/MainFormTestAccess.h"
#include "tests/common/PanelProbe.h"
#include "tests/common/PanelTestUtil.h"

namespace {

std::string Suffix() { return GetSwitchValue("/Suffix", ""); }

std::wstring ClassOf(HWND c) {
    wchar_t cls[64] = {};
    GetClassNameW(c, cls, 64);
    return cls;
}
bool IsClass(HWND c, const wchar_t* name) { return _wcsicmp(ClassOf(c).c_str(), name) == 0; }
DWORD StyleOf(HWND c) { return static_cast<DWORD>(GetWindowLongPtrW(c, GWL_STYLE)); }
DWORD ExStyleOf(HWND c) { return static_cast<DWORD>(GetWindowLongPtrW(c, GWL_EXSTYLE)); }

// The text as drawn: an ampersand marks the next character, two stand for one.
std::wstring Shown(HWND c) {
    std::wstring raw = TextOf(c), text;
    const bool prefixes = !(IsClass(c, L"Static") && (StyleOf(c) & SS_NOPREFIX));
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (prefixes && raw[i] == L'&' && i + 1 < raw.size()) ++i;
        text += raw[i];
    }
    return text;
}

// Width of the text and height of a line in the control's own font.
SIZE Extent(HWND c, const std::wstring& text) {
    HDC dc = GetDC(c);
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(c, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SIZE s{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    s.cy = tm.tmHeight;
    if (old) SelectObject(dc, old);
    ReleaseDC(c, dc);
    return s;
}

enum TKind { kNone, kLabel, kPanel, kButton, kCheck, kGroup };

TKind KindOf(HWND c) {
    const DWORD style = StyleOf(c);
    if (IsClass(c, L"Static")) {
        switch (style & SS_TYPEMASK) {
        case SS_LEFT:
        case SS_CENTER:
        case SS_RIGHT:
        case SS_LEFTNOWORDWRAP:
        case SS_SIMPLE: break;
        default: return kNone;  // pictures, frames
        }
        return ExStyleOf(c) & (WS_EX_STATICEDGE | WS_EX_CLIENTEDGE) ? kPanel : kLabel;
    }
    if (IsClass(c, L"Button")) {
        if (style & (BS_BITMAP | BS_ICON)) return kNone;
        switch (style & BS_TYPEMASK) {
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON: return kButton;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return kCheck;
        case BS_GROUPBOX: return kGroup;
        default: return kNone;
        }
    }
    return kNone;
}

// What a control keeps of its client width for the text: a button its edges
// and focus frame, a check box its box and the gap after it, a group box the
// run of frame on each side of its caption.
int Room(HWND c, TKind kind) {
    RECT r;
    GetClientRect(c, &r);
    const int w = r.right - r.left;
    switch (kind) {
    case kButton: return w - 8;
    case kCheck: return w - 17;
    case kGroup: return w - 16;
    default: return w;
    }
}

// Reports go out as UTF-8, so that a terminal shows their Russian texts.
std::string Utf8(const std::wstring& text) {
    std::string s(text.size() * 3, '\0');
    s.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                          s.data(), static_cast<int>(s.size()), nullptr, nullptr)));
    return s;
}
std::string Utf8(const std::string& text1251) { return Utf8(W(text1251)); }

std::string Name(HWND c) { return "control " + std::to_string(GetDlgCtrlID(c)) + " \"" + Utf8(Shown(c)) + "\""; }

bool Contains(const RECT& outer, const RECT& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

// The faults of one window's shown controls, each a line naming the window
// and the control.
std::vector<std::string> Faults(HWND window, const std::string& where) {
    std::vector<HWND> shown;
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (StyleOf(c) & WS_VISIBLE) shown.push_back(c);
    RECT client;
    GetClientRect(window, &client);
    std::vector<std::string> faults;
    for (HWND c : shown) {
        const RECT at = PlaceOf(c);
        if (!Contains(client, at)) faults.push_back(where + ": " + Name(c) + " reaches out of the window");
        // A tab strip too narrow for its captions scrolls them out of sight.
        if (IsClass(c, WC_TABCONTROLW)) {
            RECT strip, tab;
            GetClientRect(c, &strip);
            const int tabs = static_cast<int>(SendMessageW(c, TCM_GETITEMCOUNT, 0, 0));
            if (tabs > 0 &&
                SendMessageW(c, TCM_GETITEMRECT, static_cast<WPARAM>(tabs - 1), reinterpret_cast<LPARAM>(&tab)) &&
                tab.right > strip.right)
                faults.push_back(where + ": the tabs of " + Name(c) + " need " + std::to_string(tab.right) +
                                 " pixels, have " + std::to_string(strip.right));
        }
        const TKind kind = KindOf(c);
        const std::wstring text = Shown(c);
        if (kind == kNone || text.empty()) continue;
        const SIZE need = Extent(c, text);
        RECT r;
        GetClientRect(c, &r);
        const int room = Room(c, kind);
        if (need.cx > room)
            faults.push_back(where + ": " + Name(c) + " needs " + std::to_string(need.cx) + " pixels, has " +
                             std::to_string(room));
        if (need.cy > r.bottom - r.top)
            faults.push_back(where + ": " + Name(c) + " needs " + std::to_string(need.cy) + " pixels of height, has " +
                             std::to_string(r.bottom - r.top));
        // A label paints its whole rectangle: over a field beside it, it hides
        // a part of that field.  What it lies on (a group, a panel) holds it.
        if (kind != kLabel) continue;
        for (HWND n : shown) {
            if (n == c) continue;
            const RECT nat = PlaceOf(n);
            RECT common;
            if (Contains(nat, at) || !IntersectRect(&common, &at, &nat)) continue;
            faults.push_back(where + ": " + Name(c) + " lies over " + Name(n));
        }
    }
    return faults;
}

std::string Lines(const std::vector<std::string>& faults) {
    std::string s;
    for (const std::string& f : faults) s += f + "\n";
    return s;
}

#define EXPECT_WHOLE(window, where)                                           \
    do {                                                                      \
        const std::vector<std::string> faults_ = Faults(window, Utf8(where)); \
        EXPECT_TRUE(faults_.empty()) << Lines(faults_);                       \
    } while (0)

TStatusRec Status(double battDays) {
    TStatusRec r{};
    r.FInpVoltage = 221.5f;
    r.FOutVoltage = 220.0f;
    r.FInFrequency = 50.2f;
    r.FOutFrequency = 50.0f;
    r.FLoad = 37.4f;
    r.FCharge = 64;
    r.FFlags = 0x3FFF;
    r.FBattTime = battDays;
    return r;
}

// The faces the forms, the gauges and the terminal ask for are there (or
// mapped to their metric twins), in the character set the panel uses: a
// missing one falls back to a face of other widths, and then no layout
// check above says anything about what a user sees.
TEST(Faces, TheOnesThePanelAsksFor) {
    HDC dc = GetDC(nullptr);
    for (const wchar_t* name : {L"MS Sans Serif", L"Arial", L"Courier New", L"Tahoma"}) {
        HFONT f = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, RUSSIAN_CHARSET, 0, 0, 0, 0, name);
        HGDIOBJ old = SelectObject(dc, f);
        wchar_t face[LF_FACESIZE] = {};
        GetTextFaceW(dc, LF_FACESIZE, face);
        EXPECT_STREQ(face, name);
        SelectObject(dc, old);
        DeleteObject(f);
    }
    ReleaseDC(nullptr, dc);
}

class Labels : public testing::Test {
protected:
    static void SetUpTestSuite() { Application.Initialize(); }

    void SetUp() override {
        mon = std::make_unique<FakeMonitor>(Suffix());
        const std::string dir = DataFolderOf(Suffix());
        for (const char* f : {"Pulvik.ups", "Term.ups", "Events.ups", "Cmds.ups"}) DeleteFileA((dir + f).c_str());
        WriteBytes(dir + "Pulvik.ini", "[Main]\r\nShowTerminal=1\r\n");
        TrustMonitorProgram(mon->Program());
        form = std::make_unique<TMainForm>();
        ASSERT_TRUE(mon->WaitConnected());
        ASSERT_TRUE(form->Visible());
        // Filled as the monitor fills them: every flag set, the device and
        // the rating with their longest texts.
        form->SetCommState(csOnline, true);
        TDeviceInfoRec dev{};
        dev.FVendor = "ООО Ромашка";
        dev.FProduct = "Блок ИБП 1000";
        dev.FSerial = "A1B2C3";
        form->ShowDeviceInfo(dev);
        form->ShowUPSInfo(TUPSInfoRec{12, 0x3A, 220, 50, 1000});
        form->ShowStatus(Status(754.0 / 86400));
    }
    void TearDown() override {
        form.reset();
        mon.reset();
    }

    std::unique_ptr<FakeMonitor> mon;
    std::unique_ptr<TMainForm> form;
};

TEST_F(Labels, EveryPageAndTheWaitWindow) {
    ASSERT_EQ(form->pcMain.PageCount(), 7);
    EXPECT_WHOLE(form->Handle(), "main window");
    for (int i = 0; i < form->pcMain.PageCount(); ++i)
        EXPECT_WHOLE(form->pcMain.Page(i), "page \"" + form->pcMain.PageCaption(i) + "\"");
    form->ShowWait(false, "");
    ASSERT_TRUE(form->IsWaiting());
    EXPECT_WHOLE(TMainFormTestAccess::WaitWindow(*form), "wait window");
    form->HideWait();
}

// The time on battery is a time of day in the user's long time format: its
// widest texts, and the dashes of no time, fit the panel.
TEST_F(Labels, BatteryTimeInTheLongTimeFormat) {
    HWND page = form->pcMain.Page(tsStatus);
    for (double seconds : {0.0, 754.0, 12 * 3600.0 + 58 * 60 + 58, 23 * 3600.0 + 58 * 60 + 58, 22 * 3600.0 + 2}) {
        form->ShowStatus(Status(seconds / 86400));
        SCOPED_TRACE(Utf8(form->ItemText(IDC_pnlBattTime)));
        EXPECT_WHOLE(page, "page \"Состояние\"");
    }
}

TEST_F(Labels, EventEditorWithEachGroup) {
    TEventForm f(form->Handle(), {}, {});
    HWND kinds = f.Item(IDC_cbEventType), actions = f.Item(IDC_cbActionType);
    for (int kind : {static_cast<int>(ekACFail), static_cast<int>(ekExpression)}) {
        SendMessageW(kinds, CB_SETCURSEL, static_cast<WPARAM>(kind), 0);
        f.cbEventTypeChange(kinds);
        for (int action = 0; action < static_cast<int>(ActionKindTexts.size()); ++action) {
            SendMessageW(actions, CB_SETCURSEL, static_cast<WPARAM>(action), 0);
            f.cbActionTypeChange(actions);
            EXPECT_WHOLE(f.Handle(),
                         "event editor, kind " + std::to_string(kind) + ", action " + std::to_string(action));
        }
    }
}

TEST_F(Labels, CommandEditorWithEachCommand) {
    TCmdForm f(form->Handle(), {});
    HWND commands = f.Item(IDC_CmdcbCommand);
    const int n = static_cast<int>(SendMessageW(commands, CB_GETCOUNT, 0, 0));
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i) {
        SendMessageW(commands, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        f.cbCommandChange(commands);
        EXPECT_WHOLE(f.Handle(), "command editor, command " + std::to_string(i));
    }
}

TEST_F(Labels, DiagramRangePickerAndHelp) {
    TDiagForm diag(form->Handle(), TMainFormTestAccess::DataDir(*form), *TMainFormTestAccess::Ini(*form));
    EXPECT_WHOLE(diag.Handle(), "diagram");
    TRangeForm range(diag.Handle(), diag.StatFile());
    EXPECT_WHOLE(range.Handle(), "range picker");
    THelpForm help(nullptr);
    EXPECT_WHOLE(help.Handle(), "help");
}

// ---------------------------------------------------------------- pictures

// The window shown on top for a moment and taken from the screen into
// %RAVEK_SNAPSHOT_DIR%\ravek_<name>.bmp.
void Snap(HWND wnd, const std::string& name) {
    char dir[MAX_PATH + 1] = {};
    GetEnvironmentVariableA("RAVEK_SNAPSHOT_DIR", dir, MAX_PATH);
    ShowWindow(wnd, SW_SHOWNA);
    SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpFor(400);
    EXPECT_TRUE(WindowSnapshot(wnd, std::string(dir) + "\\ravek_" + name + ".bmp"));
    SetWindowPos(wnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

TEST_F(Labels, DISABLED_Snapshots) {
    for (int i = 0; i < form->pcMain.PageCount(); ++i) {
        form->pcMain.SetActivePageIndex(i);
        Snap(form->Handle(), "page" + std::to_string(i));
    }
    {
        TEventForm f(form->Handle(), {}, {});
        HWND kinds = f.Item(IDC_cbEventType), actions = f.Item(IDC_cbActionType);
        SendMessageW(kinds, CB_SETCURSEL, ekExpression, 0);
        f.cbEventTypeChange(kinds);
        for (int action : {4, 5, 6}) {
            SendMessageW(actions, CB_SETCURSEL, static_cast<WPARAM>(action), 0);
            f.cbActionTypeChange(actions);
            Snap(f.Handle(), "event" + std::to_string(action));
        }
    }
    {
        TCmdForm f(form->Handle(), {});
        HWND commands = f.Item(IDC_CmdcbCommand);
        const int n = static_cast<int>(SendMessageW(commands, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            SendMessageW(commands, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            f.cbCommandChange(commands);
            Snap(f.Handle(), "command" + std::to_string(i));
        }
    }
    TDiagForm diag(form->Handle(), TMainFormTestAccess::DataDir(*form), *TMainFormTestAccess::Ini(*form));
    Snap(diag.Handle(), "diagram");
    TRangeForm range(diag.Handle(), diag.StatFile());
    Snap(range.Handle(), "range");
    ShowWindow(range.Handle(), SW_HIDE);
    ShowWindow(diag.Handle(), SW_HIDE);
    THelpForm help(nullptr);
    Snap(help.Handle(), "help");
}

}  // namespace

int main(int argc, char** argv) {
    if (Suffix().empty()) return RunAgainWithOwnSuffix("plabels");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
