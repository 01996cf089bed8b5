// The bridge transport of the monitor object in this process, against the
// simulated bridge with the real HID layer: claiming, set-up, reports both
// ways, the receive buffer, unplugging, plugging in, resume, and the bridges
// it must not use.
#include <gtest/gtest.h>

#include <memory>

#include "hid/HidControllerClass.h"
#include "monitor/Pulvik.h"
#include "tests/common/MonTestUtil.h"
#include "tests/common/PollTestUtil.h"
#include "tests/common/TestMon.h"  // MonitorFolder
#include "tests/sim/SimControl.h"

namespace {

class TUsbMon : public TMonApp {
public:
    using TMonApp::TMonApp;
    ~TUsbMon() override {
        if (FRunning) Deinit(false);
    }
    const TRxFifo& Fifo() const { return FRxFifo; }
    const TDeviceInfoRec& DeviceInfo() const { return FDeviceInfo; }
    uint8_t ReportLen() const { return FReportLen; }
    // What an input report of the open device does, as its read thread hands it over.
    void Deliver(const std::string& report) {
        DeviceData(FHidDev, uint8_t(report[0]), report.data() + 1, uint16_t(report.size() - 1));
    }
};

class UsbObj : public ::testing::Test {
protected:
    static inline TUpsSim* Sim = nullptr;
    static void SetUpTestSuite() {
        Sim = new TUpsSim(UniqueSimName("Usb"));
        ASSERT_TRUE(Sim->Start());
        Sim->UseInThisProcess();
    }
    static void TearDownTestSuite() {
        delete Sim;
        Sim = nullptr;
    }

    MonitorFolder f{"usb"};
    std::unique_ptr<TUsbMon> mon;

    void SetUp() override {
        ASSERT_TRUE(Sim->Ok("RESET"));
        Sim_("IFACE ups1 mfg=\"Simulated Devices\" product=\"Simulated UPS bridge\" serial=UPS1-0001");
        Sim_("STATUS ups1 " + DefaultStatus);
    }
    void TearDown() override { mon.reset(); }

    void Sim_(const std::string& cmd) { ASSERT_TRUE(Sim->Ok(cmd)) << cmd << ": " << Sim->Cmd(cmd); }
    std::string Path(const std::string& id = "ups1") { return Sim->Path(id); }

    // A monitor whose settings name this device, started up to its first scan.
    void Start(const std::string& device) {
        mon.reset();
        RemoveTree(f.folder);
        CreateDirectoryA(DataFolderOf("").c_str(), nullptr);
        CreateDirectoryA(f.folder.c_str(), nullptr);
        WriteBytes(f.folder + "Pulvik.ini", "[Main]\r\nDevice=" + device + "\r\nDevLog=dev.log\r\n");
        mon = std::make_unique<TUsbMon>(f.suffix);
        ASSERT_TRUE(mon->Init(false));
    }
    // The device-log lines after the last session line, without the end line.
    std::vector<std::string> Lines() {
        const auto all = DevLogLines(ReadBytes(f.folder + "dev.log"));
        std::size_t from = all.size();
        while (from > 0 && all[from - 1].rfind("=== Device log session", 0) != 0) --from;
        std::vector<std::string> out(all.begin() + from, all.end());
        if (!out.empty() && out.back().rfind("=== End log session", 0) == 0) out.pop_back();
        return out;
    }
    // Waits until the simulator has broadcast and the controller has rescanned.
    void Act(const std::string& cmd) {
        const int before = Sim->Number("SCANS");
        Sim_(cmd);
        ASSERT_TRUE(PumpUntil([&] { return Sim->Number("SCANS") > before; })) << cmd;
        Pump(50);
    }
    std::vector<uint8_t> Read(uint32_t n) {
        std::vector<uint8_t> b(n);
        uint32_t got = 0;
        EXPECT_TRUE(mon->ReadData(b.data(), n, got));
        EXPECT_EQ(got, n);
        return b;
    }
};

std::string Opened(const std::string& device) { return "!!Device opened (" + device + ")"; }
std::string Closed(const std::string& device) { return "!!Device closed (" + device + ")"; }

}  // namespace

TEST_F(UsbObj, TheConfiguredBridgeIsClaimedSetUpAndUsedByteByByte) {
    Sim_("IFACE other pid=0002 product=Other");
    // The path as configured, in other letter case than the interface's.
    std::string device = Path();
    CharUpperBuffA(device.data(), static_cast<DWORD>(device.size()));
    ASSERT_NE(device, Path());
    Start(device);
    ASSERT_TRUE(mon->Opened());
    EXPECT_EQ(Lines(), (std::vector<std::string>{"!!Init data set", Opened(device)}));
    EXPECT_TRUE(PumpUntil([&] { return Sim->Cmd("FEATURES ups1") == "OK 1\n00B004000003\n"; }))
        << Sim->Cmd("FEATURES ups1");
    EXPECT_TRUE(PumpUntil([&] { return Sim->Handles("other") == 0; })) << "other interfaces are left alone";
    EXPECT_EQ(mon->DeviceInfo().FVendor.Str(), "Simulated Devices");
    EXPECT_EQ(mon->DeviceInfo().FProduct.Str(), "Simulated UPS bridge");
    EXPECT_EQ(mon->DeviceInfo().FSerial.Str(), "UPS1-0001");
    EXPECT_EQ(mon->GetDeviceText(), "Simulated Devices/Simulated UPS bridge");
    EXPECT_EQ(mon->ReportLen(), 9);

    // One output report per byte; the UPS's answer arrives one byte per input report.
    uint32_t written = 99;
    ASSERT_TRUE(mon->WriteData("\x01\x03", 2, written));
    EXPECT_EQ(written, 2u);
    // The simulator takes the reports from its pipe a moment later.
    EXPECT_TRUE(PumpUntil([&] {
        return Sim->Cmd("OUTREPORTS ups1") == "OK 2\n003101000000000000\n003103000000000000\n";
    })) << Sim->Cmd("OUTREPORTS ups1");
    ASSERT_TRUE(mon->WriteData("", 0, written));
    EXPECT_EQ(written, 0u);
    ASSERT_TRUE(PumpUntil([&] { return mon->InCount() == 16; }));
    Pump(100);
    EXPECT_EQ(mon->InCount(), 16u) << "0x03 has no answer";
    EXPECT_EQ(mon->Fifo().Capacity(), 256u);
    uint32_t read = 77;
    std::vector<uint8_t> buf(17);
    EXPECT_FALSE(mon->ReadData(buf.data(), 17, read)) << "more than is waiting";
    EXPECT_EQ(read, 77u);
    EXPECT_EQ(Read(16),
              (std::vector<uint8_t>{0x32, 0xB9, 0x6E, 0x6E, 0x60, 0x01, 0x60, 0, 0, 0, 0, 0x42, 0x18, 0, 0, 0}));

    // Reports that carry no byte are dropped; the identifier is not looked at.
    Sim_("REPORT ups1 00F0AA000000000000");
    Sim_("REPORT ups1 00F1");
    Sim_("REPORT ups1 07F1AB000000000000");
    ASSERT_TRUE(PumpUntil([&] { return mon->InCount() == 1; }));
    Pump(100);
    ASSERT_EQ(mon->InCount(), 1u);

    // Unplugged: closed, the waiting byte kept; plugged in again: open again by itself.
    Act("UNPLUG ups1");
    EXPECT_FALSE(mon->Opened());
    EXPECT_EQ(mon->GetDeviceText(), "(не найдено)");
    EXPECT_FALSE(mon->WriteData("\x01", 1, written));
    Act("PLUG ups1");
    ASSERT_TRUE(mon->Opened());
    EXPECT_EQ(Read(1), std::vector<uint8_t>{0xAB});

    // Resume from sleep: closed, announced, enumerated, set up afresh.
    mon->Reopen();
    EXPECT_TRUE(mon->Opened());
    mon->Deinit(false);
    // The read under way when the pipe broke may report its error before
    // the removal is seen.
    std::vector<std::string> lines = Lines();
    const auto readErrors =
        std::erase_if(lines, [](const std::string& l) { return l.rfind("!?Data read error (", 0) == 0; });
    EXPECT_LE(readErrors, 1u);
    EXPECT_EQ(lines, (std::vector<std::string>{"!!Init data set", Opened(device), Closed(device), "!!Init data set",
                                               Opened(device), Closed(device),
                                               "!!Try to reopen device \"" + device + "\" after system wakeup...",
                                               "!!Init data set", Opened(device), Closed(device)}));
    EXPECT_TRUE(PumpUntil([&] { return Sim->Handles("ups1") == 0; }));
}

TEST_F(UsbObj, ReportsOfOtherKindsAndDevicesNeverReachTheBuffer) {
    Start(Path());
    ASSERT_TRUE(mon->Opened());
    mon->Deliver(std::string("\x00\xF0\xAA", 3));
    mon->Deliver(std::string("\x00\xF1", 2));
    mon->Deliver(std::string("\x00", 1));
    EXPECT_EQ(mon->InCount(), 0u);
    EXPECT_EQ(mon->Fifo().Capacity(), 0u);
    mon->Deliver(std::string("\x05\xF1\x42\x00", 4));
    mon->Deliver(std::string("\x00\xF1\x43", 3));
    EXPECT_EQ(Read(2), (std::vector<uint8_t>{0x42, 0x43}));
    mon->DeviceData(nullptr, 0, "\xF1\x44", 2);
    EXPECT_EQ(mon->InCount(), 0u) << "another device's report";
    mon->DeviceDataError(nullptr, 0x1F);
    EXPECT_EQ(Lines().back(), "!?Data read error (0000001F)");
}

TEST_F(UsbObj, BridgesItMustNotOrCannotUse) {
    struct Case {
        const char* name;
        std::string iface;   // IFACE keys for ups1
        std::string device;  // "" = no device configured; "=" the path of ups1
        bool opened;
        std::vector<std::string> lines;  // after the session line; "@" stands for the device
        bool writes;
    };
    const Case cases[] = {
        {"no device configured", "", "", false, {}, false},
        {"another path", "", "\\\\.\\pipe\\UpsSim.nothing", false, {}, false},
        {"query access only", "open=query", "=", false, {}, false},
        {"feature report refused", "feature=fail", "=", true, {"!?Init data set error", "!!Device opened (@)"}, true},
        {"output report of 2 bytes", "out=2", "=", true, {"!!Init data set", "!!Device opened (@)"}, false},
        {"output report of 255 bytes", "out=255", "=", true, {"!!Init data set", "!!Device opened (@)"}, true},
        {"output report of 256 bytes", "out=256", "=", false, {"!?Output report too long (256, @)"}, false},
        {"output report of 4000 bytes", "out=4000", "=", false, {"!?Output report too long (4000, @)"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (!c.iface.empty()) Sim_("IFACE ups1 " + c.iface);
        const std::string device = c.device == "=" ? Path() : c.device;
        Start(device);
        EXPECT_EQ(mon->Opened(), c.opened);
        std::vector<std::string> expected;
        for (std::string l : c.lines) {
            if (const auto at = l.find('@'); at != std::string::npos) l.replace(at, 1, device);
            expected.push_back(l);
        }
        EXPECT_EQ(Lines(), expected);
        uint32_t written = 5;
        EXPECT_EQ(mon->WriteData("", 0, written), c.writes);
        EXPECT_EQ(mon->WriteData("\x01", 1, written), c.writes);
        EXPECT_EQ(written, c.writes ? 1u : 5u);
        mon->Reopen();
        if (!c.opened) {
            EXPECT_EQ(Lines(), expected) << "a resume without a device writes nothing";
        }
        mon.reset();
        EXPECT_TRUE(PumpUntil([&] { return Sim->Handles("ups1") == 0; }));
    }
}
