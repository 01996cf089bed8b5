// The HID layer against the simulated bridge: the stand-in SetupApi.dll and
// HID.dll are loaded in place of the platform's, the interfaces are pipes
// served by UpsSim.exe, and arrival and removal come as real broadcasts.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <windows.h>
#include <dbt.h>

#include "hid/HidControllerClass.h"
#include "tests/common/ProcessTestUtil.h"
#include "tests/hid/HidControllerClass/HidTestSupport.h"
#include "tests/sim/SimControl.h"

using namespace hidtest;

namespace {

const std::vector<uint8_t> kInitData = {0x00, 0xB0, 0x04, 0x00, 0x00, 0x03};

// While a test holds them, the new threads of this process wait before their
// first step: a thread-attach callback of the program runs before a thread's
// own function.  A held thread also holds the loader's lock, so the holder
// loads and looks up no library meanwhile.
HANDLE gThreadGate = nullptr;  // manual reset; set: new threads go on

// Runs for every thread attach. While gThreadGate exists and is reset, the new thread waits up to
// ten seconds. Once the gate is set, the wait returns at once.
void NTAPI GateNewThread(PVOID, DWORD Reason, PVOID) {
    if (Reason == DLL_THREAD_ATTACH && gThreadGate) WaitForSingleObject(gThreadGate, 10000);
}
// A pointer in the .CRT$XLF section becomes one of the image's TLS callbacks. `used` stops the
// unreferenced constant from being dropped.
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK GateNewThreadCallback = GateNewThread;

// The event is created on first use as manual-reset and already set, so threads outside a hold
// pass freely. Copies are deleted so that only one object opens the gate again.
struct THeldThreads {
    THeldThreads() {
        if (!gThreadGate) gThreadGate = CreateEventA(nullptr, TRUE, TRUE, nullptr);
        ResetEvent(gThreadGate);
    }
    ~THeldThreads() { SetEvent(gThreadGate); }
    THeldThreads(const THeldThreads&) = delete;
    THeldThreads& operator=(const THeldThreads&) = delete;
};

class HidSim : public ::testing::Test {
protected:
    // One simulator process serves every test of the suite; SetUp resets its scenario.
    static inline TUpsSim* Sim = nullptr;

    static void SetUpTestSuite() {
        InstallWaker();
        Sim = new TUpsSim();
        // ASSERT returns on failure, so UseInThisProcess runs only for a simulator that started.
        ASSERT_TRUE(Sim->Start()) << "UpsSim.exe did not start";
        Sim->UseInThisProcess();
    }
    static void TearDownTestSuite() {
        delete Sim;
        Sim = nullptr;
    }

    void SetUp() override {
        // Every test begins from a reset scenario in which building the device information set
        // succeeds, so a "CLASSDEVS fail" from an earlier test does not carry over.
        ASSERT_TRUE(Sim->Ok("RESET"));
        ASSERT_TRUE(Sim->Ok("CLASSDEVS ok"));
    }
    void TearDown() override {
        // Tests that release or delete a device themselves call Forget first, so only devices
        // still claimed are released here. The controller is reset before the members are
        // destroyed, so it goes before Rec, whose handlers it holds.
        for (THidDevice* d : Claimed) Ctl->ReleaseDevice(d);
        Ctl.reset();
    }

    // The streamed message is evaluated only on failure, so the command is sent a second time only
    // to show the simulator's reply.
    void Sim_(const std::string& cmd) { ASSERT_TRUE(Sim->Ok(cmd)) << cmd << ": " << Sim->Cmd(cmd); }

    // A controller with the recorder's handlers, after its first scan.
    void Make(bool withDeviceChange = false) {
        // The handlers are attached before the first scan completes, so that scan's arrivals are
        // recorded. Setting the change handler rescans at once, which is why it is optional.
        Ctl = std::make_unique<THidDeviceController>();
        Rec.Ctl = Ctl.get();
        Ctl->OnArrival = Rec.OnArrival();
        Ctl->OnRemoval = Rec.OnRemoval();
        Ctl->SetOnDeviceUnplug(Rec.OnUnplug());
        Ctl->SetOnDeviceData(Rec.OnData());
        Ctl->SetOnDeviceDataError(Rec.OnError());
        if (withDeviceChange) Ctl->SetOnDeviceChange(Rec.OnChange());
        ASSERT_TRUE(PumpUntil([&] { return Ctl->ScanDone(); }));
    }

    int Scans() { return Sim->Number("SCANS"); }

    // Runs a simulator command that broadcasts, and waits until a scan has
    // seen its effect.
    void Act(const std::string& cmd) {
        // The count is read before the command, so a scan that finishes before the first check
        // still counts as newer.
        int before = Scans();
        Sim_(cmd);
        ASSERT_TRUE(PumpUntil([&] { return Scans() > before; })) << "no rescan after " << cmd;
    }

    THidDevice* Claim(const std::string& id) {
        // ClaimDevice takes its pointer by reference and may null it, so a copy is passed. The
        // device is kept in Claimed for TearDown even when the claim failed.
        THidDevice* d = Listed(*Ctl, id);
        EXPECT_NE(d, nullptr) << id;
        if (!d) return nullptr;
        THidDevice* v = d;
        EXPECT_TRUE(Ctl->ClaimDevice(v));
        Claimed.push_back(d);
        return d;
    }
    void Forget(THidDevice* d) { Claimed.erase(std::remove(Claimed.begin(), Claimed.end(), d), Claimed.end()); }

    // The read thread has its handle open on the simulator's side.
    void AwaitReader(const std::string& id, int handles = 1) {
        // Counts handles open on the simulator's side for the interface; the read thread's handle
        // makes the count reach the given number.
        ASSERT_TRUE(PumpUntil([&] { return Sim->Handles(id) >= handles; })) << id;
    }

    // Without the read-error events, which a failing read may add anywhere.
    std::vector<std::string> Plain() const {
        // Drops only "error:" entries; every other event keeps its order.
        std::vector<std::string> r;
        for (auto& e : Rec.Events)
            if (e.rfind("error:", 0) != 0) r.push_back(e);
        return r;
    }

    std::unique_ptr<THidDeviceController> Ctl;
    TRecorder Rec;
    std::vector<THidDevice*> Claimed;
};

using Events = std::vector<std::string>;

TEST_F(HidSim, FirstScanWithNoInterfacesCountsAsAChange) {
    Ctl = std::make_unique<THidDeviceController>();
    EXPECT_FALSE(Ctl->ScanDone());
    EXPECT_NE(Ctl->Window(), nullptr);
    EXPECT_EQ(Ctl->Version(), "1.0.35");
    // The setter leaves the reported version unchanged.
    Ctl->SetVersion("2.0");
    EXPECT_EQ(Ctl->Version(), "1.0.35");
    // The setter rescans at once; the own start-up message still counts as a change.
    Ctl->SetOnDeviceChange(Rec.OnChange());
    EXPECT_EQ(Rec.Events, Events({"change"}));
    // The setter's rescan does not finish the first scan; the pending start-up message handled in
    // the pump does.
    EXPECT_FALSE(Ctl->ScanDone());
    ASSERT_TRUE(PumpUntil([&] { return Ctl->ScanDone(); }));
    // The start-up message counts as a change even though no interface was found.
    EXPECT_EQ(Rec.Events, Events({"change", "change"}));
    EXPECT_TRUE(Ctl->Devices().empty());
}

TEST_F(HidSim, BroadcastThatChangesNothingRaisesNoEvent) {
    Sim_("IFACE ups1");
    Make(true);
    THidDevice* dev = Listed(*Ctl, "ups1");
    ASSERT_NE(dev, nullptr);
    Rec.Events.clear();
    Act("BROADCAST");
    EXPECT_EQ(Rec.Events, Events());
    EXPECT_EQ(Listed(*Ctl, "ups1"), dev) << "the listed object stays";
    EXPECT_EQ(Ctl->Devices().size(), 1u);
}

TEST_F(HidSim, ArrivalsComeInScanOrderAndUnusableInterfacesAreSkipped) {
    // Interfaces whose details, opening or attributes fail are skipped. One that opens only for
    // queries is still listed.
    Sim_(
        "IFACE a\nIFACE nodetails details=fail\nIFACE noopen open=none\nIFACE noattr attr=fail\n"
        "IFACE q open=query\nIFACE b");
    Make(true);
    // The setter's rescan reports the three arrivals and a change; the start-up message handled in
    // the pump adds the second change.
    EXPECT_EQ(Rec.Events, Events({"arrival:a", "arrival:q", "arrival:b", "change", "change"}));
    ASSERT_EQ(Ctl->Devices().size(), 3u);
    EXPECT_TRUE(Listed(*Ctl, "a")->HasReadWrite());
    EXPECT_FALSE(Listed(*Ctl, "q")->HasReadWrite());
    // Plugged in together, announced once: arrivals follow the scan.
    Rec.Events.clear();
    // The devices are plugged as d then c without broadcasts. The single broadcast yields the
    // arrivals in scan order, c before d, and one change.
    Sim_("IFACE c present=0\nIFACE d present=0\nPLUG d quiet\nPLUG c quiet");
    Act("BROADCAST");
    EXPECT_EQ(Rec.Events, Events({"arrival:c", "arrival:d", "change"}));
}

TEST_F(HidSim, UnpluggingAnUnclaimedDevice) {
    Sim_("IFACE ups1");
    Make(true);
    THidDevice* first = Listed(*Ctl, "ups1");
    Rec.Events.clear();
    Act("UNPLUG ups1");
    // Unplug comes before removal; the unclaimed object leaves the list at once.
    EXPECT_EQ(Rec.Events, Events({"unplug:ups1", "removal:ups1", "change"}));
    EXPECT_TRUE(Ctl->Devices().empty());
    Rec.Events.clear();
    Act("PLUG ups1");
    // Plugging back is a fresh arrival.
    EXPECT_EQ(Rec.Events, Events({"arrival:ups1", "change"}));
    ASSERT_EQ(Ctl->Devices().size(), 1u);
    EXPECT_TRUE(Listed(*Ctl, "ups1")->PluggedIn());
    (void)first;
}

TEST_F(HidSim, UnpluggingTheClaimedDeviceThatIsReleasedInOnRemoval) {
    Sim_("IFACE ups1\nSTREAM ups1 20");
    Rec.ReleaseOnRemoval = true;
    Make(true);
    THidDevice* dev = Claim("ups1");
    // The removal handler releases the device, so TearDown must not.
    Forget(dev);  // released by the handler
    ASSERT_TRUE(dev->HasReadThread());
    ASSERT_TRUE(PumpUntil([&] { return Rec.Data > 0; })) << "reports flow before the unplug";
    Rec.Events.clear();
    Act("UNPLUG ups1");
    // Data events can fall anywhere among the plug events, so only the others are checked for
    // order.
    std::vector<std::string> order;
    for (auto& e : Plain())
        if (e.rfind("data:", 0) != 0) order.push_back(e);
    EXPECT_EQ(order, Events({"unplug:ups1", "removal:ups1", "change"}));
    EXPECT_TRUE(Ctl->Devices().empty());
    // Once the handler has released the device, no report reaches Rec and the simulator sees no
    // handle left.
    int data = Rec.Data;
    PumpFor(150);
    EXPECT_EQ(Rec.Data, data) << "nothing is delivered after the release";
    EXPECT_EQ(Sim->Handles("ups1"), 0);
}

TEST_F(HidSim, ClaimedDeviceThatIsNotReleasedStaysListedUntilReleased) {
    Sim_("IFACE ups1");
    Make(true);
    THidDevice* dev = Claim("ups1");
    Rec.Events.clear();
    // Without a broadcast: every scan, also one that another program's
    // broadcast causes, would report this device again.
    Sim_("UNPLUG ups1 quiet");
    // A quiet unplug sends no broadcast, so the scan is started by hand.
    Ctl->DeviceChange();
    EXPECT_EQ(Plain(), Events({"unplug:ups1", "removal:ups1", "change"}));
    // The claimed object stays listed, marked as not plugged in.
    EXPECT_EQ(Listed(*Ctl, "ups1", false), dev);
    EXPECT_FALSE(dev->PluggedIn());
    EXPECT_TRUE(dev->Claimed());

    // Every later scan reports it again (its unplug handler ran once only).
    Rec.Events.clear();
    Ctl->DeviceChange();
    // Only the unplug handler is held to one call; removal and change repeat on every scan.
    EXPECT_EQ(Plain(), Events({"removal:ups1", "change"}));

    // The hardware comes back: a second object for the same device instance.
    Rec.Events.clear();
    Sim_("PLUG ups1 quiet");
    Ctl->DeviceChange();
    EXPECT_EQ(Rec.Count("arrival:ups1"), 1u);
    ASSERT_EQ(Ctl->Devices().size(), 2u);
    THidDevice* second = Listed(*Ctl, "ups1");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, dev);
    EXPECT_EQ(second->PlugInfo()->DevInst(), dev->PlugInfo()->DevInst());

    // Releasing the old one destroys it; the new one stays.
    THidDevice* v = dev;
    // Releasing an unplugged device destroys it, which nulls v and takes it off the list.
    Ctl->ReleaseDevice(v);
    Forget(dev);
    EXPECT_EQ(v, nullptr);
    ASSERT_EQ(Ctl->Devices().size(), 1u);
    EXPECT_EQ(Ctl->Devices()[0], second);
}

TEST_F(HidSim, EnumerateDevices) {
    Make();
    // With no devices the count is 0, and enumerating still leaves the scan done.
    EXPECT_EQ(Ctl->EnumerateDevices(), 0);
    EXPECT_TRUE(Ctl->ScanDone());
    Ctl.reset();

    Sim_("IFACE a\nIFACE b");
    Make();
    // Without a handler only the first plugged-in device counts.
    EXPECT_EQ(Ctl->EnumerateDevices(), 1);
    EXPECT_TRUE(Ctl->ScanDone());

    Ctl->SetOnEnumerate(Rec.OnEnumerate());
    Rec.EnumerateBudget = -1;
    // Indices are positions in the device list.
    EXPECT_EQ(Ctl->EnumerateDevices(), 2);
    EXPECT_EQ(Rec.EnumeratedIdx, std::vector<int>({0, 1}));

    // The device for which the handler stops is counted.
    Rec.EnumeratedIdx.clear();
    // `EnumerateBudget-- > 0` is false on the first call, since 0 is not above 0, so the handler
    // stops at index 0. That device still counts.
    Rec.EnumerateBudget = 0;
    EXPECT_EQ(Ctl->EnumerateDevices(), 1);
    EXPECT_EQ(Rec.EnumeratedIdx, std::vector<int>({0}));
    EXPECT_EQ(Sim->Handles("a"), 0) << "an unclaimed device's handles are closed after its event";

    // A claimed device whose hardware has gone is passed over.
    Claim("a");
    // After the quiet unplug and rescan, a stays listed at index 0 as claimed but unplugged.
    // Enumeration skips it, and b is reported at index 1.
    Sim_("UNPLUG a quiet");
    Ctl->DeviceChange();
    Rec.EnumeratedIdx.clear();
    Rec.EnumerateBudget = -1;
    EXPECT_EQ(Ctl->EnumerateDevices(), 1);
    EXPECT_EQ(Rec.EnumeratedIdx, std::vector<int>({1}));
}

TEST_F(HidSim, ClaimAndRelease) {
    Sim_("IFACE a");
    Make();
    THidDevice* dev = Listed(*Ctl, "a");
    ASSERT_NE(dev, nullptr);

    int notADevice = 0;
    // The address of a local, which is no listed device.
    THidDevice* unlisted = reinterpret_cast<THidDevice*>(&notADevice);
    EXPECT_FALSE(Ctl->ClaimDevice(unlisted));
    // A refused claim also clears the caller's pointer.
    EXPECT_EQ(unlisted, nullptr);

    THidDevice* v = dev;
    ASSERT_TRUE(Ctl->ClaimDevice(v));
    EXPECT_TRUE(dev->Claimed());
    EXPECT_TRUE(dev->HasReadThread());
    THidDevice* again = dev;
    // A second claim is refused but leaves the pointer as it was.
    EXPECT_FALSE(Ctl->ClaimDevice(again));
    EXPECT_EQ(again, dev);

    // ReleaseDevice must return normally for a null pointer.
    THidDevice* none = nullptr;
    Ctl->ReleaseDevice(none);

    // Waiting for the reader's handle first makes the drop to zero handles below mean the release
    // closed it.
    AwaitReader("a");
    Ctl->ReleaseDevice(v);
    EXPECT_EQ(v, nullptr);
    EXPECT_FALSE(dev->Claimed());
    EXPECT_FALSE(dev->HasReadThread());
    EXPECT_EQ(Listed(*Ctl, "a"), dev) << "a released device stays listed and available";
    ASSERT_TRUE(PumpUntil([&] { return Sim->Handles("a") == 0; }));
    v = dev;
    EXPECT_TRUE(Ctl->ClaimDevice(v));
    // Kept in Claimed so TearDown releases the second claim.
    Claimed.push_back(dev);
}

// The claimer's first output report may be answered before a new read
// thread runs: the reports must be kept for the claimed device from the
// moment the claim returns.
TEST_F(HidSim, ReportsAreKeptFromTheClaimOnBeforeTheReadThreadRuns) {
    Sim_("IFACE a");
    Make();
    // The handles opened for the arrival event must be closed first, so the count of 1 below can
    // only be the claim's own handle.
    ASSERT_TRUE(WaitUntil([&] { return Sim->Handles("a") == 0; }, 2000));
    {
        THeldThreads held;
        // Inside the hold, the read thread is created but waits at its attach callback, so the
        // handle that appears comes from ClaimDevice itself.
        THidDevice* dev = Claim("a");
        ASSERT_TRUE(dev && dev->HasReadThread());
        ASSERT_TRUE(WaitUntil([&] { return Sim->Handles("a") == 1; }, 2000)) << "nothing open to read with";
        // The report is sent while the read thread still cannot run. The hold ends with the scope,
        // and only then can the report be delivered.
        Sim_("SEND a 5A");
    }
    ASSERT_TRUE(PumpUntil([&] { return Rec.Data >= 1; }));
    EXPECT_EQ(Rec.Only("data"), Events({"data:a:00:F15A000000000000"}));
}

TEST_F(HidSim, QueryOnlyInterfaceIsListedButNeverRead) {
    Sim_("IFACE q open=query product=\"Query Only\"");
    Make();
    THidDevice* dev = Listed(*Ctl, "q");
    ASSERT_NE(dev, nullptr);
    EXPECT_FALSE(dev->HasReadWrite());
    // The product text was read inside the arrival handler, the only time an unclaimed device has
    // a handle open.
    EXPECT_EQ(Rec.ArrivalProduct, L"Query Only") << "strings can be read inside OnArrival";
    dev = Claim("q");
    // A device opened only for queries gets no read thread, even with a data handler set.
    EXPECT_FALSE(dev->HasReadThread()) << "claimed with a data handler, still no thread";
    EXPECT_FALSE(dev->SendFeatureReport(kInitData.data(), uint32_t(kInitData.size())));
    uint8_t report[9] = {0, 0x31, 0x01};
    uint32_t written = 0;
    EXPECT_FALSE(dev->WriteReport(report, sizeof report, written));
    EXPECT_EQ(dev->ProductText(), L"Query Only");
}

TEST_F(HidSim, UnclaimedDeviceOpensNothingOutsideTheEvents) {
    Sim_("IFACE a mfg=Maker product=Bridge serial=S1");
    Make();
    THidDevice* dev = Listed(*Ctl, "a");
    ASSERT_NE(dev, nullptr);
    // A snapshot of the simulator's record for the interface; an unchanged value after the calls
    // means no handle was opened.
    std::string opens = Sim->Value("GET a");
    EXPECT_EQ(dev->ProductText(), L"Bridge") << "cached inside OnArrival";
    // Strings not read during the arrival cannot be read while the device is unclaimed.
    EXPECT_EQ(dev->ManufacturerText(), L"") << "never read, cannot be read now";
    EXPECT_EQ(dev->SerialNumberText(), L"");
    THidCaps caps;
    dev->QueryCaps(caps);
    EXPECT_EQ(caps.InputReportByteLength, 0);
    EXPECT_FALSE(dev->SendFeatureReport(kInitData.data(), uint32_t(kInitData.size())));
    uint32_t written = 0;
    EXPECT_FALSE(dev->WriteReport(kInitData.data(), 6, written));
    EXPECT_EQ(Sim->Value("GET a"), opens) << "no handle was opened";

    // Claiming opens the device, so the strings and capabilities become readable.
    Claim("a");
    EXPECT_EQ(dev->ManufacturerText(), L"Maker");
    EXPECT_EQ(dev->SerialNumberText(), L"S1");
    dev->QueryCaps(caps);
    EXPECT_EQ(caps.InputReportByteLength, 9);
    EXPECT_EQ(caps.OutputReportByteLength, 9);
}

TEST_F(HidSim, SerialNumberEqualToTheLanguageListIsNoSerialNumber) {
    struct Case {
        const char* serial;
        const char* langs;
        std::wstring expected;
    } cases[] = {
        {"ABC123", "0409", L"ABC123"},
        {"\xD0\x89", "0409", L""},               // the language id itself
        {"\xD0\x89\xD0\x99", "0409,0419", L""},  // the whole list
        {"\xD0\x89", "0409,0419", L"\x0409"},    // differs where the list goes on
        {"ABC", "-", L""},                       // descriptor 0 unreadable
        {"-", "0409", L""},                      // no serial number
    };
    std::string script;
    // One interface per case, named s0, s1 and so on, so that index i matches case i.
    for (size_t i = 0; i < std::size(cases); ++i)
        script += "IFACE s" + std::to_string(i) + " serial=\"" + cases[i].serial + "\" langs=" + cases[i].langs + "\n";
    Sim_(script);
    Make();
    for (size_t i = 0; i < std::size(cases); ++i) {
        THidDevice* dev = Claim("s" + std::to_string(i));
        ASSERT_NE(dev, nullptr);
        EXPECT_EQ(dev->SerialNumberText(), cases[i].expected) << "case " << i;
    }
    // An empty answer is asked again; a non-empty one is kept.
    THidDevice* dev = Listed(*Ctl, "s5");
    Sim_("IFACE s5 serial=NEW");
    EXPECT_EQ(dev->SerialNumberText(), L"NEW");
    Sim_("IFACE s5 serial=OTHER");
    EXPECT_EQ(dev->SerialNumberText(), L"NEW");
}

TEST_F(HidSim, ReadWaitTimeBoundsAndTheControllerDefault) {
    Sim_("IFACE a\nIFACE b");
    Make();
    THidDevice* a = Listed(*Ctl, "a");
    THidDevice* b = Listed(*Ctl, "b");
    // A new device starts at 100 milliseconds.
    EXPECT_EQ(a->ReadWaitTime(), 100);
    // Values outside 10 to 10000 leave the setting as it was; the bounds themselves are accepted
    // below.
    for (int bad : {9, 10001, 0, -5}) {
        a->SetReadWaitTime(bad);
        EXPECT_EQ(a->ReadWaitTime(), 100) << bad;
    }
    a->SetReadWaitTime(10);
    EXPECT_EQ(a->ReadWaitTime(), 10);
    a->SetReadWaitTime(10000);
    EXPECT_EQ(a->ReadWaitTime(), 10000);

    // Only devices still on the controller's value follow it.
    Ctl->SetDevThreadSleepTime(50);
    EXPECT_EQ(b->ReadWaitTime(), 50);
    EXPECT_EQ(a->ReadWaitTime(), 10000);
    // The controller stores any value; devices take it only within bounds.
    Ctl->SetDevThreadSleepTime(5);
    EXPECT_EQ(Ctl->DevThreadSleepTime(), 5);
    EXPECT_EQ(b->ReadWaitTime(), 50);
    Ctl->SetDevThreadSleepTime(60);
    EXPECT_EQ(b->ReadWaitTime(), 50);
}

TEST_F(HidSim, InputReportOfKBytesIsDeliveredWithSizeKMinusOne) {
    const int sizes[] = {1, 3, 9, 65};
    std::string script;
    for (int k : sizes) script += "IFACE r" + std::to_string(k) + " in=" + std::to_string(k) + "\n";
    Sim_(script);
    Make();
    for (int k : sizes) {
        std::string id = "r" + std::to_string(k);
        Claim(id);
        AwaitReader(id);
        std::vector<uint8_t> report(k);
        // The first byte is always 0x07 and becomes the report id. For k = 3 the bytes are 07 0A
        // 0D and the event is "data:r3:07:0A0D"; for k = 1 the data part is empty.
        for (int i = 0; i < k; ++i) report[i] = uint8_t(0x07 + i * 3);
        Rec.Events.clear();
        Sim_("REPORT " + id + " " + Hex(report.data(), report.size()));
        ASSERT_TRUE(PumpUntil([&] { return !Rec.Only("data").empty(); })) << id;
        EXPECT_EQ(Rec.Only("data"), Events({"data:" + id + ":07:" + Hex(report.data() + 1, k - 1)}));
    }
}

TEST_F(HidSim, BridgeCarriesTheUpsExchange) {
    Sim_("IFACE ups1");
    Make();
    THidDevice* dev = Claim("ups1");
    AwaitReader("ups1");
    EXPECT_TRUE(dev->SendFeatureReport(kInitData.data(), uint32_t(kInitData.size())));
    // The simulator lists the feature reports it received, one hex line each.
    EXPECT_EQ(Sim->Cmd("FEATURES ups1"), "OK 1\n" + Hex(kInitData.data(), 6) + "\n");

    THidCaps caps;
    dev->QueryCaps(caps);
    ASSERT_EQ(caps.OutputReportByteLength, 9);
    auto send = [&](std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) {
            // Each output report is 9 bytes: report id 0, then 0x31, then the data byte.
            uint8_t report[9] = {0x00, 0x31, b};
            uint32_t written = 0;
            ASSERT_TRUE(dev->WriteReport(report, sizeof report, written));
            EXPECT_EQ(written, 9u);
        }
    };
    // Keeps only payloads that begin with F1 and takes the hex byte right after it.
    auto received = [&] {
        std::string bytes;
        for (auto& e : Rec.Only("data")) {
            std::string payload = e.substr(e.rfind(':') + 1);
            if (payload.compare(0, 2, "F1") == 0) bytes += payload.substr(2, 2);
        }
        return bytes;
    };
    // Each byte is two hex characters, so the wait ends at expect * 2 characters. The extra 30
    // milliseconds catch any bytes beyond the expected count.
    auto exchange = [&](std::initializer_list<uint8_t> bytes, size_t expect, DWORD waitMs = 10000) {
        Rec.Events.clear();
        send(bytes);
        PumpUntil([&] { return received().size() >= expect * 2; }, waitMs);
        PumpFor(30);  // anything beyond the expected
        return received();
    };

    // Each data byte arrives in an input report of its own behind 0xF1.
    const std::string status = "32B96E6E600160000000004218000000";
    EXPECT_EQ(exchange({0x01}, 16), status);
    EXPECT_EQ(Rec.Only("data").front(), "data:ups1:00:F132000000000000");

    // The scenario changes while the device is open.
    Sim_("STATUS ups1 FF00E6E632FF3200000001FF1A000000");
    EXPECT_EQ(exchange({0x01}, 16), "FF00E6E632FF3200000001FF1A000000");
    Sim_("ANSWER ups1 01 000102030405060708090A0B0C0D0E");
    // With the answer set to 15 bytes, 30 hex characters arrive; with 17 bytes, 34.
    EXPECT_EQ(exchange({0x01}, 15).size(), 30u) << "short answer";
    Sim_("ANSWER ups1 01 000102030405060708090A0B0C0D0E0F10");
    EXPECT_EQ(exchange({0x01}, 17).size(), 34u) << "long answer";
    Sim_("SILENT ups1 on");
    // With the simulator silent, the 200 millisecond wait runs out and nothing arrives.
    EXPECT_EQ(exchange({0x01}, 1, 200), "") << "silence";
    Sim_("SILENT ups1 off\nGARBAGE ups1 20");
    EXPECT_EQ(exchange({0x03}, 20).size(), 40u) << "garbage for any command";
    Sim_("GARBAGE ups1 off\nANSWER ups1 01 default\nDELAY ups1 5");
    EXPECT_EQ(exchange({0x01}, 16), "FF00E6E632FF3200000001FF1A000000") << "delayed bytes";
    // Commands with data bytes are taken whole and answer nothing.
    Sim_("DELAY ups1 0");
    // The clear is sent with Cmd, so its reply is not checked.
    Sim->Cmd("COMMANDS ups1 clear");
    // The simulator records 04 00 0A as one command and B9 as another, and answers neither.
    EXPECT_EQ(exchange({0x04, 0x00, 0x0A, 0xB9}, 1, 150), "");
    EXPECT_EQ(Sim->Cmd("COMMANDS ups1"), "OK 2\n04000A\nB9\n");
}

struct TOtherData : TObject {
    int Data = 0;
    void DataIn(THidDevice*, uint8_t, const void*, uint16_t) { ++Data; }
};

TEST_F(HidSim, ClearingAndSettingTheDataHandler) {
    Sim_("IFACE a\nIFACE b");
    Make();
    THidDevice* a = Claim("a");
    THidDevice* b = Claim("b");
    TOtherData other;
    // A handler of other code takes b off the controller's default data handler.
    b->AssignDataHandler(THidDataEvent::Of<&TOtherData::DataIn>(&other));  // not the default any more
    AwaitReader("a");
    AwaitReader("b");
    ASSERT_TRUE(a->HasReadThread() && b->HasReadThread());

    // Re-pointing goes by code: only devices on the default handler follow.
    Ctl->SetOnDeviceData(nullptr);
    EXPECT_FALSE(a->HasReadThread());
    EXPECT_TRUE(b->HasReadThread());
    Sim_("REPORT a 00F1AA\nREPORT b 00F1BB");
    // Only b's report is delivered. The extra pump time shows that a's report does not reach Rec
    // while a has no handler.
    ASSERT_TRUE(PumpUntil([&] { return other.Data == 1; }));
    PumpFor(100);
    EXPECT_EQ(Rec.Data, 0);

    // A new handler starts a new thread; the handle kept what came meanwhile.
    Ctl->SetOnDeviceData(Rec.OnData());
    EXPECT_TRUE(a->HasReadThread());
    ASSERT_TRUE(PumpUntil([&] { return Rec.Data == 1; }));
    EXPECT_EQ(Rec.Only("data"), Events({"data:a:00:F1AA"}));
}

struct TSelfReleaser : TObject {
    THidDeviceController* Ctl = nullptr;
    int Data = 0, Refused = 0;
    // A release called from inside the device's own data handler throws EHidException; the handler
    // counts it and returns.
    void DataIn(THidDevice* dev, uint8_t, const void*, uint16_t) {
        ++Data;
        try {
            THidDevice* d = dev;
            Ctl->ReleaseDevice(d);
        } catch (const EHidException&) {
            ++Refused;
        }
    }
};

TEST_F(HidSim, HandlerThatReleasesItsOwnDeviceGetsAnErrorInsteadOfAHang) {
    Sim_("IFACE a");
    Make();
    TSelfReleaser self;
    self.Ctl = Ctl.get();
    THidDevice* dev = Claim("a");
    dev->AssignDataHandler(THidDataEvent::Of<&TSelfReleaser::DataIn>(&self));
    AwaitReader("a");
    Sim_("REPORT a 00F1AA");
    ASSERT_TRUE(PumpUntil([&] { return self.Data == 1; }));
    EXPECT_EQ(self.Refused, 1);
    // The refused release leaves the device claimed and its read thread running.
    EXPECT_TRUE(dev->Claimed());
    EXPECT_TRUE(dev->HasReadThread());
    Sim_("REPORT a 00F1BB");
    ASSERT_TRUE(PumpUntil([&] { return self.Data == 2; })) << "the device goes on reading";
}

TEST_F(HidSim, StopWhileAReadIsPending) {
    Sim_("IFACE a");
    Make();
    THidDevice* dev = Listed(*Ctl, "a");
    // A read wait of 10 seconds makes a release that waited out the read fail the five second
    // limit.
    dev->SetReadWaitTime(10000);
    Claim("a");
    AwaitReader("a");
    PumpFor(50);  // the read is pending now
    auto start = std::chrono::steady_clock::now();
    THidDevice* v = dev;
    Ctl->ReleaseDevice(v);
    Forget(dev);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(5)) << "the stop wakes the thread: it does not wait out its read wait time";
    EXPECT_FALSE(dev->HasReadThread());
    ASSERT_TRUE(PumpUntil([&] { return Sim->Handles("a") == 0; }));
    Sim_("REPORT a 00F1AA");
    // A report sent after the release is neither delivered nor reported as an error.
    PumpFor(100);
    EXPECT_EQ(Rec.Data, 0);
    EXPECT_EQ(Rec.Errors, 0);
}

TEST_F(HidSim, ReadErrorsReachTheErrorHandlerAtAPace) {
    Sim_("IFACE a");
    Make();
    THidDevice* dev = Listed(*Ctl, "a");
    // A 50 millisecond wait means about six attempts in the 300 milliseconds below. The bound of
    // 10 leaves slack but rules out a tight loop.
    dev->SetReadWaitTime(50);
    Claim("a");
    AwaitReader("a");
    // Gone without a broadcast: every read fails to start until the device is released.
    Sim_("UNPLUG a quiet");
    ASSERT_TRUE(PumpUntil([&] { return Rec.Errors >= 2; }));
    int errors = Rec.Errors;
    PumpFor(300);
    EXPECT_LE(Rec.Errors - errors, 10) << "about one attempt per wait period, not a tight loop";
    // The platform's own code, unless another program's broadcast had the
    // device marked unplugged first (then no call is made at all).
    auto first = std::find_if(Rec.Events.begin(), Rec.Events.end(),
                              [](const std::string& e) { return e.rfind("error:", 0) == 0; });
    // If an unplug event comes before the first error, the device was marked unplugged and no
    // failing call produced a code, so the code is checked only otherwise.
    if (std::find(Rec.Events.begin(), first, "unplug:a") == first) {
        EXPECT_EQ(*first, "error:a:" + std::to_string(ERROR_PIPE_NOT_CONNECTED));
    }
}

TEST_F(HidSim, FailedDeviceInformationSetRemovesEverything) {
    Sim_("IFACE a");
    Make(true);
    Rec.Events.clear();
    // When the device information set cannot be built, every listed device counts as gone;
    // building it again brings the device back as a new arrival.
    Sim_("CLASSDEVS fail");
    Ctl->DeviceChange();
    EXPECT_EQ(Rec.Events, Events({"unplug:a", "removal:a", "change"}));
    EXPECT_TRUE(Ctl->Devices().empty());
    Rec.Events.clear();
    Sim_("CLASSDEVS ok");
    Ctl->DeviceChange();
    EXPECT_EQ(Rec.Events, Events({"arrival:a", "change"}));
}

struct TOtherHandler : TObject {
    int Changes = 0;
    void Change(TObject*) { ++Changes; }
};

TEST_F(HidSim, SettingOnDeviceChangeRescans) {
    Sim_("IFACE a");
    Make();
    // Other programs broadcast too: the messages here go straight to the window.
    SendMessageA(Ctl->Window(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    Rec.Events.clear();
    int scans = Scans();
    // A handler of new code rescans at once; the SCANS count rises by one before the setter
    // returns.
    Ctl->SetOnDeviceChange(Rec.OnChange());
    EXPECT_EQ(Scans(), scans + 1) << "a new handler rescans at once";
    EXPECT_EQ(Rec.Events, Events()) << "after a broadcast, a rescan that finds nothing new raises nothing";

    // The controller's own start-up message always counts as a change.
    SendMessageA(Ctl->Window(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, LPARAM(-1));
    EXPECT_EQ(Rec.Events, Events({"change"}));
    TOtherHandler other;
    Ctl->SetOnDeviceChange(TNotifyEvent::Of<&TOtherHandler::Change>(&other));
    // The new handler's immediate rescan repeats the last message acted on, the start-up one, so
    // it reports a change.
    EXPECT_EQ(other.Changes, 1) << "the last message acted on was the start-up one";

    // The same code again does not rescan, also on another object, which
    // still gets the events from then on.
    TOtherHandler third;
    scans = Scans();
    // The same handler code on another object causes no rescan, but third still receives the
    // change from the next scan.
    Ctl->SetOnDeviceChange(TNotifyEvent::Of<&TOtherHandler::Change>(&third));
    EXPECT_EQ(Scans(), scans);
    Sim_("UNPLUG a quiet");
    Ctl->DeviceChange();
    EXPECT_EQ(third.Changes, 1);
    EXPECT_EQ(other.Changes, 1);
}

TEST_F(HidSim, DestroyingTheControllerLeavesClaimedDevicesToTheirUser) {
    Sim_("IFACE a\nIFACE b");
    Make();
    THidDevice* dev = Claim("a");
    // The device is deleted by the test, and the controller is gone before TearDown, so it is
    // taken off Claimed.
    Forget(dev);
    AwaitReader("a");
    Rec.Events.clear();
    Ctl.reset();
    // Destroying the controller unplugs the claimed device but leaves its read thread running.
    EXPECT_EQ(Rec.Only("unplug"), Events({"unplug:a"}));
    EXPECT_FALSE(dev->PluggedIn());
    EXPECT_TRUE(dev->HasReadThread());
    // The libraries stay loaded for the device that still uses them.
    LONG(WINAPI * preparsed)
    () = reinterpret_cast<LONG(WINAPI*)()>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("HID.dll"), "UpsSimPreparsedCount")));
    ASSERT_NE(preparsed, nullptr);
    EXPECT_EQ(preparsed(), 1);
    // Deleting the last object that used the libraries unloads HID.dll.
    delete dev;  // the user's to free; stops its thread, frees its data
    EXPECT_EQ(GetModuleHandleA("HID.dll"), nullptr) << "released with the last object that held it";
}

TEST_F(HidSim, PlugAndPlayRecordReadsEveryKindOfProperty) {
    Sim_("IFACE p\nIFACE z");
    Sim_(
        "PROP p FriendlyName sz \"UPS bridge\"\nPROP p Address dword 1\nPROP z Address dword 0\n"
        "PROP p LocationInformation longsz 1023\nPROP p Mfg longsz 1024\n"
        "PROP p UpperFilters longmulti 16382\nPROP p LowerFilters longmulti 16383\n"
        "PROP p UiNumber dword 7\nPROP p DevicePowerData binary 0A0B000C\nPROP p Service none");
    Make();
    THidDevice* dev = Listed(*Ctl, "p");
    ASSERT_NE(dev, nullptr);
    const THidPnPInfo& info = *dev->PlugInfo();
    EXPECT_EQ(info.DevicePath(), Sim->Path("p"));
    EXPECT_EQ(info.DevicePath().find("#" + std::to_string(info.DevInst()) + "#") != std::string::npos, true);
    EXPECT_EQ(info.FriendlyName(), "UPS bridge");
    // A 32-bit 1 read as text keeps its bytes up to the first zero, so a value of 0 reads as
    // empty.
    EXPECT_EQ(info.Address(), "\x01") << "a number read as text: its bytes up to the first zero";
    EXPECT_EQ(Listed(*Ctl, "z")->PlugInfo()->Address(), "");
    // 1023 characters with the terminating zero fill exactly 1024 bytes.
    EXPECT_EQ(info.LocationInformation().size(), 1023u);
    EXPECT_EQ(info.Mfg(), "") << "needs 1025 bytes: refused for the 1024-byte buffer";
    // 16382 characters plus the string's zero and the list's zero make 16384 bytes, which fit.
    // 16383 characters need 16385 bytes, and that list comes back empty.
    ASSERT_EQ(info.UpperFilters().size(), 1u);
    EXPECT_EQ(info.UpperFilters()[0].size(), 16382u);
    EXPECT_TRUE(info.LowerFilters().empty()) << "needs 16385 bytes";
    EXPECT_EQ(info.UiNumber(), 7u);
    // The binary value 0A 0B 00 0C is cut at its first zero byte.
    EXPECT_EQ(info.DevicePowerData(), "\x0A\x0B");
    EXPECT_EQ(info.Service(), "");
    EXPECT_EQ(info.BusNumber(), 0u) << "missing number";
    EXPECT_EQ(info.HardwareIds(),
              std::vector<std::string>({"HID\\VID_FFF0&PID_0001&REV_0100", "HID\\VID_FFF0&PID_0001"}));
    EXPECT_EQ(info.CompatibleIds().size(), 2u);
    EXPECT_EQ(info.SetupClass(), "HIDClass");
    EXPECT_EQ(info.ClassGuid(), "{745a17a0-74d3-11d0-b6fe-00a0c90f57da}");
    EXPECT_EQ(
        info.PhysicalDeviceObjectName(),
        "\\Device\\" + std::string(8 - std::to_string(info.DevInst()).size(), '0') + std::to_string(info.DevInst()));
    EXPECT_EQ(info.Capabilities(), 0xA0u);
    EXPECT_EQ(info.LegacyBusType(), 15u);
    EXPECT_EQ(info.EnumeratorName(), "HID");
    LONG(WINAPI * sets)
    () = reinterpret_cast<LONG(WINAPI*)()>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("SetupApi.dll"), "UpsSimOpenDeviceInfoSets")));
    ASSERT_NE(sets, nullptr) << "the stand-in is loaded";
    // The simulator's SetupApi export counts device information sets still open; zero means every
    // one built during the scans was destroyed.
    EXPECT_EQ(sets(), 0) << "every device information set is destroyed";
}

}  // namespace
