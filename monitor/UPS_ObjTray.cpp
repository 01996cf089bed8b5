// The notification-area icon, its tool tip, its menu and its balloons.
//
// The monitor keeps the icon's state as the platform's A record with balloon
// fields, texts in code page 1251, and compares it byte for byte to decide
// whether the platform needs telling.  The texts reach the screen through the
// wide calls, converted from 1251, so that they read right whatever code page
// the user's system runs with.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "monitor/UPS_Obj.h"
#include "shared/UPS_Proc.h"
#include "monitor/UPS_RulesWin.h"
#include "monitor/UPS_Tray.h"
#include "base/Text.h"

namespace {

// The record with balloon fields, as laid out in this build: 488 bytes in a
// 32-bit program, 504 in a 64-bit one (the handles are wider and aligned).
constexpr DWORD TrayDataSize = NOTIFYICONDATAA_V2_SIZE;
static_assert(TrayDataSize == (sizeof(void*) == 8 ? 504 : 488));
static_assert(sizeof(NOTIFYICONDATAA) >= TrayDataSize);

constexpr UINT TrayFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
static_assert(TrayFlags == 7 && NIF_INFO == 16 && NIIF_WARNING == 2);
constexpr UINT BalloonTimeout = 30000;
constexpr std::size_t BalloonTextCapacity = 255;

// A 1251 text into a fixed field: cut to the field, the rest zeros, so that
// the same text always gives the same bytes.
template <std::size_t N> void PutText(char (&Field)[N], std::string_view Text) {
    std::memset(Field, 0, N);
    std::memcpy(Field, Text.data(), std::min(Text.size(), N - 1));
}

template <std::size_t N, std::size_t M> void WideField(const char (&Src)[N], wchar_t (&Dst)[M]) {
    static_assert(M >= N);
    const std::wstring w = Cp1251ToWide(std::string_view(Src, strnlen(Src, N)));
    std::memset(Dst, 0, sizeof Dst);
    std::memcpy(Dst, w.data(), std::min(w.size(), M - 1) * sizeof(wchar_t));
}

BOOL PlatformNotifyIcon(DWORD Message, const NOTIFYICONDATAA& A) {
    NOTIFYICONDATAW w{};
    w.cbSize = NOTIFYICONDATAW_V2_SIZE;
    w.hWnd = A.hWnd;
    w.uID = A.uID;
    w.uFlags = A.uFlags;
    w.uCallbackMessage = A.uCallbackMessage;
    w.hIcon = A.hIcon;
    WideField(A.szTip, w.szTip);
    w.dwState = A.dwState;
    w.dwStateMask = A.dwStateMask;
    WideField(A.szInfo, w.szInfo);
    w.uTimeout = A.uTimeout;
    WideField(A.szInfoTitle, w.szInfoTitle);
    w.dwInfoFlags = A.dwInfoFlags;
    return Shell_NotifyIconW(Message, &w);
}

DWORD PlatformMajorVersion() { return GetPlatformVersion().dwMajorVersion; }

// The icon resources are the program's own.  The small size is what the
// notification area shows; a shared load gives the same handle each time, so
// an unchanged icon leaves the record unchanged.
HICON TrayIcon(const std::string& Name) {
    return static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), Name.c_str(), IMAGE_ICON,
                                         GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
}

}  // namespace

TMonitorNotifyIcon MonitorNotifyIcon = PlatformNotifyIcon;
TMonitorMajorVersion MonitorMajorVersion = PlatformMajorVersion;

int TPulvik::CompareBytes(const void* A, const void* B, std::size_t Count) {
    const auto* a = static_cast<const uint8_t*>(A);
    const auto* b = static_cast<const uint8_t*>(B);
    for (std::size_t i = 0; i < Count; ++i)
        if (a[i] != b[i]) return a[i] - b[i];
    return 0;
}

HMENU TPulvik::CreateTrayMenu() {
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, cmOpenDialog, Cp1251ToWide("Открыть диалоговое окно").c_str());
    // Enabled by the pipe server while a panel is connected.
    AppendMenuW(menu, MF_STRING | MF_GRAYED, cmCloseDialog, Cp1251ToWide("Закрыть диалоговое окно").c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, cmExit, Cp1251ToWide("Завершить").c_str());
    SetMenuDefaultItem(menu, cmOpenDialog, FALSE);
    return menu;
}

void TPulvik::AddTrayIcon() {
    FMenu.Reset(CreateTrayMenu());
    std::memset(&FTrayData, 0, sizeof FTrayData);
    FTrayData.cbSize = TrayDataSize;
    FTrayData.hWnd = FWindow;
    FTrayData.uID = 0;
    FTrayData.uFlags = TrayFlags;
    FTrayData.uCallbackMessage = WM_TRAYICON;
    FTrayData.hIcon = TrayIcon("MAINICON");
    FTrayData.uTimeout = BalloonTimeout;
    FTrayData.dwInfoFlags = NIIF_WARNING;
    PutText(FTrayData.szTip, TrayTipWithSuffix("Монитор состояния Ravek v" + GetVersionText(), FSuffix));
    // A failed add leaves the monitor without an icon until the taskbar comes back.
    MonitorNotifyIcon(NIM_ADD, FTrayData);
}

void TPulvik::UpdateTrayIcon(const std::string& IconName, const std::string& Tip) {
    NOTIFYICONDATAA before;
    std::memcpy(&before, &FTrayData, sizeof before);
    if (!IconName.empty()) FTrayData.hIcon = TrayIcon(IconName);
    PutText(FTrayData.szTip, TrayTipWithSuffix(Tip, FSuffix));
    if (CompareBytes(&before, &FTrayData, TrayDataSize) != 0) MonitorNotifyIcon(NIM_MODIFY, FTrayData);
}

void TPulvik::ReAddTrayIcon() { MonitorNotifyIcon(NIM_ADD, FTrayData); }

void TPulvik::RemoveTrayIcon() {
    MonitorNotifyIcon(NIM_DELETE, FTrayData);
    FMenu.Reset();
}

void TPulvik::ShowTrayMenu() {
    if (!SetForegroundWindow(FWindow)) return;
    POINT at;
    if (!GetCursorPos(&at)) return;
    TrackPopupMenu(FMenu.Get(), TPM_LEFTALIGN | TPM_LEFTBUTTON, at.x, at.y, 0, FWindow, nullptr);
    // Without a message of its own after the menu, the window's next click
    // elsewhere would not close a menu opened again later.
    PostMessageA(FWindow, WM_NULL, 0, 0);
}

void TPulvik::ShowBalloon(const std::string& Text) {
    if (MonitorMajorVersion() < 5) {
        const std::string record =
            "Текст \"" + Text + "\" не был выведен на экран из-за ограничений операционной системы.";
        AddLog(record.substr(0, BalloonTextCapacity), lkError);
        return;
    }
    PutText(FTrayData.szInfo, std::string_view(Text).substr(0, BalloonTextCapacity));
    PutText(FTrayData.szInfoTitle, "Внимание");
    FTrayData.uFlags |= NIF_INFO;
    // Whatever the call does, the balloon must not come back with the next change of the icon.
    const TScopeGuard clear([this] {
        std::memset(FTrayData.szInfo, 0, sizeof FTrayData.szInfo);
        std::memset(FTrayData.szInfoTitle, 0, sizeof FTrayData.szInfoTitle);
        FTrayData.uFlags &= ~NIF_INFO;
    });
    MonitorNotifyIcon(NIM_MODIFY, FTrayData);
}

void TPulvik::GetTrayIconName(TStatusFlags Flags, std::string& Name, float Charge) {
    ::GetTrayIconName(Flags, Name, Charge);
}

void TPulvik::GetTrayTip(TStatusFlags Flags, std::string& Tip, float Charge) {
    ::GetTrayTip(Flags, Tip, Charge, GetUserLocale().DecimalSeparator);
}
