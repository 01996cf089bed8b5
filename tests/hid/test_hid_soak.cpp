// A claimed bridge with reports flowing is unplugged and plugged in again a
// few hundred times, with real broadcasts, the way the monitor uses it: claim
// in OnArrival, release in OnRemoval.  Afterwards the process holds no more
// threads, handles or memory than after the first cycles, the stand-ins hold
// no device information set and no preparsed data beyond the open device,
// and no report reached the handler for a device after its release.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>

#include "HidControllerClass.h"
#include "HidTestSupport.h"
#include "SimControl.h"

using namespace hidtest;

namespace {

struct TFigures {
    DWORD Handles = 0;
    int Threads = 0;
    SIZE_T PrivateBytes = 0;
    SIZE_T HeapInUse = 0;  // busy blocks of every heap: exact, unlike committed pages
};

SIZE_T HeapBytesInUse() {
    HANDLE heaps[64];
    DWORD n = GetProcessHeaps(64, heaps);
    SIZE_T total = 0;
    for (DWORD i = 0; i < n && i < 64; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY e{};
        while (HeapWalk(heaps[i], &e))
            if (e.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += e.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

// The process's own figures.  Where the platform leaves the handle count or
// the private bytes at 0 (Wine does), the live handle slots are counted and
// the committed private pages summed instead.
TFigures Measure() {
    TFigures f;
    GetProcessHandleCount(GetCurrentProcess(), &f.Handles);
    if (f.Handles == 0) {
        DWORD flags;
        for (ULONG_PTR h = 4; h < 0x40000; h += 4)
            f.Handles += GetHandleInformation(reinterpret_cast<HANDLE>(h), &flags) ? 1 : 0;
    }
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 te{};
    te.dwSize = sizeof te;
    if (snap != INVALID_HANDLE_VALUE) {
        for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
            f.Threads += te.th32OwnerProcessID == GetCurrentProcessId();
        CloseHandle(snap);
    }
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    pmc.cb = sizeof pmc;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc))
        f.PrivateBytes = pmc.PrivateUsage;
    if (f.PrivateBytes == 0) {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        MEMORY_BASIC_INFORMATION mbi;
        for (char* a = static_cast<char*>(si.lpMinimumApplicationAddress);
             a < si.lpMaximumApplicationAddress && VirtualQuery(a, &mbi, sizeof mbi);) {
            if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE) f.PrivateBytes += mbi.RegionSize;
            char* next = static_cast<char*>(mbi.BaseAddress) + mbi.RegionSize;
            a = next > a ? next : a + si.dwPageSize;
        }
    }
    f.HeapInUse = HeapBytesInUse();
    return f;
}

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
    std::printf("after %d cycles: handles %lu -> %lu, threads %d -> %d, private bytes %llu -> %llu, "
                "heap in use %llu -> %llu, reports %d\n",
                cycles - warmup, base.Handles, end.Handles, base.Threads, end.Threads,
                (unsigned long long)base.PrivateBytes, (unsigned long long)end.PrivateBytes,
                (unsigned long long)base.HeapInUse, (unsigned long long)end.HeapInUse, user.Delivered);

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
