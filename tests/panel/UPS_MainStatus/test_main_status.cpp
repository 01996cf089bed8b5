// The pages "Состояние" and "Дополнительно" of the panel, fed with records by
// a monitor of our own: values shown only when they mean something, the flag
// panels, the battery time, the device strings, the rating's texts and the
// gauge scales it sets, and what a change of the link state empties.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

#include "resources/RavekForms.h"
#include "tests/common/PanelTestUtil.h"
#include "tests/common/Probe.h"
#include "tests/panel/UPS_MainStatus/StatusProbe.h"

namespace {

// The record's bytes as they lie in memory, padding included, become the message body the monitor
// sends.
template <class Rec> Bytes Payload(const Rec& r) {
    Bytes b(sizeof r);
    std::memcpy(b.data(), &r, sizeof r);
    return b;
}

// The battery time is in days, so 90 seconds is 90.0 / 86400. The eighth field is always 0.0 here.
TStatusRec Status(float inp, float out, float inF, float outF, float load, float charge, uint16_t flags = 0,
                  double battTime = 0) {
    return {inp, out, inF, outF, load, charge, flags, 0.0, battTime};
}

TDeviceInfoRec Device(const std::string& vendor, const std::string& product, const std::string& serial) {
    TDeviceInfoRec r{};
    r.FVendor = vendor;
    r.FProduct = product;
    r.FSerial = serial;
    return r;
}

// What Windows writes for this time of day in the user's long time format.
std::wstring LongTime(WORD h, WORD m, WORD s) {
    // Only the hour, minute and second matter to GetTimeFormatW. The date fields just have to make
    // a valid day.
    SYSTEMTIME st{1899, 12, 0, 30, h, m, s, 0};
    wchar_t buf[80] = {};
    const int n = GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, buf, 80);
    // The count n includes the terminating null, hence n - 1 characters. A failed call returns 0
    // and gives an empty text.
    return std::wstring(buf, n > 0 ? static_cast<std::size_t>(n - 1) : 0);
}

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// The fourteen flag panels and their bits.
const std::map<int, int> FlagBits = {
    {IDC_pnlACFail, sfACFail},
    {IDC_pnlBattLow, sfBattLow},
    {IDC_pnlBoost, sfBoost},
    {IDC_pnlBack, sfBack},
    {IDC_pnlFail, sfFail},
    {IDC_pnlTest, sfTest},
    {IDC_pnlOffCountdown, sfOffCountdown},
    {IDC_pnlAVR, sfAVR},
    {IDC_pnlOverload, sfOverload},
    {IDC_pnlShutdownDisplay, sfShutdownDisplay},
    {IDC_pnlBedBatt, sfBedBatt},
    {IDC_pnlSchedule, sfSchedule},
    {IDC_pnlGreenOff, sfGreenOff},
    {IDC_pnlBeepOff, sfBeepOff},
};
// The eight information panels that a link state empties and greys.
const int InfoPanels[] = {IDC_pnlVendor,  IDC_pnlDescription, IDC_pnlSerial,    IDC_pnlType,
                          IDC_pnlVoltage, IDC_pnlVersion,     IDC_pnlFrequency, IDC_pnlPower};

// StatusProbe.exe linked to a monitor of our own.
struct Linked {
    // Members are built in declaration order, and the order matters. First comes the suffix, then
    // the monitor on it, then the settings line, and the panel last, so the panel starts with
    // SignalCheckInterval=100 already in its file. Moving `panel` above `quick` would start it
    // without that setting.
    std::string suffix = UniqueSuffix("psStatus");
    FakeMonitor mon{suffix};
    // The panel reads its notifications at the quickest pace it allows.
    bool quick =
        WritePrivateProfileStringA("Main", "SignalCheckInterval", "100", (DataFolderOf(suffix) + "Pulvik.ini").c_str());
    PanelProcess panel{"StatusProbe.exe", suffix};
    HWND main = nullptr;
    int syncs = 0;

    // `main` stays null when the monitor never connects. SetUp asserts on that before each test.
    Linked() {
        if (mon.WaitConnected()) main = panel.MainWindow();
    }
    ~Linked() { RemoveTree(DataFolderOf(suffix)); }
    LRESULT Call(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendWaiting(main, msg, wp, lp); }
    // The probe hands back the control's window itself, so texts, enabled state and progress
    // positions are read straight from it.
    HWND Item(int id) { return reinterpret_cast<HWND>(Call(StatusProbeItem, static_cast<WPARAM>(id))); }
    std::wstring Text(int id) { return TextOf(Item(id)); }
    bool Enabled(int id) { return IsWindowEnabled(Item(id)) != FALSE; }
    int Pos(int id) { return static_cast<int>(SendMessageW(Item(id), PBM_GETPOS, 0, 0)); }
    COLORREF Back(int id) { return static_cast<COLORREF>(Call(StatusProbeColor, static_cast<WPARAM>(id), 0)); }
    COLORREF Fore(int id) { return static_cast<COLORREF>(Call(StatusProbeColor, static_cast<WPARAM>(id), 1)); }
    LRESULT Gauge(TStatusGauge g, TStatusGaugeField f) { return Call(StatusProbeGauge, g, f); }

    template <class Rec> bool Send(uint8_t code, const Rec& rec) { return mon.Send(code, Payload(rec)); }
    // The link state travels as a single byte.
    bool SendState(TCommState s) { return mon.Send(mcCommState, {static_cast<uint8_t>(s)}); }
    // Everything sent before has been shown once a device record sent after
    // it is: the panel reads its notifications in order.
    bool Sync() {
        // Each sync uses a new serial, "sync1", "sync2" and so on. This way the wait cannot be
        // satisfied by the text an earlier sync left behind.
        const std::string serial = "sync" + std::to_string(++syncs);
        return Send(mcDeviceInfo, Device("v", "p", serial)) && WaitText(Item(IDC_pnlSerial), W(serial));
    }
    bool Online() { return SendState(csOnline) && Sync(); }
};

class StatusPages : public testing::Test {
protected:
    // One panel process serves the whole suite, so each test sets everything it checks. SetUp
    // brings the link back online, so a test that left it offline does not leak into the next.
    static void SetUpTestSuite() { linked = new Linked; }
    static void TearDownTestSuite() {
        delete linked;
        linked = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(linked->main, nullptr);
        ASSERT_TRUE(linked->Online());
    }
    static Linked* linked;
};
Linked* StatusPages::linked = nullptr;

}  // namespace

// A gauge or bar shows a value only when it means something; otherwise it is
// disabled and keeps the value it had.
TEST_F(StatusPages, ValuesShownOnlyWhenMeaningfulTheRestKeepsItsLastValue) {
    Linked& l = *linked;
    struct Shown {
        bool on;
        double value;
    };
    const struct {
        TStatusRec rec;
        Shown gauges[4];  // input and output voltage, input and output frequency
        Shown bars[2];    // load, charge
    } steps[] = {
        {Status(230, 220, 50, 49.5f, 50.5f, 51.5f), {{1, 230}, {1, 220}, {1, 50}, {1, 49.5}}, {{1, 50}, {1, 52}}},
        // An input voltage of 0 is shown, an output voltage of 0 is not; -1 marks what is unknown.
        {Status(0, 0, 0, 0, -1, -1), {{1, 0}, {0, 220}, {0, 50}, {0, 49.5}}, {{0, 50}, {0, 52}}},
        {Status(-1, 230.5f, 60, 61, 130, 0.5f), {{0, 0}, {1, 230.5}, {1, 60}, {1, 61}}, {{1, 100}, {1, 0}}},
        {Status(NaN, NaN, NaN, NaN, NaN, 2.5f), {{0, 0}, {0, 230.5}, {0, 60}, {0, 61}}, {{0, 100}, {1, 2}}},
        {Status(120, 119, 50, 50, Inf, 1e30f), {{1, 120}, {1, 119}, {1, 50}, {1, 50}}, {{1, 100}, {1, 100}}},
        {Status(1, 1, 1, 1, 0, 99.5f), {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, {{1, 0}, {1, 100}}},
    };
    // Step counter used only to label failures.
    int n = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE("step " + std::to_string(n++));
        ASSERT_TRUE(l.Send(mcStatus, s.rec));
        // Without the sync, the checks could read the displays before this record reached them.
        ASSERT_TRUE(l.Sync());
        for (int g = 0; g < 4; ++g) {
            EXPECT_EQ(l.Gauge(TStatusGauge(g), sfEnabled), s.gauges[g].on) << "gauge " << g;
            // Compared at the probe's scale: 49.5 is expected as 49500.
            EXPECT_EQ(l.Gauge(TStatusGauge(g), sfValue), std::llround(s.gauges[g].value * 1000)) << "gauge " << g;
        }
        const int bars[] = {IDC_ggLoad, IDC_ggBatt};
        // In the table, a disabled value keeps its previous one: step 1's output voltage 0 leaves
        // 220. Positions are whole percent, with halves going to the even neighbour (50.5 gives
        // 50, 51.5 gives 52, 0.5 gives 0, 2.5 gives 2). Loads of 130, Inf and 1e30 all show 100.
        for (int b = 0; b < 2; ++b) {
            EXPECT_EQ(l.Enabled(bars[b]), s.bars[b].on) << "bar " << b;
            EXPECT_EQ(l.Pos(bars[b]), s.bars[b].value) << "bar " << b;
        }
    }
}

TEST_F(StatusPages, EachFlagColoursItsOwnPanelRed) {
    Linked& l = *linked;
    const COLORREF red = RGB(255, 0, 0), face = GetSysColor(COLOR_BTNFACE);
    // The words are: no flag, two flags, all fourteen panel bits (0x3FFF), all sixteen bits (the
    // two upper ones have no panel), and then each bit alone.
    std::vector<uint16_t> words = {0, (1 << sfACFail) | (1 << sfOverload), 0x3FFF, 0xFFFF};
    for (int bit = 0; bit < 14; ++bit) words.push_back(static_cast<uint16_t>(1u << bit));
    for (uint16_t w : words) {
        SCOPED_TRACE("flags " + std::to_string(w));
        ASSERT_TRUE(l.Send(mcStatus, Status(230, 230, 50, 50, 10, 90, w)));
        ASSERT_TRUE(l.Sync());
        // A panel is red exactly when its own bit is set, and otherwise has the button face
        // colour.
        for (const auto& [panel, bit] : FlagBits)
            EXPECT_EQ(l.Back(panel), (w >> bit) & 1 ? red : face) << "panel " << panel;
    }
}

TEST_F(StatusPages, TimeOnBatteryInTheLongTimeFormatDashesWithoutOne) {
    Linked& l = *linked;
    // The dash text is the user's own format for midnight with every '0' replaced by '-'. The
    // assertion makes sure that format has two-digit minutes and seconds.
    std::wstring dashes = LongTime(0, 0, 0);
    for (wchar_t& c : dashes)
        if (c == L'0') c = L'-';
    ASSERT_NE(dashes.find(L"--:--"), std::wstring::npos);
    // Zero, negative and infinite times show dashes. A time of more than a day shows only its time
    // of day: 1 + 3661/86400 gives 01:01:01.
    const struct {
        double days;
        std::wstring shown;
    } cases[] = {
        {90.0 / 86400, LongTime(0, 1, 30)},
        {1 + 3661.0 / 86400, LongTime(1, 1, 1)},  // the time of day of a longer run
        {0, dashes},
        {-0.25, dashes},
        {std::numeric_limits<double>::infinity(), dashes},
        {(23 * 3600 + 59 * 60 + 59) / 86400.0, LongTime(23, 59, 59)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        ASSERT_TRUE(l.Send(mcStatus, Status(230, 230, 50, 50, 10, 90, 0, c.days)));
        ASSERT_TRUE(l.Sync());
        EXPECT_EQ(l.Text(IDC_pnlBattTime), c.shown);
    }
    // Confirms that the first case really checks minutes and seconds in this locale.
    EXPECT_NE(LongTime(0, 1, 30).find(L"01:30"), std::wstring::npos);
}

TEST_F(StatusPages, DeviceStringsWithADashForAnEmptyOne) {
    Linked& l = *linked;
    // Fifty characters, to show a long vendor is not cut.
    const std::string longVendor(50, 'V');
    const struct {
        TDeviceInfoRec rec;
        std::string vendor, product, serial;
    } cases[] = {
        {Device("", "", ""), "-", "-", "-"},
        {Device("ООО Ромашка", "", "0001"), "ООО Ромашка", "-", "0001"},
        {Device(longVendor, "Блок ИБП", ""), longVendor, "Блок ИБП", "-"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(l.Send(mcDeviceInfo, c.rec));
        // Waiting on the vendor is enough, because each case's vendor differs from the one shown
        // before it.
        ASSERT_TRUE(WaitText(l.Item(IDC_pnlVendor), W(c.vendor)));
        EXPECT_EQ(l.Text(IDC_pnlDescription), W(c.product));
        EXPECT_EQ(l.Text(IDC_pnlSerial), W(c.serial));
    }
}

TEST_F(StatusPages, RatingTextsAndTheGaugeScalesItSets) {
    Linked& l = *linked;
    const struct {
        // Rules the table expects: the version shows as two hex digits (255 gives FF, 12 gives
        // 0C). A zero rating value shows "-". An unknown type code shows in hex: 58 gives 3A. The
        // frequency scale runs from nominal - 5 to nominal + 5 (50 gives 45..55, 1 gives -4..6),
        // and 45..65 when none is given. The voltage maximum is 150 for 1 and 140, and 300 for
        // 141, 230 and 0.
        TUPSInfoRec rec;  // version, type, voltage, frequency, power
        std::string type, version, voltage, frequency, power;
        int voltMax, freqMin, freqMax;
    } cases[] = {
        // The type letter wins over the version.
        {{255, 'B', 140, 50, 1500}, "B series", "FF", "140", "50", "1500", 150, 45, 55},
        {{12, 58, 141, 60, 0}, "Неизвестный (3A)", "0C", "141", "60", "-", 300, 55, 65},
        {{255, 0, 0, 0, 65535}, "Third series", "FF", "-", "-", "65535", 300, 45, 65},
        {{0, 'K', 1, 1, 1}, "K series", "00", "1", "1", "1", 150, -4, 6},
        {{0, 'k', 230, 50, 800}, "Неизвестный (6B)", "00", "230", "50", "800", 300, 45, 55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + " " + c.power);
        ASSERT_TRUE(l.Send(mcUPSInfo, c.rec));
        // Each case's power text differs from the one before it, so the wait marks this record as
        // shown.
        ASSERT_TRUE(WaitText(l.Item(IDC_pnlPower), W(c.power)));
        EXPECT_EQ(l.Text(IDC_pnlType), W(c.type));
        EXPECT_EQ(l.Text(IDC_pnlVersion), W(c.version));
        EXPECT_EQ(l.Text(IDC_pnlVoltage), W(c.voltage));
        EXPECT_EQ(l.Text(IDC_pnlFrequency), W(c.frequency));
        for (TStatusGauge g : {sgInpVolt, sgOutVolt}) {
            EXPECT_EQ(l.Gauge(g, sfMin), 0);
            EXPECT_EQ(l.Gauge(g, sfMax), c.voltMax * 1000);
        }
        for (TStatusGauge g : {sgInFreq, sgOutFreq}) {
            EXPECT_EQ(l.Gauge(g, sfMin), c.freqMin * 1000);
            EXPECT_EQ(l.Gauge(g, sfMax), c.freqMax * 1000);
        }
    }
}

// A link state empties the information, resets the gauges and bars and turns
// the flags back, all greyed while offline; the battery time and the scales
// stay.  The records of the state refill the pages.
TEST_F(StatusPages, ALinkStateEmptiesAndGreysTheDisplays) {
    Linked& l = *linked;
    // A 120 V, 60 Hz rating: voltage scale 0..150, frequency scale 55..65.
    ASSERT_TRUE(l.Send(mcUPSInfo, TUPSInfoRec{255, 'B', 120, 60, 600}));
    ASSERT_TRUE(l.Send(mcStatus, Status(118, 117, 59, 60, 40, 80, 0x3FFF, 90.0 / 86400)));
    ASSERT_TRUE(l.Sync());
    ASSERT_EQ(l.Text(IDC_pnlPower), L"600");

    ASSERT_TRUE(l.SendState(csOffline));
    // The caption change is the sign that the offline state has been handled.
    ASSERT_TRUE(WaitText(l.main, PanelCaption("]: Нет ответа от UPS", l.suffix)));
    for (int panel : InfoPanels) {
        EXPECT_EQ(l.Text(panel), L"") << panel;
        EXPECT_FALSE(l.Enabled(panel)) << panel;
    }
    // Offline, the voltage gauges drop to their minimum 0. The frequency gauges go to the middle
    // of 55..65, which is 60, read as 60000.
    const LRESULT voltMin = 0, freqMiddle = 60000;
    for (auto [g, value] :
         {std::pair{sgInpVolt, voltMin}, {sgOutVolt, voltMin}, {sgInFreq, freqMiddle}, {sgOutFreq, freqMiddle}}) {
        EXPECT_EQ(l.Gauge(g, sfEnabled), 0) << g;
        EXPECT_EQ(l.Gauge(g, sfValue), value) << g;
    }
    // The scale set by the rating survives the state change.
    EXPECT_EQ(l.Gauge(sgInpVolt, sfMax), 150000);
    for (int bar : {IDC_ggLoad, IDC_ggBatt}) {
        EXPECT_FALSE(l.Enabled(bar));
        EXPECT_EQ(l.Pos(bar), 0);
    }
    for (const auto& [panel, bit] : FlagBits) {
        EXPECT_EQ(l.Back(panel), GetSysColor(COLOR_BTNFACE)) << panel;
        EXPECT_EQ(l.Fore(panel), GetSysColor(COLOR_GRAYTEXT)) << panel;
    }
    // The battery time set before going offline (90 seconds) is still shown.
    EXPECT_EQ(l.Text(IDC_pnlBattTime), LongTime(0, 1, 30));

    // Online, the same path the SetUp of every test uses, re-enables the displays.
    ASSERT_TRUE(l.Online());
    for (TStatusGauge g : {sgInpVolt, sgOutVolt, sgInFreq, sgOutFreq}) EXPECT_EQ(l.Gauge(g, sfEnabled), 1) << g;
    EXPECT_TRUE(l.Enabled(IDC_ggLoad));
    EXPECT_EQ(l.Fore(IDC_pnlACFail), GetSysColor(COLOR_BTNTEXT));
}

// Pictures of both pages filled, for a person to look at: run with
// --gtest_also_run_disabled_tests (tests/panel/UPS_MainStatus/snapshots.sh does).
TEST(StatusPagesPictures, DISABLED_Snapshots) {
    const std::string suffix = UniqueSuffix("psShots");
    FakeMonitor mon(suffix);
    // This test runs RavekProbe.exe, whose probe messages select a page and take its picture.
    PanelProcess panel("RavekProbe.exe", suffix);
    ASSERT_TRUE(mon.WaitConnected());
    HWND main = panel.MainWindow();
    ASSERT_NE(main, nullptr);
    auto call = [&](UINT msg, WPARAM wp) { return SendWaiting(main, msg, wp); };
    ASSERT_TRUE(mon.Send(mcCommState, {csOnline}));
    ASSERT_TRUE(mon.Send(mcDeviceInfo, Payload(Device("ООО Ромашка", "Блок ИБП 1000", "A1B2C3"))));
    ASSERT_TRUE(mon.Send(mcUPSInfo, Payload(TUPSInfoRec{12, 'B', 220, 50, 1000})));
    ASSERT_TRUE(mon.Send(
        mcStatus, Payload(Status(0, 221.5f, 0, 50.2f, 37.4f, 64,
                                 (1 << sfACFail) | (1 << sfBoost) | (1 << sfTest) | (1 << sfBeepOff), 754.0 / 86400))));
    // The serial arrives in the last record sent, and records are read in order, so everything
    // before it is shown too.
    ASSERT_TRUE(WaitText(GetDlgItem(PageOf(main, "Дополнительно"), IDC_pnlSerial), L"A1B2C3"));
    // Page 1 is shown and captured first, then page 0. The page index is passed to the snapshot
    // message as well.
    for (int page : {1, 0}) {
        call(ProbeSelectPage, static_cast<WPARAM>(page));
        Sleep(500);  // the screen gets the drawing a little later
        EXPECT_EQ(call(ProbeSnapshot, static_cast<WPARAM>(page)), 1);
    }
    RemoveTree(DataFolderOf(suffix));
}
