// A claimed bridge with reports flowing is unplugged and plugged in again a
// few hundred times, with real broadcasts, the way the monitor uses it: claim
// in OnArrival, release in OnRemoval.  Afterwards the process holds no more
// threads, handles or memory than after the first cycles, the stand-ins hold
// no device information set and no preparsed data beyond the open device,
// and no report reached the handler for a device after its release.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

#include "hid/HidControllerClass.h"
#include "tests/common/ProcessFigures.h"
#include "tests/hid/HidControllerClass/HidTestSupport.h"
#include "tests/sim/SimControl.h"

using namespace hidtest;

namespace {

LONG StandInCount(const char* dll, const char* fn) {
    auto f = reinterpret_cast<LONG(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(dll), fn)));
    return f ? f() : -1;
}

// The monitor's way with its bridge.
struct TBridgeUser : TObject {
    THidDeviceController* Ctl = nullptr;
    THidDevice* Dev = nullptr;
    int Delivered = 0, SinceClaim = 0, AfterRelease = 0, Claims = 0;

    void Arrival(THidDevice* dev) {
        THidDevice* d = dev;
        if (!Dev && Ctl->ClaimDevice(d)) {
            Dev = d;
            ++Claims;
            SinceClaim = 0;
            uint8_t init[6] = {0x00, 0xB0, 0x04, 0x00, 0x00, 0x03};
            Dev->SendFeatureReport(init, sizeof init);
        }
    }
    void Removal(THidDevice* dev) {
        if (dev == Dev) Ctl->ReleaseDevice(Dev);
    }
    void Data(THidDevice* dev, uint8_t, const void*, uint16_t) {
        ++Delivered;
        ++SinceClaim;
        if (dev != Dev) ++AfterRelease;
    }
};

TEST(HidSoak, PlugCyclesOfAClaimedBridgeLeaveNothingBehind) {
    InstallWaker();
    TUpsSim sim;
    ASSERT_TRUE(sim.Start());
    sim.UseInThisProcess();
    ASSERT_TRUE(sim.Ok("IFACE ups1\nSTREAM ups1 5"));

    TBridgeUser user;
    THidDeviceController ctl;
    user.Ctl = &ctl;
    ctl.SetDevThreadSleepTime(10);  // new devices stop their thread within 10 ms
    ctl.OnArrival = THidPlugEvent::Of<&TBridgeUser::Arrival>(&user);
    ctl.OnRemoval = THidPlugEvent::Of<&TBridgeUser::Removal>(&user);
    ctl.SetOnDeviceData(THidDataEvent::Of<&TBridgeUser::Data>(&user));
    ASSERT_TRUE(PumpUntil([&] { return ctl.ScanDone() && user.Dev; }));

    const int cycles = 300, warmup = 20;
    TFigures base;
    for (int i = 0; i < cycles; ++i) {
        ASSERT_TRUE(sim.Ok("UNPLUG ups1"));
        ASSERT_TRUE(PumpUntil([&] { return user.Dev == nullptr; })) << "cycle " << i;
        ASSERT_TRUE(sim.Ok("PLUG ups1"));
        ASSERT_TRUE(PumpUntil([&] { return user.Dev && user.SinceClaim > 0; })) << "cycle " << i;
        if (i == warmup) base = Measure();
    }
    TFigures end = Measure();
    std::printf(
        "after %d cycles: handles %lu -> %lu, threads %d -> %d, private bytes %llu -> %llu, "
        "heap in use %llu -> %llu, reports %d\n",
        cycles - warmup, base.Handles, end.Handles, base.Threads, end.Threads, (unsigned long long)base.PrivateBytes,
        (unsigned long long)end.PrivateBytes, (unsigned long long)base.HeapInUse, (unsigned long long)end.HeapInUse,
        user.Delivered);

    EXPECT_EQ(user.Claims, cycles + 1);
    EXPECT_EQ(user.AfterRelease, 0) << "a report reached the handler after its device was released";
    EXPECT_LE(end.Threads, base.Threads + 1);
    // A little room for what the platform keeps for itself; a leak of one
    // handle or one small object per cycle is well beyond it.
    EXPECT_LE(end.Handles, base.Handles + 8);
    EXPECT_LE(end.PrivateBytes, base.PrivateBytes + 256 * 1024);
    EXPECT_LE(end.HeapInUse, base.HeapInUse + 32 * 1024);
    EXPECT_EQ(StandInCount("SetupApi.dll", "UpsSimOpenDeviceInfoSets"), 0);
    EXPECT_EQ(StandInCount("HID.dll", "UpsSimPreparsedCount"), 1) << "only the open bridge's";

    ctl.ReleaseDevice(user.Dev);
}

}  // namespace
