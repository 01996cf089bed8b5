// The transport over the USB HID bridge: every byte for the UPS goes out in
// one output report, every byte from it comes in one input report and waits
// in the receive FIFO until the command exchange takes it.  The bridge is
// claimed when it turns up (first scan, plugging in, resume from sleep) and
// released when it goes.
#include <cstdio>

#include "base/Text.h"
#include "hid/HidControllerClass.h"
#include "monitor/UPS_Obj.h"
#include "monitor/UPS_ObjPure.h"

namespace {

// Report identifier 0, then 1200 as a little-endian number and the line setting.
constexpr uint8_t InitData[6] = {0x00, 0xB0, 0x04, 0x00, 0x00, 0x03};
constexpr uint8_t OutputMarker = 0x31;  // byte 1 of an output report
constexpr uint8_t InputMarker = 0xF1;   // byte 1 of an input report that carries a byte

std::string Hex(uint32_t value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, static_cast<unsigned>(value));
    return buf;
}

}  // namespace

// Here, where the HID layer's classes are complete, for the owners of the
// controller and the platform hold.
TUpsUSBMon::TUpsUSBMon(const std::string& Suffix) : TUpsMon(Suffix) {}

// Normally Deinit has done this; a run that failed half-way leaves it here.
// The device goes back first, then the controller, then the platform hold.
TUpsUSBMon::~TUpsUSBMon() {
    if (FHidCtl) {
        if (FHidDev) FHidCtl->ReleaseDevice(FHidDev);
        FHidCtl.reset();
    }
    FPlatformHold.reset();
}

// ---------------------------------------------------------------- properties

std::string TUpsUSBMon::GetDeviceName() { return FDevice; }

bool TUpsUSBMon::GetOpened() { return FHidDev != nullptr; }

// The source of every log record.  The device's texts are kept in code page
// 1251, as every text of the system's files is.
std::string TUpsUSBMon::GetDeviceText() {
    if (!FHidDev) return "(не найдено)";
    return WideToCp1251(FHidDev->ManufacturerText() + L"/" + FHidDev->ProductText());
}

// ---------------------------------------------------------------- life

bool TUpsUSBMon::Init(bool Reload) {
    FRxFifo.Clear();
    if (!TUpsMon::Init(Reload)) return false;
    if (!FPlatformHold) FPlatformHold = std::make_unique<THidPlatformHold>();
    FHidCtl = std::make_unique<THidDeviceController>();
    FHidCtl->OnArrival = THidPlugEvent::Of<&TUpsUSBMon::DeviceArrival>(this);
    FHidCtl->OnRemoval = THidPlugEvent::Of<&TUpsUSBMon::DeviceRemoval>(this);
    FHidCtl->SetOnDeviceData(THidDataEvent::Of<&TUpsUSBMon::DeviceData>(this));
    FHidCtl->SetOnDeviceDataError(THidDataErrorEvent::Of<&TUpsUSBMon::DeviceDataError>(this));
    FHidCtl->SetOnEnumerate(THidEnumerateEvent::Of<&TUpsUSBMon::DeviceEnumerate>(this));
    // The first scan raises OnArrival for every interface present, so a
    // present bridge is open when Init returns.
    while (!FHidCtl->ScanDone()) {
        Sleep(static_cast<DWORD>(FHidCtl->DevThreadSleepTime()));
        FHidCtl->PumpWindowMessages();
    }
    return true;
}

void TUpsUSBMon::Deinit(bool Reload) {
    if (FHidDev) CloseDevice();
    FRxFifo.Clear();
    FHidCtl.reset();
    if (!Reload) FPlatformHold.reset();
    TUpsMon::Deinit(Reload);
}

void TUpsUSBMon::WaitFor(void* Arg, bool Wait, TWaitPredicate Predicate) { TUpsMon::WaitFor(Arg, Wait, Predicate); }

// ---------------------------------------------------------------- opening and closing

void TUpsUSBMon::DeviceArrival(THidDevice* HidDev) {
    // The first matching interface stays open until it goes away.
    if (FHidDev) return;
    DeviceEnumerate(HidDev, -1);
}

bool TUpsUSBMon::DeviceEnumerate(THidDevice* HidDev, int) {
    if (FDevice.empty() || !HidDev->HasReadWrite() ||
        UpperCaseAscii(HidDev->PlugInfo()->DevicePath()) != UpperCaseAscii(FDevice))
        return true;
    // The output report is built in a buffer of at most 255 bytes; a longer
    // one is no bridge of ours.  Refused before the claim, so nothing is to be
    // undone.
    THidCaps caps;
    HidDev->QueryCaps(caps);
    if (caps.OutputReportByteLength > 255) {
        WriteDevLog("!?Output report too long (" + std::to_string(caps.OutputReportByteLength) + ", " + FDevice + ")\r",
                    false);
        return false;
    }
    THidDevice* claimed = HidDev;
    if (!FHidCtl->ClaimDevice(claimed)) {
        THidPnPInfo* info = HidDev->PlugInfo();
        WriteDevLog("!?Checkout error (" + info->PhysicalDeviceObjectName() + "/" +
                        WideToCp1251(HidDev->ManufacturerText()) + "/" + WideToCp1251(HidDev->ProductText()) + "/" +
                        WideToCp1251(HidDev->SerialNumberText()) + "/" + info->DevicePath() + ")\r",
                    false);
        return false;
    }
    FHidDev = HidDev;
    InitDevice(HidDev);
    const std::string serial = WideToCp1251(HidDev->SerialNumberText());
    std::string product = WideToCp1251(HidDev->ProductText());
    if (product.empty()) product = Hex(HidDev->Attributes().ProductID, 4);
    std::string vendor = WideToCp1251(HidDev->ManufacturerText());
    if (vendor.empty()) vendor = Hex(HidDev->Attributes().VendorID, 4);
    SetDeviceInfo(vendor, product, serial);
    WriteDevLog("!!Device opened (" + FDevice + ")\r", false);
    return false;
}

void TUpsUSBMon::InitDevice(THidDevice* HidDev) {
    THidCaps caps;
    HidDev->QueryCaps(caps);
    FReportLen = CheckedCast<uint8_t>(caps.OutputReportByteLength);
    FReport.assign(FReportLen, 0);
    // A bridge that comes up may find the UPS in the middle of an answer.
    FLineUnsettled = true;
    // The device stays open and is used either way.
    WriteDevLog(HidDev->SendFeatureReport(InitData, sizeof InitData) ? "!!Init data set\r" : "!?Init data set error\r",
                false);
}

// What the FIFO holds stays: the next exchange finds it as stale input.
void TUpsUSBMon::CloseDevice() {
    FHidCtl->ReleaseDevice(FHidDev);
    FHidDev = nullptr;
    FReportLen = 0;
    FReport.clear();
    WriteDevLog("!!Device closed (" + FDevice + ")\r", false);
}

void TUpsUSBMon::DeviceRemoval(THidDevice* HidDev) {
    if (FHidDev && HidDev == FHidDev) CloseDevice();
}

void TUpsUSBMon::Reopen() {
    // An absent bridge is taken when it is plugged in.
    if (!FHidDev) return;
    CloseDevice();
    WriteDevLog("!!Try to reopen device \"" + FDevice + "\" after system wakeup...\r", false);
    FHidCtl->EnumerateDevices();
}

// ---------------------------------------------------------------- bytes

bool TUpsUSBMon::WriteData(const void* Buf, uint32_t Count, uint32_t& Written) {
    if (FReportLen < 3 || !FHidDev) return false;
    std::fill(FReport.begin(), FReport.end(), 0);
    FReport[1] = OutputMarker;
    const auto* bytes = static_cast<const uint8_t*>(Buf);
    for (uint32_t i = 0; i < Count; ++i) {
        FReport[2] = bytes[i];
        uint32_t n = 0;
        if (!FHidDev->WriteReport(FReport.data(), FReportLen, n) || n != FReportLen) return false;
    }
    Written = Count;
    return true;
}

void TUpsUSBMon::DeviceData(THidDevice* HidDev, uint8_t, const void* Data, uint16_t Size) {
    const auto* report = static_cast<const uint8_t*>(Data);  // from byte 1 of the report on
    if (!FHidDev || HidDev != FHidDev || Size < 2 || report[0] != InputMarker) return;
    FifoReserve(1);
    FifoAppend(report + 1, 1);
}

void TUpsUSBMon::DeviceDataError(THidDevice*, uint32_t Error) {
    WriteDevLog("!?Data read error (" + Hex(Error, 8) + ")\r", false);
}

uint32_t TUpsUSBMon::InCount() { return FRxFifo.Count(); }

bool TUpsUSBMon::ReadData(void* Buf, uint32_t Count, uint32_t& Read) {
    if (Count > FRxFifo.Count()) return false;
    FifoTake(Buf, Count);
    FifoReserve(0);
    Read = Count;
    return true;
}

void TUpsUSBMon::FifoReserve(uint32_t N) { FRxFifo.Reserve(N); }

void TUpsUSBMon::FifoAppend(const void* Src, uint32_t N) { FRxFifo.Append(Src, N); }

void TUpsUSBMon::FifoTake(void* Dst, uint32_t N) { FRxFifo.Take(Dst, N); }
