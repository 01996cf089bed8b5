// The pages "Состояние" and "Дополнительно" (its information half): the
// status, device and rating records as the monitor sends them, the four
// gauges, the load and charge bars and the flag panels.  Emptying and greying
// them on a change of the link state is SetCommState's.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "base/Handles.h"
#include "base/Text.h"
#include "panel/Metters.h"
#include "panel/UPS_Main.h"

namespace {

struct TFlagPanel {
    int Id;
    TStatusFlag Flag;
};
// In the order they are coloured.
constexpr TFlagPanel FlagPanels[] = {
    {IDC_pnlACFail, sfACFail},     {IDC_pnlBattLow, sfBattLow},
    {IDC_pnlAVR, sfAVR},           {IDC_pnlBoost, sfBoost},
    {IDC_pnlBack, sfBack},         {IDC_pnlFail, sfFail},
    {IDC_pnlOverload, sfOverload}, {IDC_pnlBedBatt, sfBedBatt},
    {IDC_pnlTest, sfTest},         {IDC_pnlOffCountdown, sfOffCountdown},
    {IDC_pnlGreenOff, sfGreenOff}, {IDC_pnlShutdownDisplay, sfShutdownDisplay},
    {IDC_pnlSchedule, sfSchedule}, {IDC_pnlBeepOff, sfBeepOff},
};

// ---------------------------------------------------------------- the bars

// The load and charge bars are progress bars (range, position and its
// clamping are theirs) that paint themselves as a vertical gauge: the filled
// part from the bottom, the per cent figure in the middle, in the text colour
// their page gives them.
constexpr TColor BarForeColor = clLime, BarBackColor = clWindow;

void PaintBar(HWND Bar, HDC Dc) {
    RECT r;
    GetClientRect(Bar, &r);
    const int min = static_cast<int>(SendMessageW(Bar, PBM_GETRANGE, TRUE, 0));
    const int max = static_cast<int>(SendMessageW(Bar, PBM_GETRANGE, FALSE, 0));
    const int pos = static_cast<int>(SendMessageW(Bar, PBM_GETPOS, 0, 0));
    const long long span = static_cast<long long>(max) - min;
    const long long percent = span > 0 ? (static_cast<long long>(pos) - min) * 100 / span : 0;

    FillRect(Dc, &r, TBrushHandle(CreateSolidBrush(ColorToRGB(BarBackColor))).Get());
    RECT filled = r;
    filled.top = r.bottom - static_cast<int>((r.bottom - r.top) * percent / 100);
    FillRect(Dc, &filled, TBrushHandle(CreateSolidBrush(ColorToRGB(BarForeColor))).Get());

    // The page answers with the colour SetItemFontColor gave the bar.
    SendMessageW(GetParent(Bar), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(Dc), reinterpret_cast<LPARAM>(Bar));
    if (!IsWindowEnabled(Bar)) SetTextColor(Dc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(Dc, TRANSPARENT);
    const TSelection font(Dc, ControlFont(Bar));
    const std::wstring text = std::to_wstring(percent) + L"%";
    DrawTextW(Dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

LRESULT CALLBACK BarProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, UINT_PTR Id, DWORD_PTR) {
    switch (Msg) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        const TPaintDC paint(Wnd);
        PaintBar(Wnd, paint.Get());
        return 0;
    }
    case WM_PRINTCLIENT: PaintBar(Wnd, reinterpret_cast<HDC>(WParam)); return 0;
    case WM_ENABLE: InvalidateRect(Wnd, nullptr, FALSE); break;
    case WM_NCDESTROY: RemoveWindowSubclass(Wnd, &BarProc, Id); break;
    }
    return DefSubclassProc(Wnd, Msg, WParam, LParam);
}

// ---------------------------------------------------------------- texts

std::string Hex2(uint8_t Byte) {
    static const char Digits[] = "0123456789ABCDEF";
    return {Digits[Byte >> 4], Digits[Byte & 15]};
}

std::string NumberOrDash(unsigned Value) { return Value ? std::to_string(Value) : "-"; }

std::string TextOrDash(const std::string& Text) { return Text.empty() ? "-" : Text; }

// A time of day in the user's long time format.
std::string LongTimeText(const SYSTEMTIME& Time) {
    wchar_t buf[80] = {};
    const int n = GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &Time, nullptr, buf, 80);
    return n > 1 ? WideToCp1251(std::wstring_view(buf, static_cast<std::size_t>(n - 1))) : std::string();
}

// The time on battery (days) as a time of day; no time, and none that can be
// written, as the format's zeros turned into dashes.
std::string BattTimeText(double Days) {
    SYSTEMTIME st{};
    st.wYear = 1899;
    st.wMonth = 12;
    st.wDay = 30;
    if (Days > 0 && std::isfinite(Days)) {
        long long ms = std::llround(std::fmod(Days, 1.0) * 86400000.0);
        if (ms >= 86400000) ms -= 86400000;
        st.wHour = static_cast<WORD>(ms / 3600000);
        st.wMinute = static_cast<WORD>(ms / 60000 % 60);
        st.wSecond = static_cast<WORD>(ms / 1000 % 60);
        st.wMilliseconds = static_cast<WORD>(ms % 1000);
        return LongTimeText(st);
    }
    std::string zero = LongTimeText(st);
    for (char& c : zero)
        if (c == '0') c = '-';
    return zero;
}

// The widest texts the user's long time format can give the time on battery:
// every hour at 58:58 (a 12-hour format has one- and two-digit hours and two
// designators), and the dashes of no time.
std::vector<std::string> BattTimeSamples() {
    std::vector<std::string> texts{BattTimeText(0)};
    for (int hour = 0; hour < 24; ++hour) texts.push_back(BattTimeText((hour * 3600 + 58 * 60 + 58) / 86400.0));
    return texts;
}

// Width of the widest text in the control's font.
int WidestText(HWND Control, const std::vector<std::string>& Texts) {
    const TWindowDC dc = ClientDC(Control);
    const TSelection font(dc.Get(), ControlFont(Control));
    int widest = 0;
    for (const std::string& t : Texts) {
        const std::wstring w = Cp1251ToWide(t);
        SIZE s{};
        GetTextExtentPoint32W(dc.Get(), w.c_str(), static_cast<int>(w.size()), &s);
        widest = std::max(widest, static_cast<int>(s.cx));
    }
    return widest;
}

std::string UPSTypeText(const TUPSInfoRec& Rec) {
    if (Rec.FType == 'B') return "B series";
    if (Rec.FType == 'K') return "K series";
    if (Rec.FVersion == 255) return "Third series";
    return "Неизвестный (" + Hex2(Rec.FType) + ")";
}

}  // namespace

// ---------------------------------------------------------------- pages

void TMainForm::InitStatusPage() {
    // Bold, 19 pixels high; smaller when the user's long time format is too
    // wide for the panel at that size (12:12:34 AM is, h:mm:ss is not), so
    // that every time shows whole.
    TFontSpec battTime = FormFont();
    battTime.Bold = true;
    const std::vector<std::string> samples = BattTimeSamples();
    for (int height = 19; height >= 8; --height) {
        battTime.Height = -height;
        SetItemFont(IDC_pnlBattTime, battTime);
        HWND panel = Item(IDC_pnlBattTime);
        RECT r{};
        if (!panel || !GetClientRect(panel, &r) || WidestText(panel, samples) <= r.right - 4) break;
    }
    for (int bar : {IDC_ggLoad, IDC_ggBatt}) {
        SendItem(bar, PBM_SETRANGE32, 0, 100);
        if (HWND b = Item(bar)) SetWindowSubclass(b, &BarProc, 1, 0);
    }
    for (int label : {IDC_lblCapInpVolt, IDC_lblCapOutVolt, IDC_lblCapInFreq, IDC_lblCapOutFreq, IDC_lblCapBattTime,
                      IDC_lblCapLoad, IDC_lblCapBatt})
        AutoSize(label);
}

void TMainForm::InitAdditionalPage() {
    for (int label : {IDC_lblCapVendor, IDC_lblCapDescription, IDC_lblCapSerial, IDC_lblCapType, IDC_lblCapVoltage,
                      IDC_lblCapVersion, IDC_lblCapFrequency, IDC_lblCapPower})
        AutoSize(label);
}

// ---------------------------------------------------------------- the gauges

void TMainForm::CreateMetters() {
    // Each gauge is held as soon as it exists, so that FreeMetters frees what
    // a failed start has made.
    auto arc = [this](std::unique_ptr<TArcMetter>& Field, int Holder) {
        Field = std::make_unique<TArcMetter>();
        TArcMetter& m = *Field;
        m.SetMetterType("V");
        m.SetMin(0);
        m.SetMax(300);
        m.SetLabelsCount(5);
        m.SetPointerColor(clMaroon);
        m.SetBackColor(clWindow);
        m.Font()->SetSize(7);
        m.SetParent(Item(Holder));
        m.AlignToParent();
    };
    auto reed = [this](std::unique_ptr<TRezMetter>& Field, int Holder) {
        Field = std::make_unique<TRezMetter>();
        TRezMetter& m = *Field;
        m.SetMin(45);
        m.SetMax(65);
        m.Font()->SetSize(7);
        m.SetBackColor(clWindow);
        m.SetParent(Item(Holder));
        m.AlignToParent();
    };
    arc(FInpVoltMetter, IDC_pnlInpVoltHolder);
    arc(FOutVoltMetter, IDC_pnlOutVoltHolder);
    reed(FInFreqMetter, IDC_pnlInFreqHolder);
    reed(FOutFreqMetter, IDC_pnlOutFreqHolder);
}

void TMainForm::ResetMetters(bool Online) {
    for (TAnalogMetter* m : {FInpVoltMetter.get(), FOutVoltMetter.get()})
        if (m) {
            m->SetEnabled(Online);
            m->SetValue(m->Min());
        }
    for (TAnalogMetter* m : {FInFreqMetter.get(), FOutFreqMetter.get()})
        if (m) {
            m->SetEnabled(Online);
            m->SetValue(m->Min() + (m->Max() - m->Min()) / 2);
        }
}

void TMainForm::FreeMetters() {
    // In the order they were made, each gauge's window before the main
    // window; one left unfreed goes with the form's members, still before it.
    FInpVoltMetter.reset();
    FOutVoltMetter.reset();
    FInFreqMetter.reset();
    FOutFreqMetter.reset();
}

// ---------------------------------------------------------------- the records

void TMainForm::ShowStatus(const TStatusRec& Rec) {
    // Shown when meaningful, else disabled with the last value kept.  NaN is
    // never meaningful: every comparison with it fails.
    auto gauge = [](TAnalogMetter* Metter, bool Shown, float Value) {
        if (!Metter) return;
        Metter->SetEnabled(Shown);
        if (Shown) Metter->SetValue(Value);
    };
    gauge(FInpVoltMetter.get(), Rec.FInpVoltage >= 0, Rec.FInpVoltage);
    gauge(FOutVoltMetter.get(), Rec.FOutVoltage > 0, Rec.FOutVoltage);
    gauge(FInFreqMetter.get(), Rec.FInFrequency > 0, Rec.FInFrequency);
    gauge(FOutFreqMetter.get(), Rec.FOutFrequency > 0, Rec.FOutFrequency);
    auto bar = [this](int Id, float Value) {
        const bool shown = Value >= 0;
        SetItemEnabled(Id, shown);
        if (!shown) return;
        // Half to the even neighbour; held to the range before it becomes an
        // integer, so that no figure overflows.
        const double pos = std::nearbyint(std::fmin(static_cast<double>(Value), 100.0));
        SendItem(Id, PBM_SETPOS, static_cast<WPARAM>(static_cast<int>(pos)));
    };
    bar(IDC_ggLoad, Rec.FLoad);
    bar(IDC_ggBatt, Rec.FCharge);
    for (const TFlagPanel& p : FlagPanels) SetItemColor(p.Id, (Rec.FFlags >> p.Flag) & 1 ? clRed : clBtnFace);
    SetItemText(IDC_pnlBattTime, BattTimeText(Rec.FBattTime));
}

void TMainForm::ShowDeviceInfo(const TDeviceInfoRec& Rec) {
    SetItemText(IDC_pnlVendor, TextOrDash(Rec.FVendor.Str()));
    SetItemText(IDC_pnlDescription, TextOrDash(Rec.FProduct.Str()));
    SetItemText(IDC_pnlSerial, TextOrDash(Rec.FSerial.Str()));
}

void TMainForm::ShowUPSInfo(const TUPSInfoRec& Rec) {
    SetItemText(IDC_pnlVoltage, NumberOrDash(Rec.FVoltage));
    SetItemText(IDC_pnlVersion, Hex2(Rec.FVersion));
    SetItemText(IDC_pnlType, UPSTypeText(Rec));
    SetItemText(IDC_pnlFrequency, NumberOrDash(Rec.FFrequency));
    SetItemText(IDC_pnlPower, NumberOrDash(Rec.FPower));
    // Low-voltage models get the finer scale.
    const double voltMax = Rec.FVoltage >= 1 && Rec.FVoltage <= 140 ? 150 : 300;
    for (TArcMetter* m : {FInpVoltMetter.get(), FOutVoltMetter.get()})
        if (m) m->SetMax(voltMax);
    const double f = Rec.FFrequency;
    for (TRezMetter* m : {FInFreqMetter.get(), FOutFreqMetter.get()})
        if (m) {
            if (f != 0)
                m->SetRange(f - 5, f + 5);
            else
                m->SetRange(45, 65);
        }
}
