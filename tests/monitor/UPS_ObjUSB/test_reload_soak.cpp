// The settings applied again and again (the panel's "Применить") while the
// monitor object runs on the simulated bridge: each reload frees the HID
// controller and makes a new one that opens the bridge again.  Afterwards the
// process holds no more handles or memory than after the first reloads.
#include <gtest/gtest.h>

#include <cstdio>

#include "monitor/Pulvik.h"
#include "tests/common/MonTestUtil.h"
#include "tests/common/PollTestUtil.h"
#include "tests/common/ProcessFigures.h"
#include "tests/common/TestMon.h"  // MonitorFolder
#include "tests/sim/SimControl.h"

namespace {

class TReloadMon : public TMonApp {
public:
    using TMonApp::TMonApp;
    ~TReloadMon() override {
        if (FRunning) Deinit(false);
    }
};

TEST(ReloadSoak, SettingsReloadsLeaveHandlesAndMemoryFlat) {
    TUpsSim sim(UniqueSimName("Rl"));
    ASSERT_TRUE(sim.Start());
    sim.UseInThisProcess();
    ASSERT_TRUE(sim.Ok("IFACE ups1"));
    ASSERT_TRUE(sim.Ok("STATUS ups1 " + DefaultStatus));
    MonitorFolder f("reload");
    CreateDirectoryA(DataFolderOf("").c_str(), nullptr);
    CreateDirectoryA(f.folder.c_str(), nullptr);
    // A time limit far beyond what an answer takes on a machine busy with
    // other tests: each reload identifies the UPS again.
    WriteBytes(f.folder + "Pulvik.ini",
               "[Main]\r\nTimeOut=5000\r\nDevLog=dev.log\r\nDevice=" + sim.Path("ups1") + "\r\n");
    // The end of the device log, for a reload that did not get the link back.
    auto devLog = [&] {
        const std::string all = ReadBytes(f.folder + "dev.log");
        return all.substr(all.size() > 1500 ? all.size() - 1500 : 0);
    };

    TReloadMon m(f.suffix);
    ASSERT_TRUE(m.Init(false));
    m.IdentifyUPS();
    ASSERT_EQ(int(m.CommState()), int(csOnline)) << devLog();

    const int reloads = 40, warmup = 10;
    TFigures base;
    for (int i = 0; i < reloads; ++i) {
        m.ReloadOptions();
        ASSERT_EQ(int(m.CommState()), int(csOnline)) << "reload " << i << "\n" << devLog();
        if (i == warmup) base = Measure();
    }
    const TFigures end = Measure();
    std::printf(
        "after %d reloads: handles %lu -> %lu, threads %d -> %d, private bytes %llu -> %llu, "
        "heap in use %llu -> %llu\n",
        reloads - warmup - 1, base.Handles, end.Handles, base.Threads, end.Threads,
        (unsigned long long)base.PrivateBytes, (unsigned long long)end.PrivateBytes, (unsigned long long)base.HeapInUse,
        (unsigned long long)end.HeapInUse);
    // A little room for what the platform keeps for itself; a handle or a
    // library's worth of memory per reload is well beyond it.
    EXPECT_LE(end.Threads, base.Threads + 1);
    EXPECT_LE(end.Handles, base.Handles + 8);
    EXPECT_LE(end.PrivateBytes, base.PrivateBytes + 1024 * 1024);
    EXPECT_LE(end.HeapInUse, base.HeapInUse + 64 * 1024);
    m.Deinit(false);
}

}  // namespace
