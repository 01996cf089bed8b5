// The diagram and its range picker in this process: the statistics file read
// (missing, damaged, partial), the chart filled from it, the settings of the
// section "Diagramm", the picker's days, and a picture of the diagram.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/DateText.h"
#include "base/Text.h"
#include "panel/UPS_Diag.h"
#include "panel/UPS_Range.h"
#include "resources/RavekForms.h"
#include "tests/common/MonTestUtil.h"

namespace {

// Under Wine without a window manager on the display, each window of a
// managed program that is shown or hidden waits for the manager's answer.
// Only Wine reads the key, at the program's start: it helps from the next
// run in the same prefix on.
const bool Unmanaged = [] {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\test_panel_helpdiag.exe\\X11 Driver", 0,
                        nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    RegSetValueExA(key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
    RegCloseKey(key);
    return true;
}();

struct TBox {
    std::string Text, Caption;
    UINT Flags;
};
std::vector<TBox> Boxes;
int RecordBox(HWND, const std::string& Text, const std::string& Caption, UINT Flags) {
    Boxes.push_back({Text, Caption, Flags});
    return IDOK;
}

std::string RecordBytes(double time, float value, float load) {
    TStatRec r{};
    r.FTime = time;
    r.FStatus.FInpVoltage = r.FStatus.FOutVoltage = value;
    r.FStatus.FInFrequency = r.FStatus.FOutFrequency = 50;
    r.FStatus.FLoad = load;
    r.FStatus.FCharge = 100;
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

class DiagTest : public testing::Test {
protected:
    static void SetUpTestSuite() { Application.Initialize(); }
    void SetUp() override {
        Boxes.clear();
        FormMessageBox = &RecordBox;
        char tmp[MAX_PATH + 1] = {};
        GetTempPathA(MAX_PATH, tmp);
        dir = std::string(tmp) + UniqueSuffix("diag") + "\\";
        CreateDirectoryA(dir.c_str(), nullptr);
        ini = std::make_unique<TIniFile>(dir + "Pulvik.ini");
    }
    void TearDown() override {
        ini.reset();
        RemoveTree(dir);
        FormMessageBox = &MessageBox1251;
    }
    // Stat.ups: the header and n records a minute apart from start, the
    // input voltage 200 + k and the load 10 * k.
    void WriteStat(int n, double start, const std::string& tail = "") {
        std::string bytes = Header(43, fkStat);
        for (int k = 0; k < n; ++k) bytes += RecordBytes(start + k / 1440.0, 200.0f + k, 10.0f * k);
        WriteBytes(dir + "Stat.ups", bytes + tail);
    }
    std::string dir;
    std::unique_ptr<TIniFile> ini;
};

const TSeriesFlags AllVisible{true, true, true, true, true, true};
const double Start = EncodeDate(2026, 3, 5) + EncodeTime(10, 0, 0, 0);

}  // namespace

TEST_F(DiagTest, TheChartIsFilledFromTheRecordsOfTheStretch) {
    WriteStat(40, Start, "partial");  // a damaged tail is no record
    TDiagForm f(nullptr, dir, *ini);
    // As the resource has it until the first refresh.
    EXPECT_EQ(f.cDiag.LeftAxis.Maximum, 300);
    EXPECT_EQ(f.cDiag.BottomAxis.Maximum, 99);
    ASSERT_EQ(f.cDiag.Series.size(), 6u);
    EXPECT_EQ(f.cDiag.Series[0].Count(), 0);

    f.BuildDiagram(100, AllVisible, Start, 1);
    EXPECT_EQ(f.cDiag.BottomAxis.Minimum, 0);
    EXPECT_EQ(f.cDiag.BottomAxis.Maximum, 39);
    for (const TChartSeries& s : f.cDiag.Series) EXPECT_EQ(s.Count(), 40);
    EXPECT_EQ(f.cDiag.Series[0].YValue(0), 200);
    EXPECT_EQ(f.cDiag.Series[0].YValue(39), 239);
    EXPECT_EQ(f.cDiag.Series[4].YValue(39), 390);
    EXPECT_DOUBLE_EQ(f.cDiag.LeftAxis.Maximum, 390 * 1.05);

    // Only the load: the others are lines at 0, the axis 5 % above the load.
    f.BuildDiagram(100, {false, false, false, false, true, false}, Start, 10.0 / 1440);
    EXPECT_EQ(f.cDiag.BottomAxis.Maximum, 10);  // minutes 0 to 10, both ends kept
    EXPECT_EQ(f.cDiag.Series[0].MaxYValue(), 0);
    EXPECT_EQ(f.cDiag.Series[4].YValue(10), 100);
    EXPECT_DOUBLE_EQ(f.cDiag.LeftAxis.Maximum, 105);
    // Nothing visible: lines at 0, the value axis as it was.
    f.BuildDiagram(100, TSeriesFlags{}, Start, 1);
    EXPECT_EQ(f.cDiag.Series[0].Count(), 40);
    EXPECT_EQ(f.cDiag.Series[4].MaxYValue(), 0);
    EXPECT_DOUBLE_EQ(f.cDiag.LeftAxis.Maximum, 105);
}

// One damaged record (an infinite load, a voltage that is no number) must
// not flatten the diagram: the point it falls to averages the others, and
// the value axis ends above the highest finite point.
TEST_F(DiagTest, ADamagedRecordDoesNotFlattenTheDiagram) {
    std::string bytes = Header(43, fkStat);
    for (int k = 0; k < 6; ++k) bytes += RecordBytes(Start + k / 1440.0, 200.0f + k, 10.0f * k);
    TStatRec damaged{};
    std::memcpy(&damaged, bytes.data() + 10 + 2 * sizeof(TStatRec), sizeof damaged);
    damaged.FStatus.FLoad = INFINITY;
    damaged.FStatus.FInpVoltage = NAN;
    bytes.replace(10 + 2 * sizeof(TStatRec), sizeof damaged, reinterpret_cast<const char*>(&damaged), sizeof damaged);
    WriteBytes(dir + "Stat.ups", bytes);
    TDiagForm f(nullptr, dir, *ini);

    // Two records a point: the damaged third record shares its point with the fourth.
    f.BuildDiagram(3, AllVisible, Start, 1);
    ASSERT_EQ(f.cDiag.Series[0].Count(), 3);
    EXPECT_EQ(f.cDiag.Series[0].YValue(1), 203);
    EXPECT_EQ(f.cDiag.Series[4].YValue(1), 30);
    EXPECT_EQ(f.cDiag.Series[1].YValue(1), 202.5) << "its finite values still count";
    EXPECT_EQ(f.cDiag.Series[4].YValue(2), 45);
    EXPECT_DOUBLE_EQ(f.cDiag.LeftAxis.Maximum, 204.5 * 1.05);

    // Only the load, and the damaged record alone in its point.
    f.BuildDiagram(100, {false, false, false, false, true, false}, Start, 1);
    ASSERT_EQ(f.cDiag.Series[4].Count(), 6);
    EXPECT_EQ(f.cDiag.Series[4].YValue(2), 0);
    EXPECT_DOUBLE_EQ(f.cDiag.LeftAxis.Maximum, 50 * 1.05);
}

// A file of many blocks: the records of the stretch are found across block
// boundaries and averaged in order, 360 records a point.
TEST_F(DiagTest, ALongFileIsAveragedAcrossItsBlocks) {
    WriteStat(60000, Start);
    TDiagForm f(nullptr, dir, *ini);
    f.BuildDiagram(100, AllVisible, Start + 14399.5 / 1440, 25);  // records 14400 to 50399
    ASSERT_EQ(f.cDiag.Series[0].Count(), 100);
    for (int i : {0, 1, 57, 58, 99}) EXPECT_EQ(f.cDiag.Series[0].YValue(i), 200 + 14400 + 360 * i + 179.5) << i;
    EXPECT_DOUBLE_EQ(f.cDiag.LeftAxis.Maximum, 10 * (14400 + 360 * 99 + 179.5) * 1.05);
}

TEST_F(DiagTest, NoUsableRecordsLeaveTheChartAsItWas) {
    TDiagForm f(nullptr, dir, *ini);
    WriteStat(5, Start);
    f.BuildDiagram(100, AllVisible, Start, 1);
    ASSERT_EQ(f.cDiag.BottomAxis.Maximum, 4);
    const auto unchanged = [&] {
        EXPECT_EQ(f.cDiag.BottomAxis.Maximum, 4);
        EXPECT_EQ(f.cDiag.Series[0].Count(), 5);
        EXPECT_EQ(f.cDiag.Series[0].YValue(4), 204);
    };
    f.BuildDiagram(100, AllVisible, Start + 2, 1);  // no record in the stretch
    unchanged();
    WriteStat(0, Start);  // the header alone
    f.BuildDiagram(100, AllVisible, Start, 1);
    unchanged();
    WriteBytes(dir + "Stat.ups", Header(43, fkLog) + RecordBytes(Start, 1, 1));  // another file's header
    f.BuildDiagram(100, AllVisible, Start, 1);
    unchanged();
    DeleteFileA((dir + "Stat.ups").c_str());
    f.BuildDiagram(100, AllVisible, Start, 1);
    unchanged();
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(DiagTest, TheFileIsReadWhileTheMonitorHoldsItOpenForAppending) {
    WriteStat(3, Start);
    HANDLE held = CreateFileA((dir + "Stat.ups").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    TDiagForm f(nullptr, dir, *ini);
    f.BuildDiagram(100, AllVisible, Start, 1);
    EXPECT_EQ(f.cDiag.BottomAxis.Maximum, 2);
    TRangeForm r(nullptr, dir + "Stat.ups");
    r.FormShow(&r);
    EXPECT_EQ(r.ModalResult(), mrNone);
    CloseHandle(held);
}

TEST_F(DiagTest, SettingsAreReadAtOpeningAndWrittenAtClosing) {
    const std::string shortDate = [] {
        char buf[80] = {};
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, buf, sizeof buf);
        return std::string(buf);
    }();
    {
        // First opening: today, now, "минута", and four of the six values.
        TDiagForm f(nullptr, dir, *ini);
        EXPECT_EQ(f.ItemText(IDC_meStartPoint), FieldDateText(Date(), shortDate));
        TDateTime t;
        ASSERT_TRUE(TryStrToTime(f.ItemText(IDC_meStartTime), t));
        EXPECT_LT(std::fabs(t - Time()), 2.0 / 1440);
        EXPECT_EQ(f.SendItem(IDC_cbWidth, CB_GETCURSEL), 0);
        EXPECT_EQ(f.ItemText(IDC_cbWidth), "минута");
        const std::vector<bool> checks{f.ItemChecked(IDC_cbInpVoltage),  f.ItemChecked(IDC_cbOutVoltage),
                                       f.ItemChecked(IDC_cbInFrequency), f.ItemChecked(IDC_cbOutFrequency),
                                       f.ItemChecked(IDC_cbLoad),        f.ItemChecked(IDC_cbCharge)};
        EXPECT_EQ(checks, std::vector<bool>({true, true, false, true, true, false}));
        // The two buttons beside the fields are pictures.
        for (int button : {IDC_btnSelectStartPoint, IDC_btnShow}) {
            EXPECT_NE(f.SendItem(button, BM_GETIMAGE, IMAGE_ICON), 0);
            EXPECT_EQ(f.ItemText(button), "");
        }

        f.SetItemText(IDC_meStartPoint, FieldDateText(EncodeDate(2026, 3, 5), shortDate));
        f.SetItemText(IDC_meStartTime, "14:35");
        f.SendItem(IDC_cbWidth, CB_SETCURSEL, 7);
        f.SetItemChecked(IDC_cbInpVoltage, false);
        f.SetItemChecked(IDC_cbCharge, true);
    }
    EXPECT_EQ(ini->ReadString(DiagSection, "BeginDate", ""), DateToStr(EncodeDate(2026, 3, 5)));
    EXPECT_EQ(ini->ReadInteger(DiagSection, "Length", -2), 7);
    EXPECT_EQ(ini->ReadString(DiagSection, "InpV", ""), "0");
    EXPECT_EQ(ini->ReadString(DiagSection, "Charg", ""), "1");
    {
        TDiagForm f(nullptr, dir, *ini);
        EXPECT_EQ(f.ItemText(IDC_meStartPoint), FieldDateText(EncodeDate(2026, 3, 5), shortDate));
        EXPECT_EQ(f.ItemText(IDC_meStartTime), "14:35");
        EXPECT_EQ(f.ItemText(IDC_cbWidth), "10 суток");
        EXPECT_FALSE(f.ItemChecked(IDC_cbInpVoltage));
        EXPECT_TRUE(f.ItemChecked(IDC_cbCharge));
        // Fields that hold no date or time are saved as today and now.
        f.SetItemText(IDC_meStartPoint, "  .  .  ");
        f.SetItemText(IDC_meStartTime, "99:99");
    }
    TDateTime saved = ini->ReadDate(DiagSection, "BeginDate", 0);
    EXPECT_EQ(saved, Date());
    saved = ini->ReadTime(DiagSection, "BeginTime", -1);
    EXPECT_LT(std::fabs(saved - Time()), 2.0 / 1440);
}

TEST_F(DiagTest, RefreshTakesTheFieldsAndRefusesWhatIsNoDateOrWidth) {
    WriteStat(90, Start);
    ini->WriteInteger(DiagSection, "Length", 3);  // an hour
    ini->WriteDate(DiagSection, "BeginDate", EncodeDate(2026, 3, 5));
    ini->WriteTime(DiagSection, "BeginTime", EncodeTime(10, 30, 0, 0));
    TDiagForm f(nullptr, dir, *ini);
    f.btnShowClick(nullptr);
    // Minutes 30 to 89 of the file: 60 records in the hour.
    EXPECT_EQ(f.cDiag.BottomAxis.Maximum, 59);
    EXPECT_EQ(f.cDiag.Series[0].YValue(0), 230);

    f.SetItemText(IDC_meStartPoint, "  .  .  ");
    EXPECT_THROW(f.btnShowClick(nullptr), EConvertError);
    EXPECT_EQ(f.cDiag.BottomAxis.Maximum, 59);

    ini->WriteInteger(DiagSection, "Length", 8);
    TDiagForm g(nullptr, dir, *ini);
    EXPECT_EQ(g.SendItem(IDC_cbWidth, CB_GETCURSEL), CB_ERR);
    EXPECT_THROW(g.btnShowClick(nullptr), ERangeError);
}

TEST_F(DiagTest, ThePickerCoversTheFilesDaysAndStartsAtTheChosenOne) {
    const double march3 = EncodeDate(2026, 3, 3), march7 = EncodeDate(2026, 3, 7);
    std::string bytes = Header(43, fkStat) + RecordBytes(march3 + 0.25, 220, 1);
    bytes += RecordBytes(march3 + 1.5, 220, 1) + RecordBytes(march7 + 0.75, 220, 1);
    WriteBytes(dir + "Stat.ups", bytes);
    struct Case {
        double selected, position;
    };
    for (const Case& c : {Case{EncodeDate(2026, 3, 10), march3}, Case{EncodeDate(2026, 3, 5), EncodeDate(2026, 3, 5)},
                          Case{0, march3}}) {
        TRangeForm r(nullptr, dir + "Stat.ups");
        EXPECT_EQ(r.FSelected, 0);
        r.FSelected = c.selected;
        r.FormShow(&r);
        EXPECT_EQ(r.ModalResult(), mrNone);
        EXPECT_EQ(r.Minimum(), static_cast<int>(march3));
        EXPECT_EQ(r.Maximum(), static_cast<int>(march7));
        EXPECT_EQ(r.Position(), static_cast<int>(c.position));
        EXPECT_EQ(r.FSelected, c.position);
        EXPECT_EQ(r.FFirstDate, march3 + 0.25);
        EXPECT_EQ(r.FLastDate, march7 + 0.75);
        EXPECT_EQ(r.ItemText(IDC_lblStartDate), DateToStr(march3 + 0.25));
        EXPECT_EQ(r.ItemText(IDC_lblEndDate), DateToStr(march7));
        EXPECT_EQ(r.ItemText(IDC_lblDate), DateToStr(c.position));
        // Moving the bar picks another day.
        r.SendItem(IDC_tbRange, TBM_SETPOS, TRUE, static_cast<LPARAM>(march7));
        r.tbRangeChange(&r);
        EXPECT_EQ(r.FSelected, march7);
    }
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(DiagTest, ThePickerClosesOnAFileItCannotUse) {
    {
        // Missing: the box, then cancel.
        TRangeForm r(nullptr, dir + "Stat.ups");
        r.FormShow(&r);
        EXPECT_EQ(r.ModalResult(), mrCancel);
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Text, "Не удалось открыть файл статистики!");
        EXPECT_EQ(Boxes[0].Caption, "Ошибка");
        EXPECT_EQ(Boxes[0].Flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
    }
    Boxes.clear();
    for (const std::string& bytes :
         {Header(43, fkStat), Header(43, fkStat) + "short", Header(43, fkEvents) + RecordBytes(Start, 1, 1),
          Header(43, fkStat) + RecordBytes(NAN, 1, 1)}) {
        WriteBytes(dir + "Stat.ups", bytes);
        TRangeForm r(nullptr, dir + "Stat.ups");
        EXPECT_EQ(r.ShowModal(nullptr), mrCancel);  // closes before it is shown
        EXPECT_FALSE(r.Visible());
    }
    EXPECT_TRUE(Boxes.empty());
}

namespace {

// The window's picture as a 24-bit BMP file; counts the pixels of a colour.
int SaveWindowPicture(HWND wnd, const std::string& path, COLORREF count) {
    RECT r;
    GetWindowRect(wnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    const int stride = (w * 3 + 3) & ~3;
    int found = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto* p = static_cast<const uint8_t*>(bits) + y * stride + x * 3;
            if (RGB(p[2], p[1], p[0]) == count) ++found;
        }
    BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(sizeof fh + sizeof bi.bmiHeader + stride * h), 0, 0,
                        sizeof fh + sizeof bi.bmiHeader};
    std::string file(reinterpret_cast<const char*>(&fh), sizeof fh);
    file.append(reinterpret_cast<const char*>(&bi.bmiHeader), sizeof bi.bmiHeader);
    file.append(static_cast<const char*>(bits), static_cast<std::size_t>(stride * h));
    WriteBytes(path, file);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return found;
}

void Pump(int ms) {
    const DWORD until = GetTickCount() + static_cast<DWORD>(ms);
    MSG m;
    while (GetTickCount() < until) {
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        Sleep(10);
    }
}

}  // namespace

TEST_F(DiagTest, TheDiagramIsDrawn) {
    // A day of readings every 15 minutes: voltages on a slow wave, the load
    // rising; 96 points.
    std::string bytes = Header(43, fkStat);
    for (int k = 0; k < 96; ++k) {
        TStatRec r{};
        r.FTime = Start + k / 96.0;
        r.FStatus.FInpVoltage = static_cast<float>(220 + 15 * std::sin(k / 8.0));
        r.FStatus.FOutVoltage = 220;
        r.FStatus.FInFrequency = r.FStatus.FOutFrequency = 50;
        r.FStatus.FLoad = static_cast<float>(20 + k);
        r.FStatus.FCharge = 100;
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    WriteBytes(dir + "Stat.ups", bytes);
    TDiagForm f(nullptr, dir, *ini);
    f.BuildDiagram(100, AllVisible, Start, 1);
    const char* out = std::getenv("PHELPDIAG_PICTURE");
    const std::string path = out ? out : dir + "diagram.bmp";
    // The red input voltage line is on the white wall.  The screen has it once
    // the display has shown the window and the drawing: waited for, with the
    // window brought above other topmost ones at each look (without
    // activation: under Wine with no window manager, that waits).
    int red = 0;
    for (const DWORD start = GetTickCount(); GetTickCount() - start < 20000;) {
        SetWindowPos(f.Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        Pump(100);
        if ((red = SaveWindowPicture(f.Handle(), path, RGB(255, 0, 0))) > 100) break;
    }
    EXPECT_GT(red, 100);
}

namespace {

// Presses a button of the range picker once it is up.
int PickerButton = IDOK;
void CALLBACK PressPickerButton(HWND, UINT, UINT_PTR Id, DWORD) {
    HWND picker = FindWindowW(L"TRangeForm", nullptr);
    if (!picker || !IsWindowVisible(picker)) return;
    KillTimer(nullptr, Id);
    PostMessageW(picker, WM_COMMAND, MAKEWPARAM(PickerButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(picker, PickerButton)));
}

}  // namespace

TEST_F(DiagTest, TheChosenDayGoesToTheStartFieldOnlyWithOk) {
    const std::string shortDate = [] {
        char buf[80] = {};
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, buf, sizeof buf);
        return std::string(buf);
    }();
    const double march3 = EncodeDate(2026, 3, 3);
    WriteBytes(dir + "Stat.ups",
               Header(43, fkStat) + RecordBytes(march3 + 0.5, 220, 1) + RecordBytes(march3 + 4.5, 220, 1));
    TDiagForm f(nullptr, dir, *ini);
    f.Show();
    const std::string march10 = FieldDateText(EncodeDate(2026, 3, 10), shortDate);
    for (int button : {IDCANCEL, IDOK}) {
        f.SetItemText(IDC_meStartPoint, march10);
        PickerButton = button;
        SetTimer(nullptr, 0, 20, &PressPickerButton);
        f.btnSelectStartPointClick(nullptr);
        EXPECT_EQ(f.FRangeForm, nullptr);
        EXPECT_TRUE(IsWindowEnabled(f.Handle()));
        // A start outside the file's days puts the picker at its first day.
        EXPECT_EQ(f.ItemText(IDC_meStartPoint), button == IDOK ? FieldDateText(march3, shortDate) : march10);
    }
}
