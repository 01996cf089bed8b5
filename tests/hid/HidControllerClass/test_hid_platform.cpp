// The HID layer on Wine's own libraries, whose bus shows its virtual mouse and
// keyboard as HID interfaces: the real device installation and HID calls,
// with the platform's own 64-bit records.  The same program also runs beside
// a stand-in "HID.dll" that lacks one entry point (UPSSIM_EXPECT_UNBOUND
// set): then no library counts as bound.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hid/HidControllerClass.h"
#include "tests/hid/HidControllerClass/HidTestSupport.h"

using namespace hidtest;

namespace {

const GUID kHidGuid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

bool ExpectUnbound() {
    const char* v = std::getenv("UPSSIM_EXPECT_UNBOUND");
    return v && *v == '1';
}

TEST(HidPlatform, ControllerBindsScansAndEndsCleanly) {
    InstallWaker();
    for (int round = 0; round < 2; ++round) {
        TRecorder rec;
        THidDeviceController ctl;
        rec.Ctl = &ctl;
        ctl.OnArrival = rec.OnArrival();
        ctl.OnRemoval = rec.OnRemoval();
        ctl.SetOnDeviceData(rec.OnData());
        EXPECT_EQ(std::memcmp(&ctl.HidClassGuid(), &kHidGuid, sizeof(GUID)), 0);
        if (ExpectUnbound()) {
            // All entry points or none: without one, nothing is bound.
            EXPECT_EQ(ctl.Window(), nullptr);
            EXPECT_TRUE(ctl.ScanDone()) << "done at once, so that users go on without devices";
            EXPECT_TRUE(ctl.Devices().empty());
            EXPECT_EQ(ctl.EnumerateDevices(), 0);
            ctl.DeviceChange();
            EXPECT_EQ(rec.Events, std::vector<std::string>());
            continue;
        }
        ASSERT_NE(ctl.Window(), nullptr) << "the platform's libraries are bound";
        EXPECT_FALSE(ctl.ScanDone());
        ASSERT_TRUE(PumpUntil([&] { return ctl.ScanDone(); }));

        // Whatever the platform presents arrives once and is listed plugged in.
        EXPECT_EQ(rec.Only("arrival").size(), ctl.Devices().size());
        for (THidDevice* dev : ctl.Devices()) {
            EXPECT_TRUE(dev->PluggedIn());
            EXPECT_FALSE(dev->PlugInfo()->DevicePath().empty());
            EXPECT_EQ(dev->Attributes().Size, sizeof(THidAttributes));
            if (round == 0)
                std::printf("listed: %s vid %04X pid %04X rw %d\n", dev->PlugInfo()->DevicePath().c_str(),
                            dev->Attributes().VendorID, dev->Attributes().ProductID, dev->HasReadWrite());
        }
        rec.Events.clear();
        ctl.DeviceChange();
        EXPECT_EQ(rec.Events, std::vector<std::string>()) << "a rescan that changes nothing";
        EXPECT_EQ(ctl.EnumerateDevices(), ctl.Devices().empty() ? 0 : 1);

        // Claim each one, read what it tells, and give it back.
        for (THidDevice* dev : ctl.Devices()) {
            THidDevice* d = dev;
            ASSERT_TRUE(ctl.ClaimDevice(d));
            THidCaps caps;
            dev->QueryCaps(caps);
            dev->ManufacturerText();
            dev->ProductText();
            dev->SerialNumberText();
            EXPECT_EQ(dev->HasReadThread(),
                      dev->HasReadWrite() && caps.InputReportByteLength > 0 ? true : dev->HasReadThread());
            PumpFor(30);
            ctl.ReleaseDevice(d);
            EXPECT_EQ(d, nullptr);
            EXPECT_FALSE(dev->HasReadThread());
        }
    }
}

}  // namespace
