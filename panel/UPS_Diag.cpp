#include "panel/UPS_Diag.h"

#include <algorithm>
#include <array>

#include "base/DateText.h"
#include "base/Handles.h"
#include "base/Paths.h"
#include "base/Text.h"
#include "panel/UPS_Main.h"
#include "panel/UPS_Range.h"
#include "resources/RavekForms.h"
#include "shared/UPS_Files.h"

namespace {

constexpr std::array<int, DiagSeriesCount> SeriesBoxes{IDC_cbInpVoltage,   IDC_cbOutVoltage, IDC_cbInFrequency,
                                                       IDC_cbOutFrequency, IDC_cbLoad,       IDC_cbCharge};
constexpr std::array<TColor, DiagSeriesCount> BoxColors{
    clRed, clBlue, clYellow, 0x808000 /* teal */, 0xFF00FF /* fuchsia */, clLime};
constexpr std::array<COLORREF, DiagSeriesCount> SeriesColors{RGB(255, 0, 0),   RGB(0, 0, 255),   RGB(255, 255, 0),
                                                             RGB(0, 128, 128), RGB(128, 0, 128), RGB(0, 255, 0)};
// The settings keys of the check boxes, in series order.
constexpr std::array<const char*, DiagSeriesCount> SeriesKeys{"InpV", "OutV", "InFreq", "OutFreq", "Load", "Charg"};
constexpr std::array<bool, DiagSeriesCount> SeriesDefaults{true, true, false, true, true, false};
constexpr const char* WidthItems[] = {"минута",  "5 минут",  "30 минут", "час",
                                      "8 часов", "12 часов", "сутки",    "10 суток"};

// The form as designed: the bottom panel's height and the client area.
constexpr int DesignWidth = 451, DesignHeight = 318, BottomHeight = 108;

std::string Trim(const std::string& S) {
    const std::size_t b = S.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return S.substr(b, S.find_last_not_of(" \t") - b + 1);
}

std::string FieldTimeText(TDateTime T) {
    const TDateTimeFields f = DecodeDateTime(T);
    const std::string locale = LocaleText(LOCALE_STIME);
    const char separator = locale.empty() ? ':' : locale[0];
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%c%02d", f.Hour, separator, f.Minute);
    return buf;
}

TDateTime StrToDate(const std::string& Text) {
    TDateTime d;
    if (!TryStrToDate(Text, d)) throw EConvertError("'" + Text + "' is not a valid date");
    return d;
}

TDateTime StrToTime(const std::string& Text) {
    TDateTime t;
    if (!TryStrToTime(Text, t)) throw EConvertError("'" + Text + "' is not a valid time");
    return t;
}

// The points of the stretch from the statistics file, read in blocks twice:
// first to count the stretch's records (their number fixes how many each
// point takes) and to find where they lie, then to average them.  Only the
// points are held, whatever the file's or the stretch's size.  No point when
// the header is rejected or no record lies in the stretch.
TDiagPoints ReadStretch(HANDLE File, int Count, const TSeriesFlags& Visible, TDateTime Start, double Width) {
    if (!ReadFileHeader(File, fkStat)) return {};
    constexpr DWORD size = sizeof(TStatRec);
    // What the monitor appends meanwhile is left for the next refresh, so
    // that both readings see the same records.
    const uint64_t records = RecordsInFile(File, size);
    std::size_t n = 0;
    uint64_t index = 0, first = 0, last = 0;
    ReadRecordBlocks(File, size, records * size, [&](const uint8_t* Records, std::size_t Got) {
        const auto* recs = reinterpret_cast<const TStatRec*>(Records);
        for (std::size_t i = 0; i < Got; ++i, ++index) {
            if (!InStretch(recs[i].FTime, Start, Width)) continue;
            if (n++ == 0) first = index;
            last = index;
        }
    });
    if (n == 0) return {};
    TDiagAverager points(n, Count, Visible);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(FileHeaderSize + first * size);
    if (SetFilePointerEx(File, at, nullptr, FILE_BEGIN))
        ReadRecordBlocks(File, size, (last - first + 1) * size, [&](const uint8_t* Records, std::size_t Got) {
            const auto* recs = reinterpret_cast<const TStatRec*>(Records);
            for (std::size_t i = 0; i < Got; ++i)
                if (InStretch(recs[i].FTime, Start, Width)) points.Add(recs[i].FStatus);
        });
    return points.Result();
}

}  // namespace

void ShowDiagram(HWND Owner, const std::string& DataDir, TIniFile& Ini) {
    TDiagForm form(Owner, DataDir, Ini);
    form.ShowModal(Owner);
}

TDiagForm::TDiagForm(HWND Owner, std::string DataDir, TIniFile& Ini)
    : TModalForm(IDD_DiagForm), FDataDir(std::move(DataDir)), FIni(Ini) {
    Create(Owner);
    HookMessages();
    CenterOnScreen();
    SendToBack(IDC_DiagPanel1);
    SendToBack(IDC_DiagPanel2);
    for (std::size_t i = 0; i < SeriesBoxes.size(); ++i) {
        TFontSpec bold = FormFont();
        bold.Bold = true;
        SetItemFont(SeriesBoxes[i], bold);
        SetItemFontColor(SeriesBoxes[i], BoxColors[i]);
    }
    for (const char* item : WidthItems)
        SendItem(IDC_cbWidth, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Cp1251ToWide(item).c_str()));
    SendItem(IDC_cbWidth, CB_SETCURSEL, 3);
    SetItemMask(IDC_meStartPoint, "!99/99/00;1;_");
    SetItemMask(IDC_meStartTime, "!90:00;1;_");
    SetItemText(IDC_meStartPoint, "  .  .  ");
    SetItemText(IDC_meStartTime, "  :  ");
    SetItemGlyph(IDC_btnSelectStartPoint, L"GLYPH_RANGE");
    SetItemGlyph(IDC_btnShow, L"GLYPH_SHOW");
    AddHint(IDC_btnSelectStartPoint, "Просмотр допустимого диапазона");
    AddHint(IDC_btnShow, "Обновить диаграмму");
    OnCommand(IDC_btnShow, BN_CLICKED, &TDiagForm::btnShowClick);
    OnCommand(IDC_btnSelectStartPoint, BN_CLICKED, &TDiagForm::btnSelectStartPointClick);
    OnCommand(IDC_cbWidth, CBN_DROPDOWN, &TDiagForm::FixCombo);

    for (COLORREF c : SeriesColors) cDiag.Series.emplace_back(c);
    RECT r{0, 0, DesignWidth, DesignHeight - BottomHeight};
    cDiag.CreateWnd(Handle(), r);
    SetWindowPos(cDiag.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RunGuarded([this] { FormCreate(this); });
}

TDiagForm::~TDiagForm() {
    RunGuarded([this] { FormDestroy(this); });
}

void TDiagForm::FormCreate(TObject*) {
    const TDateTime day = FIni.ReadDate(DiagSection, "BeginDate", Date());
    const TDateTime time = FIni.ReadTime(DiagSection, "BeginTime", Time());
    SetItemText(IDC_meStartPoint, FieldDateText(day, LocaleText(LOCALE_SSHORTDATE)));
    SetItemText(IDC_meStartTime, FieldTimeText(time));
    // A width outside the list selects none.
    const int length = FIni.ReadInteger(DiagSection, "Length", 0);
    SendItem(IDC_cbWidth, CB_SETCURSEL, static_cast<WPARAM>(length >= 0 && length < 8 ? length : -1));
    for (int s = 0; s < DiagSeriesCount; ++s)
        SetItemChecked(SeriesBoxes[s], FIni.ReadBool(DiagSection, SeriesKeys[s], SeriesDefaults[s]));
}

void TDiagForm::FormDestroy(TObject*) {
    TDateTime day, time;
    if (!TryStrToDate(Trim(ItemText(IDC_meStartPoint)), day)) day = Date();
    if (!TryStrToTime(Trim(ItemText(IDC_meStartTime)), time)) time = Now();
    FIni.WriteDate(DiagSection, "BeginDate", day);
    FIni.WriteTime(DiagSection, "BeginTime", time);
    FIni.WriteInteger(DiagSection, "Length", static_cast<int>(SendItem(IDC_cbWidth, CB_GETCURSEL)));
    for (int s = 0; s < DiagSeriesCount; ++s) FIni.WriteBool(DiagSection, SeriesKeys[s], ItemChecked(SeriesBoxes[s]));
}

void TDiagForm::btnShowClick(HWND) {
    TSeriesFlags visible{};
    for (int s = 0; s < DiagSeriesCount; ++s) visible[s] = ItemChecked(SeriesBoxes[s]);
    const TDateTime start = StrToDate(Trim(ItemText(IDC_meStartPoint))) + StrToTime(Trim(ItemText(IDC_meStartTime)));
    const int index = static_cast<int>(SendItem(IDC_cbWidth, CB_GETCURSEL));
    const double width = DiagWidths.at(CheckedIndex(index, DiagWidths.size()));
    BuildDiagram(100, visible, start, width);
}

void TDiagForm::btnSelectStartPointClick(HWND) {
    TRangeForm range(Handle(), StatFile());
    FRangeForm = &range;
    TDateTime day;
    range.FSelected = TryStrToDate(ItemText(IDC_meStartPoint), day) ? day : 0;
    const int result = range.ShowModal(Handle());
    FRangeForm = nullptr;
    if (result == mrOk && range.FSelected != 0)
        SetItemText(IDC_meStartPoint, FieldDateText(range.FSelected, LocaleText(LOCALE_SSHORTDATE)));
}

void TDiagForm::FixCombo(HWND Sender) { TMainForm::AdjustDropDownWidth(Sender); }

void TDiagForm::BuildDiagram(int Count, const TSeriesFlags& Visible, TDateTime Start, double Width) {
    if (GetFileAttributes1251(StatFile()) == INVALID_FILE_ATTRIBUTES) return;
    TFileHandle f(OpenDataFile(StatFile(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    if (!f.Valid()) return;
    const TDiagPoints points = ReadStretch(f.Get(), Count, Visible, Start, Width);
    f.Reset();
    const int p = static_cast<int>(points.Points.size());
    if (p == 0) return;
    cDiag.BottomAxis.Maximum = p - 1;
    for (int s = 0; s < DiagSeriesCount; ++s) {
        TChartSeries& series = cDiag.Series.at(static_cast<std::size_t>(s));
        series.Clear();
        for (int i = 0; i < p; ++i) series.AddY(points.Points[static_cast<std::size_t>(i)][s]);
    }
    const double top = VisibleTop(points, Visible);
    if (top > 0) cDiag.LeftAxis.Maximum = top + top * 0.05;
    cDiag.Invalidate();
}

bool TDiagForm::WindowMessage(UINT Msg, WPARAM, LPARAM LParam, LRESULT&) {
    if (Msg == WM_SIZE) Arrange(LOWORD(LParam), HIWORD(LParam));
    return false;
}

void TDiagForm::Arrange(int ClientWidth, int ClientHeight) {
    // The chart takes what the bottom panel leaves; the bottom panel keeps its
    // controls at their places from its top edge.
    const int chartHeight = std::max(0, ClientHeight - BottomHeight);
    cDiag.SetBounds(RECT{0, 0, ClientWidth, chartHeight});
    const int dy = chartHeight - (DesignHeight - BottomHeight);
    for (const TTemplateItem& item : Template().Items) {
        HWND c = Item(item.Id);
        if (!c) continue;
        if (item.Id == IDC_DiagPanel2)
            SetWindowPos(c, nullptr, 0, 0, ClientWidth, chartHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        else if (item.Id == IDC_DiagPanel1)
            SetWindowPos(c, nullptr, 0, item.Y + dy, ClientWidth, item.Height, SWP_NOZORDER | SWP_NOACTIVATE);
        else if (item.Id == IDC_gbParameters)
            SetWindowPos(c, nullptr, item.X, item.Y + dy, ClientWidth - 2 * item.X, item.Height,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        else
            SetWindowPos(c, nullptr, item.X, item.Y + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateRect(Handle(), nullptr, TRUE);
}
