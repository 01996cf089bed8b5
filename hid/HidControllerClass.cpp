#include "hid/HidControllerClass.h"

#include <dbt.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// ---------------------------------------------------------------- platform binding

using PGetClassDevsA = HDEVINFO(WINAPI*)(const GUID*, PCSTR, HWND, DWORD);
using PEnumDeviceInterfaces = BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, const GUID*, DWORD, PSP_DEVICE_INTERFACE_DATA);
using PGetDeviceInterfaceDetailA = BOOL(WINAPI*)(HDEVINFO, PSP_DEVICE_INTERFACE_DATA,
                                                 PSP_DEVICE_INTERFACE_DETAIL_DATA_A, DWORD, PDWORD, PSP_DEVINFO_DATA);
using PGetDeviceRegistryPropertyA = BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, PDWORD, PBYTE, DWORD, PDWORD);
using PDestroyDeviceInfoList = BOOL(WINAPI*)(HDEVINFO);

using PGetHidGuid = void(WINAPI*)(LPGUID);
using PGetAttributes = BOOLEAN(WINAPI*)(HANDLE, THidAttributes*);
using PGetPreparsedData = BOOLEAN(WINAPI*)(HANDLE, void**);
using PFreePreparsedData = BOOLEAN(WINAPI*)(void*);
using PGetCaps = LONG(WINAPI*)(void*, THidCaps*);
using PGetString = BOOLEAN(WINAPI*)(HANDLE, PVOID, ULONG);
using PGetIndexedString = BOOLEAN(WINAPI*)(HANDLE, ULONG, PVOID, ULONG);
using PSetFeature = BOOLEAN(WINAPI*)(HANDLE, PVOID, ULONG);

struct TPlatform {
    HMODULE SetupLib = nullptr;
    PGetClassDevsA GetClassDevs = nullptr;
    PEnumDeviceInterfaces EnumDeviceInterfaces = nullptr;
    PGetDeviceInterfaceDetailA GetDeviceInterfaceDetail = nullptr;
    PGetDeviceRegistryPropertyA GetDeviceRegistryProperty = nullptr;
    PDestroyDeviceInfoList DestroyDeviceInfoList = nullptr;

    HMODULE HidLib = nullptr;
    PGetHidGuid GetHidGuid = nullptr;
    PGetAttributes GetAttributes = nullptr;
    PGetPreparsedData GetPreparsedData = nullptr;
    PFreePreparsedData FreePreparsedData = nullptr;
    PGetCaps GetCaps = nullptr;
    PGetString GetManufacturerString = nullptr;
    PGetString GetProductString = nullptr;
    PGetString GetSerialNumberString = nullptr;
    PGetIndexedString GetIndexedString = nullptr;
    PSetFeature SetFeature = nullptr;
};

// Bound while any controller or device object exists; every holder takes a
// reference, so a library is never unloaded under a device that still uses it.
TPlatform gApi;
int gApiRefs = 0;

template <class F> bool Entry(HMODULE lib, const char* name, F& fn) {
    fn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
    return fn != nullptr;
}

// Without the platform's error box for a missing file.
HMODULE SafeLoad(const char* name) {
    UINT old = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    HMODULE lib = LoadLibraryA(name);
    SetErrorMode(old);
    return lib;
}

// A library counts as bound only with every entry point looked up in it.
bool BindSetupApi(TPlatform& api) {
    api.SetupLib = SafeLoad("SetupApi.dll");
    if (!api.SetupLib) return false;
    bool all = Entry(api.SetupLib, "SetupDiGetClassDevsA", api.GetClassDevs);
    all = Entry(api.SetupLib, "SetupDiEnumDeviceInterfaces", api.EnumDeviceInterfaces) && all;
    all = Entry(api.SetupLib, "SetupDiGetDeviceInterfaceDetailA", api.GetDeviceInterfaceDetail) && all;
    all = Entry(api.SetupLib, "SetupDiGetDeviceRegistryPropertyA", api.GetDeviceRegistryProperty) && all;
    all = Entry(api.SetupLib, "SetupDiDestroyDeviceInfoList", api.DestroyDeviceInfoList) && all;
    return all;
}

bool BindHid(TPlatform& api) {
    api.HidLib = SafeLoad("HID.dll");
    if (!api.HidLib) return false;
    bool all = Entry(api.HidLib, "HidD_GetHidGuid", api.GetHidGuid);
    all = Entry(api.HidLib, "HidD_GetAttributes", api.GetAttributes) && all;
    all = Entry(api.HidLib, "HidD_GetPreparsedData", api.GetPreparsedData) && all;
    all = Entry(api.HidLib, "HidD_FreePreparsedData", api.FreePreparsedData) && all;
    all = Entry(api.HidLib, "HidP_GetCaps", api.GetCaps) && all;
    all = Entry(api.HidLib, "HidD_GetManufacturerString", api.GetManufacturerString) && all;
    all = Entry(api.HidLib, "HidD_GetProductString", api.GetProductString) && all;
    all = Entry(api.HidLib, "HidD_GetSerialNumberString", api.GetSerialNumberString) && all;
    all = Entry(api.HidLib, "HidD_GetIndexedString", api.GetIndexedString) && all;
    all = Entry(api.HidLib, "HidD_SetFeature", api.SetFeature) && all;
    return all;
}

bool AcquirePlatform() {
    if (gApiRefs > 0) {
        ++gApiRefs;
        return true;
    }
    TPlatform api;
    const bool ok = BindSetupApi(api) && BindHid(api);
    // A pair bound only in part goes again, the HID library first.
    TLibrary setup(api.SetupLib), hid(api.HidLib);
    if (!ok) return false;
    setup.Release();
    hid.Release();
    gApi = api;
    gApiRefs = 1;
    return true;
}

void ReleasePlatform() {
    if (gApiRefs <= 0 || --gApiRefs > 0) return;
    // Unloaded after every entry point is forgotten, the HID library first.
    TLibrary setup(gApi.SetupLib), hid(gApi.HidLib);
    gApi = TPlatform();
}

// A device information set of the bound installation library.
struct TDeviceInfoListKind {
    using THandle = HDEVINFO;
    static HDEVINFO None() { return INVALID_HANDLE_VALUE; }
    static bool Valid(HDEVINFO Set) { return Set != INVALID_HANDLE_VALUE; }
    static void Free(HDEVINFO Set) { gApi.DestroyDeviceInfoList(Set); }
};
using TDeviceInfoList = TOwner<TDeviceInfoListKind>;

// The platform's HID interface class, for when the HID library is not bound.
const GUID kHidInterfaceGuid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

constexpr DWORD kDigcfPresent = 0x02, kDigcfDeviceInterface = 0x10;
constexpr size_t kStringUnits = 254;  // 508-byte string buffers

// Registry property codes (the platform's SPDRP_ values).
enum : DWORD {
    pcDeviceDesc = 0x00,
    pcHardwareIds = 0x01,
    pcCompatibleIds = 0x02,
    pcService = 0x04,
    pcSetupClass = 0x07,
    pcClassGuid = 0x08,
    pcDriver = 0x09,
    pcConfigFlags = 0x0A,
    pcMfg = 0x0B,
    pcFriendlyName = 0x0C,
    pcLocationInformation = 0x0D,
    pcPhysicalDeviceObjectName = 0x0E,
    pcCapabilities = 0x0F,
    pcUiNumber = 0x10,
    pcUpperFilters = 0x11,
    pcLowerFilters = 0x12,
    pcBusTypeGuid = 0x13,
    pcLegacyBusType = 0x14,
    pcBusNumber = 0x15,
    pcEnumeratorName = 0x16,
    pcSecuritySds = 0x18,
    pcDevType = 0x19,
    pcExclusive = 0x1A,
    pcCharacteristics = 0x1B,
    pcAddress = 0x1C,
    pcDevicePowerData = 0x1E,
};

std::wstring UnitsUpToZero(const wchar_t* units, size_t max) {
    size_t n = 0;
    while (n < max && units[n] != 0) ++n;
    return std::wstring(units, n);
}

}  // namespace

// ================================================================ THidPnPInfo

THidPnPInfo::THidPnPInfo(HDEVINFO DeviceInfoSet, const char* DevicePath, const SP_DEVINFO_DATA& DevData) {
    SP_DEVINFO_DATA data = DevData;
    FDevInst = data.DevInst;
    FDevicePath = DevicePath ? DevicePath : "";
    HDEVINFO set = DeviceInfoSet;
    FCapabilities = RegistryNumber(set, data, pcCapabilities);
    FSetupClass = RegistryText(set, data, pcSetupClass);
    FClassGuid = RegistryText(set, data, pcClassGuid);
    FCompatibleIds = RegistryMultiText(set, data, pcCompatibleIds);
    FConfigFlags = RegistryNumber(set, data, pcConfigFlags);
    FDeviceDesc = RegistryText(set, data, pcDeviceDesc);
    FDriver = RegistryText(set, data, pcDriver);
    FFriendlyName = RegistryText(set, data, pcFriendlyName);
    FHardwareIds = RegistryMultiText(set, data, pcHardwareIds);
    FLowerFilters = RegistryMultiText(set, data, pcLowerFilters);
    FMfg = RegistryText(set, data, pcMfg);
    FUpperFilters = RegistryMultiText(set, data, pcUpperFilters);
    FAddress = RegistryText(set, data, pcAddress);
    FBusNumber = RegistryNumber(set, data, pcBusNumber);
    FBusTypeGuid = RegistryText(set, data, pcBusTypeGuid);
    FCharacteristics = RegistryText(set, data, pcCharacteristics);
    FDevType = RegistryNumber(set, data, pcDevType);
    FEnumeratorName = RegistryText(set, data, pcEnumeratorName);
    FExclusive = RegistryNumber(set, data, pcExclusive);
    FLegacyBusType = RegistryNumber(set, data, pcLegacyBusType);
    FLocationInformation = RegistryText(set, data, pcLocationInformation);
    FPhysicalDeviceObjectName = RegistryText(set, data, pcPhysicalDeviceObjectName);
    FSecuritySds = RegistryText(set, data, pcSecuritySds);
    FService = RegistryText(set, data, pcService);
    FUiNumber = RegistryNumber(set, data, pcUiNumber);
    FDevicePowerData = RegistryText(set, data, pcDevicePowerData);
}

THidPnPInfo::~THidPnPInfo() = default;

// The readers look neither at the call's result nor at the stored type: a
// failed call leaves the zeroed start of the buffer, whatever it was.
std::string THidPnPInfo::RegistryText(HDEVINFO Set, SP_DEVINFO_DATA& Data, DWORD Code) {
    char buf[1024];
    buf[0] = 0;
    DWORD type = 0;
    if (gApi.GetDeviceRegistryProperty)
        gApi.GetDeviceRegistryProperty(Set, &Data, Code, &type, reinterpret_cast<PBYTE>(buf), sizeof buf, nullptr);
    return std::string(buf, strnlen(buf, sizeof buf));
}

std::vector<std::string> THidPnPInfo::RegistryMultiText(HDEVINFO Set, SP_DEVINFO_DATA& Data, DWORD Code) {
    std::vector<char> buf(16384);
    buf[0] = 0;
    DWORD type = 0;
    if (gApi.GetDeviceRegistryProperty)
        gApi.GetDeviceRegistryProperty(Set, &Data, Code, &type, reinterpret_cast<PBYTE>(buf.data()), DWORD(buf.size()),
                                       nullptr);
    std::vector<std::string> list;
    for (size_t pos = 0; pos < buf.size();) {
        size_t n = strnlen(buf.data() + pos, buf.size() - pos);
        if (n == 0) break;
        list.emplace_back(buf.data() + pos, n);
        pos += n + 1;
    }
    return list;
}

uint32_t THidPnPInfo::RegistryNumber(HDEVINFO Set, SP_DEVINFO_DATA& Data, DWORD Code) {
    DWORD value = 0, type = 0;
    if (gApi.GetDeviceRegistryProperty)
        gApi.GetDeviceRegistryProperty(Set, &Data, Code, &type, reinterpret_cast<PBYTE>(&value), sizeof value, nullptr);
    return value;
}

// ================================================================ THidDevice

THidDevice::THidDevice(std::unique_ptr<THidPnPInfo> PnPInfo, THidDeviceController* Controller)
    : FController(Controller), FPlugInfo(std::move(PnPInfo)) {
    FPlatformHeld = AcquirePlatform();
    try {
        if (Controller) {
            AssignDataHandler(Controller->FOnDeviceData);
            FErrorHandler = Controller->FOnDeviceDataError;
            FUnplugHandler = Controller->FOnDeviceUnplug;
            SetReadWaitTime(Controller->FDevThreadSleepTime);
        }
        if (FPlugInfo) FMainHandle.Reset(OpenPath(GENERIC_READ | GENERIC_WRITE, 0));
        FHasReadWrite = FMainHandle.Valid();
        if (!FHasReadWrite && FPlugInfo) FMainHandle.Reset(OpenPath(0, 0));
        if (!FMainHandle.Valid()) throw EControllerError("Device cannot be opened");
        FAttributes.Size = sizeof(THidAttributes);
        if (!gApi.GetAttributes || !gApi.GetAttributes(FMainHandle.Get(), &FAttributes))
            throw EControllerError("Device cannot be identified");
        CloseMainHandle();
    } catch (...) {
        // Nothing is left behind, the plug-and-play record included.
        CloseMainHandle();
        FPlugInfo.reset();
        if (FPlatformHeld) ReleasePlatform();
        throw;
    }
}

THidDevice::~THidDevice() {
    AssignDataHandler(nullptr);
    FUnplugHandler = nullptr;
    CloseMainHandle();
    CloseAsyncHandle();
    if (void* p = FPreparsedData.exchange(nullptr); p && gApi.FreePreparsedData) gApi.FreePreparsedData(p);
    if (FController) FController->Unlist(this);
    FPlugInfo.reset();
    if (FPlatformHeld) ReleasePlatform();
}

bool THidDevice::CanAccess() const { return FPluggedIn && (FClaimed || FInCallback); }

// Device paths stay narrow, unlike the programs' other paths (base/Paths.h):
// the platform makes them of ASCII alone ("\\?\hid#vid_..."), which every
// code page holds alike.
HANDLE THidDevice::OpenPath(DWORD Access, DWORD Flags) const {
    return CreateFileA(FPlugInfo->DevicePath().c_str(), Access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, Flags, nullptr);
}

bool THidDevice::OpenMainHandle() {
    if (CanAccess() && !FMainHandle.Valid()) {
        FMainHandle.Reset(OpenPath(GENERIC_READ | GENERIC_WRITE, 0));
        FHasReadWrite = FMainHandle.Valid();
        if (!FHasReadWrite) FMainHandle.Reset(OpenPath(0, 0));
    }
    return FMainHandle.Valid();
}

void THidDevice::CloseMainHandle() { FMainHandle.Reset(); }

bool THidDevice::OpenAsyncHandle() {
    if (!CanAccess()) return false;
    if (FReadHandle == INVALID_HANDLE_VALUE) FReadHandle = OpenPath(GENERIC_READ, FILE_FLAG_OVERLAPPED);
    return FReadHandle != INVALID_HANDLE_VALUE;
}

void THidDevice::CloseAsyncHandle() {
    // Plain in an atomic: the read thread may take it up at the same time.
    HANDLE h = FReadHandle.exchange(INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

void THidDevice::MarkUnplugged() {
    // Marked first, so that a running read thread cannot open the path again
    // between the closing of the handles and the mark.
    FPluggedIn = false;
    CloseMainHandle();
    CloseAsyncHandle();
    if (FUnplugHandler) {
        THidPlugEvent handler = FUnplugHandler;
        FUnplugHandler = nullptr;  // runs at most once per object
        handler(this);
    }
}

void THidDevice::SetReadWaitTime(int Value) {
    if (Value >= 10 && Value <= 10000) FReadWaitTime = Value;
}

void* THidDevice::LoadPreparsedData() {
    if (!FPreparsedData && OpenMainHandle()) {
        void* p = nullptr;
        if (gApi.GetPreparsedData && gApi.GetPreparsedData(FMainHandle.Get(), &p)) FPreparsedData = p;
        CloseMainHandle();
    }
    return FPreparsedData;
}

void THidDevice::QueryCaps(THidCaps& Caps) {
    LoadPreparsedData();
    CachedCaps(Caps);
}

void THidDevice::CachedCaps(THidCaps& Caps) const {
    std::memset(&Caps, 0, sizeof Caps);
    // The platform's function is not asked without preparsed data: the answer
    // would be all zeros, and a null record is not safe to hand it.
    if (void* p = FPreparsedData; p && gApi.GetCaps) gApi.GetCaps(p, &Caps);
}

std::wstring THidDevice::QueryString(std::wstring& Cache, bool Product) {
    if (Cache.empty() && OpenMainHandle()) {
        wchar_t buf[kStringUnits] = {};
        PGetString fn = Product ? gApi.GetProductString : gApi.GetManufacturerString;
        if (fn && fn(FMainHandle.Get(), buf, sizeof buf)) Cache = UnitsUpToZero(buf, kStringUnits);
        CloseMainHandle();
    }
    return Cache;
}

std::wstring THidDevice::ManufacturerText() { return QueryString(FManufacturer, false); }
std::wstring THidDevice::ProductText() { return QueryString(FProduct, true); }

// Some devices answer the serial-number request with their language list
// (string descriptor 0); such an answer is no serial number.
std::wstring THidDevice::SerialNumberText() {
    if (FSerialNumber.empty() && OpenMainHandle()) {
        wchar_t s[kStringUnits] = {};
        if (gApi.GetSerialNumberString && gApi.GetSerialNumberString(FMainHandle.Get(), s, sizeof s)) {
            wchar_t d[kStringUnits];
            std::memset(d, 0xFF, sizeof d);
            if (gApi.GetIndexedString) gApi.GetIndexedString(FMainHandle.Get(), 0, d, sizeof d);
            // Length written into d: up to its last unit that is not 0xFFFF,
            // a terminating zero not counted.
            size_t n = 0;
            for (size_t i = kStringUnits; i-- > 0;) {
                if (d[i] != 0xFFFF) {
                    n = d[i] == 0 ? i : i + 1;
                    break;
                }
            }
            for (size_t i = 0; i < n; ++i) {
                if (s[i] != d[i]) {
                    FSerialNumber = UnitsUpToZero(s, kStringUnits);
                    break;
                }
            }
        }
        CloseMainHandle();
    }
    return FSerialNumber;
}

bool THidDevice::SendFeatureReport(const void* Buffer, uint32_t Size) {
    if (!OpenMainHandle()) return false;
    return gApi.SetFeature && gApi.SetFeature(FMainHandle.Get(), const_cast<void*>(Buffer), Size);
}

bool THidDevice::WriteReport(const void* Buffer, uint32_t Size, uint32_t& Written) {
    if (!OpenMainHandle()) return false;
    DWORD n = 0;
    BOOL ok = WriteFile(FMainHandle.Get(), Buffer, Size, &n, nullptr);
    Written = n;
    return ok != FALSE;
}

bool THidDevice::BeginReportRead(void* Buffer, uint32_t Size, LPOVERLAPPED_COMPLETION_ROUTINE Completion,
                                 void* Context) {
    if (!OpenAsyncHandle()) return false;
    std::memset(&FReadOverlapped, 0, sizeof FReadOverlapped);
    // ReadFileEx leaves hEvent to the caller: it carries the reading thread.
    FReadOverlapped.hEvent = Context;
    return ReadFileEx(FReadHandle, Buffer, Size, &FReadOverlapped, Completion) != FALSE;
}

uint32_t THidDevice::PendingReadCount() {
    HANDLE h = FReadHandle;
    DWORD n = 0;
    if (h == INVALID_HANDLE_VALUE || !GetOverlappedResult(h, &FReadOverlapped, &n, FALSE)) return 0;
    return n;
}

bool THidDevice::CancelPendingIo() {
    using PCancelIo = BOOL(WINAPI*)(HANDLE);
    static const PCancelIo cancel = reinterpret_cast<PCancelIo>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CancelIo")));
    HANDLE h = FReadHandle;
    if (h == INVALID_HANDLE_VALUE || !cancel) return false;
    return cancel(h) != FALSE;
}

void THidDevice::AssignDataHandler(THidDataEvent Handler) {
    if (!Handler) EndReadThread();
    FDataHandler = Handler;
    EnsureReadThread();
}

void THidDevice::EnsureReadThread() {
    if (!FDataHandler || !FPluggedIn || !FClaimed || !FHasReadWrite || FReadThread) return;
    // Opened here rather than by the thread when it first runs: a device
    // keeps an input report only for the handles open when it comes, and the
    // answer to the claimer's first output report may come before a new
    // thread is scheduled on a busy machine.  The thread's first read then
    // finds it waiting.
    OpenAsyncHandle();
    FReadThread = std::make_unique<THidDeviceReadThread>(this);
}

void THidDevice::EndReadThread() {
    if (!FReadThread) return;
    // The thread waits for the handler that is running; waiting for the
    // thread here would wait for ever.
    if (FDelivering) throw EHidException("A device's read thread cannot be stopped from its own data or error handler");
    FReadThread->Stop();
    // The thread may be handing a report over right now: keep carrying out
    // hand-overs until it has ended.
    while (!FReadThread->Finished()) CheckSynchronize(5);
    FReadThread.reset();
}

// ================================================================ THidDeviceReadThread

THidDeviceReadThread::THidDeviceReadThread(THidDevice* Device) : TThread(true), FDevice(Device) {
    THidCaps caps;
    Device->QueryCaps(caps);
    FReport.assign(caps.InputReportByteLength, 0);
    Start();
}

THidDeviceReadThread::~THidDeviceReadThread() {
    Stop();
    WaitFor();
    // Plain in an atomic: a stop from another thread reads it.
    if (HANDLE self = FSelf.exchange(nullptr)) CloseHandle(self);
}

void THidDeviceReadThread::Stop() {
    Terminate();
    // A thread that has not opened its handle yet finds the stop before it
    // first waits (both marks are set before they are looked at).
    if (HANDLE self = FSelf.load()) QueueUserAPC(StopWake, self, 0);
}

// Its being run is what ends the alertable wait.
void CALLBACK THidDeviceReadThread::StopWake(ULONG_PTR) {}

void CALLBACK THidDeviceReadThread::ReadDone(DWORD ErrorCode, DWORD, LPOVERLAPPED Overlapped) {
    auto* self = static_cast<THidDeviceReadThread*>(Overlapped->hEvent);
    self->FReadError = ErrorCode;
    self->FReadCompleted = true;
}

void THidDeviceReadThread::Execute() {
    // An idle thread that would wake every read wait time only to look for a
    // stop costs a wake-up ten times a second for as long as the monitor
    // runs; the stop wakes it instead.  Without its handle it looks as before.
    FSelf = OpenThread(THREAD_SET_CONTEXT, FALSE, GetCurrentThreadId());
    const bool stopWakes = FSelf.load() != nullptr;
    try {
        while (!Terminated()) {
            const DWORD idleWait = stopWakes ? INFINITE : DWORD(FDevice->FReadWaitTime);
            THidCaps caps;
            FDevice->CachedCaps(caps);
            // Never more than the buffer made for this thread holds.
            size_t len = std::min<size_t>(caps.InputReportByteLength, FReport.size());
            if (len == 0) {
                // A device without input reports: nothing to read, only the stop to wait for.
                SleepEx(idleWait, TRUE);
                continue;
            }
            std::memset(FReport.data(), 0, len);
            FReadCompleted = false;
            FReadError = 0;
            if (FDevice->BeginReportRead(FReport.data(), uint32_t(len), ReadDone, this)) {
                DWORD lastWait;
                do {
                    lastWait = SleepEx(idleWait, TRUE);
                } while (!Terminated() && lastWait != WAIT_IO_COMPLETION);
                if (Terminated()) break;  // a report that came at the same moment is dropped
                FBytesRead = FDevice->PendingReadCount();
                if (FBytesRead > 0) {
                    Synchronize([this] { DeliverData(); });
                } else {
                    // A read that ended without data (a device going away) would
                    // otherwise be retried in a tight loop.
                    SleepEx(FDevice->FReadWaitTime, TRUE);
                }
            } else {
                FReadCompleted = true;
                FLastError = GetLastError();
                Synchronize([this] { DeliverError(); });
                // Retried after one wait period rather than at once: a device
                // whose access has gone fails every start, and an immediate
                // retry would spin and flood the main thread with errors.
                if (!Terminated()) SleepEx(FDevice->FReadWaitTime, TRUE);
            }
        }
    } catch (...) {
        // A handler's exception ends the reading; the pending read is still
        // cleaned up below.
    }
    // A read still pending (the stop came first) is cancelled.
    if (!FReadCompleted) FDevice->CancelPendingIo();
    AwaitCompletion();
}

void THidDeviceReadThread::AwaitCompletion() {
    for (int i = 0; !FReadCompleted && i < 100; ++i) SleepEx(10, TRUE);
}

void THidDeviceReadThread::DeliverData() {
    FDevice->FDelivering = true;
    const TScopeGuard delivered([this] { FDevice->FDelivering = false; });
    if (FDevice->FDataHandler) FDevice->FDataHandler(FDevice, FReport[0], FReport.data() + 1, uint16_t(FBytesRead - 1));
}

void THidDeviceReadThread::DeliverError() {
    FDevice->FDelivering = true;
    const TScopeGuard delivered([this] { FDevice->FDelivering = false; });
    if (FDevice->FErrorHandler) FDevice->FErrorHandler(FDevice, FLastError);
}

// ================================================================ THidPlatformHold

THidPlatformHold::THidPlatformHold() : FBound(AcquirePlatform()) {}

THidPlatformHold::~THidPlatformHold() {
    if (FBound) ReleasePlatform();
}

// ================================================================ THidDeviceController

THidDeviceController::THidDeviceController() {
    FBound = AcquirePlatform();
    if (FBound) {
        gApi.GetHidGuid(&FHidClassGuid);
        try {
            FWindow = AllocateHWnd(TWndMethod::Of<&THidDeviceController::DeviceWndProc>(this));
        } catch (const Exception&) {
            FWindow = nullptr;  // treated below like a controller without broadcasts
        }
    }
    if (FWindow) {
        // The first scan runs when the creating thread next dispatches the
        // window's messages, not inside the constructor.
        PostMessageA(FWindow, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, LPARAM(-1));
    } else {
        if (!FBound) FHidClassGuid = kHidInterfaceGuid;
        // No broadcasts can reach us: users waiting for the first scan go on without devices.
        FScanDone = true;
    }
}

THidDeviceController::~THidDeviceController() {
    FOnDeviceChange = nullptr;
    FOnDeviceUnplug = nullptr;
    FOnEnumerate = nullptr;
    if (FWindow) DeallocateHWnd(FWindow);
    FWindow = nullptr;
    std::vector<THidDevice*> list;
    list.swap(FDevices);
    for (THidDevice* dev : list) {
        dev->FController = nullptr;
        // A claimed device stays with its user, who must still release it.
        if (dev->FClaimed)
            dev->MarkUnplugged();
        else
            delete dev;  // unclaimed: the controller's own (FDevices holds plain pointers)
    }
    if (FBound) ReleasePlatform();
}

bool THidDeviceController::Listed(const THidDevice* HidDev) const {
    return std::find(FDevices.begin(), FDevices.end(), HidDev) != FDevices.end();
}

void THidDeviceController::Unlist(const THidDevice* HidDev) {
    FDevices.erase(std::remove(FDevices.begin(), FDevices.end(), HidDev), FDevices.end());
}

void THidDeviceController::DeviceWndProc(TMessage& Message) {
    if (Message.Msg == WM_DEVICECHANGE && Message.WParam == DBT_DEVNODES_CHANGED && !FInDeviceChange) {
        FLastChangeParam = Message.LParam;
        FInDeviceChange = true;
        // Reset also when a handler raises, or later broadcasts would be ignored for good.
        const TScopeGuard reset([this] { FInDeviceChange = false; });
        DeviceChange();
        FScanDone = true;
    }
    Message.Result = DefWindowProcA(FWindow, Message.Msg, Message.WParam, Message.LParam);
}

// The devices come unlisted (no controller): freeing one touches no list.
std::vector<std::unique_ptr<THidDevice>> THidDeviceController::ScanDevices() {
    std::vector<std::unique_ptr<THidDevice>> found;
    if (!FBound) return found;
    const TDeviceInfoList list(
        gApi.GetClassDevs(&FHidClassGuid, nullptr, nullptr, kDigcfPresent | kDigcfDeviceInterface));
    if (!list.Valid()) return found;
    const HDEVINFO set = list.Get();
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA iface{};
        iface.cbSize = sizeof iface;
        if (!gApi.EnumDeviceInterfaces(set, nullptr, &FHidClassGuid, index, &iface)) break;
        SP_DEVINFO_DATA devData{};
        devData.cbSize = sizeof devData;
        DWORD required = 0;
        SetLastError(0);
        gApi.GetDeviceInterfaceDetail(set, &iface, nullptr, 0, &required, &devData);
        if (required == 0 || GetLastError() != ERROR_INSUFFICIENT_BUFFER) continue;
        // Zeroed, never smaller than the record's fixed part, and one zero
        // byte past what the platform may fill, so the path always ends.
        std::vector<uint8_t> buf(std::max<size_t>(required, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) + 1);
        auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(buf.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (!gApi.GetDeviceInterfaceDetail(set, &iface, detail, required, nullptr, &devData)) continue;
        const char* path =
            reinterpret_cast<const char*>(buf.data() + offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath));
        auto info = std::make_unique<THidPnPInfo>(set, path, devData);
        try {
            found.push_back(std::make_unique<THidDevice>(std::move(info), this));  // it owns info, also when it raises
            found.back()->FController = nullptr;
        } catch (...) {
            // Interfaces that cannot be opened or identified are skipped.
        }
    }
    return found;
}

void THidDeviceController::DeviceChange() {
    bool changed = FLastChangeParam == -1;
    std::vector<std::unique_ptr<THidDevice>> fresh = ScanDevices();
    auto inScan = [&fresh](uint32_t devInst) {
        for (auto& dev : fresh)
            if (dev && dev->FPlugInfo->DevInst() == devInst) return true;
        return false;
    };

    // Removals, from the last listed device to the first.  A handler may
    // release devices, which takes them out of the list: only devices still
    // listed are looked at.
    std::vector<THidDevice*> listed = FDevices;
    for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
        THidDevice* dev = *it;
        if (!Listed(dev)) continue;
        if (dev->FPluggedIn && inScan(dev->FPlugInfo->DevInst())) continue;
        dev->MarkUnplugged();
        FireRemoval(dev);
        if (Listed(dev)) {
            dev->FInCallback = false;
            if (!dev->FClaimed) {
                Unlist(dev);
                dev->FController = nullptr;
                delete dev;  // unclaimed: the controller's own (FDevices holds plain pointers)
            }
        }
        changed = true;
    }

    // Interfaces already listed: the listed object stays, with its claim,
    // handlers and thread.
    for (auto& dev : fresh) {
        for (THidDevice* old : FDevices) {
            if (old->FPluggedIn && old->FPlugInfo->DevInst() == dev->FPlugInfo->DevInst()) {
                dev.reset();
                break;
            }
        }
    }

    // Arrivals, in scan order; each is listed before its event so that the
    // handler can claim it.
    for (auto& dev : fresh) {
        if (!dev) continue;
        THidDevice* arrived = dev.release();
        arrived->FController = this;
        FDevices.push_back(arrived);
        changed = true;
        FireArrival(arrived);
    }

    if (changed) FireDeviceChange();
}

// The device's in-callback mark goes when the handler is over, however it
// ends, unless the handler made the device go away.
void THidDeviceController::FireArrival(THidDevice* HidDev) {
    if (!OnArrival) return;
    HidDev->FInCallback = true;
    const TScopeGuard unmark([this, HidDev] {
        if (Listed(HidDev)) HidDev->FInCallback = false;
    });
    OnArrival(HidDev);
}

void THidDeviceController::FireRemoval(THidDevice* HidDev) {
    if (!OnRemoval) return;
    HidDev->FInCallback = true;
    OnRemoval(HidDev);
}

void THidDeviceController::FireDeviceChange() {
    if (FOnDeviceChange) FOnDeviceChange(this);
}

bool THidDeviceController::FireEnumerate(THidDevice* HidDev, int Idx) {
    if (!FOnEnumerate) return false;
    bool result;
    {
        HidDev->FInCallback = true;
        const TScopeGuard unmark([this, HidDev] {
            if (Listed(HidDev)) HidDev->FInCallback = false;
        });
        result = FOnEnumerate(HidDev, Idx);
    }
    if (Listed(HidDev) && !HidDev->FClaimed) {
        HidDev->CloseMainHandle();
        HidDev->CloseAsyncHandle();
    }
    return result;
}

int THidDeviceController::EnumerateDevices() {
    FScanDone = false;
    const TScopeGuard done([this] { FScanDone = true; });
    int count = 0;
    for (size_t idx = 0; idx < FDevices.size(); ++idx) {
        THidDevice* dev = FDevices[idx];
        if (!dev->FPluggedIn) continue;
        ++count;
        if (!FireEnumerate(dev, int(idx))) break;
    }
    return count;
}

bool THidDeviceController::ClaimDevice(THidDevice*& HidDev) {
    auto it = std::find(FDevices.begin(), FDevices.end(), HidDev);
    if (it == FDevices.end()) {
        HidDev = nullptr;
        return false;
    }
    if (HidDev->FClaimed) return false;
    return ClaimAt(size_t(it - FDevices.begin()));
}

bool THidDeviceController::ClaimAt(size_t Index) {
    THidDevice* dev = FDevices.at(Index);
    dev->FClaimed = true;
    dev->EnsureReadThread();
    return true;
}

void THidDeviceController::ReleaseDevice(THidDevice*& HidDev) {
    if (!HidDev) return;
    THidDevice* dev = HidDev;
    dev->EndReadThread();
    dev->CloseMainHandle();
    dev->CloseAsyncHandle();
    if (dev->FPluggedIn)
        dev->FClaimed = false;
    else
        // Its hardware is gone, and the user's claim was all that kept it:
        // its life ends in this call, which also takes it out of the list.
        delete dev;
    HidDev = nullptr;
}

void THidDeviceController::PumpWindowMessages() {
    MSG msg;
    while (FWindow && PeekMessageA(&msg, FWindow, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        TranslateMessage(&msg);
        // A handler's exception comes out here, not inside the platform's frames.
        DispatchMessageChecked(msg);
    }
}

// A handler that differs only in its object is stored too (events must not
// reach an object the user has replaced), but only a change of code rescans.
void THidDeviceController::SetOnDeviceChange(TNotifyEvent Value) {
    if (Value == FOnDeviceChange) return;
    bool otherCode = !Value.SameCode(FOnDeviceChange);
    FOnDeviceChange = Value;
    if (otherCode) DeviceChange();
}

void THidDeviceController::SetOnEnumerate(THidEnumerateEvent Value) { FOnEnumerate = Value; }

void THidDeviceController::SetOnDeviceData(THidDataEvent Value) {
    if (Value == FOnDeviceData) return;
    std::vector<THidDevice*> list = FDevices;  // stopping a thread runs hand-overs
    for (THidDevice* dev : list)
        if (Listed(dev) && dev->FDataHandler.SameCode(FOnDeviceData)) dev->AssignDataHandler(Value);
    FOnDeviceData = Value;
}

void THidDeviceController::SetOnDeviceDataError(THidDataErrorEvent Value) {
    if (Value == FOnDeviceDataError) return;
    for (THidDevice* dev : FDevices)
        if (dev->FErrorHandler.SameCode(FOnDeviceDataError)) dev->FErrorHandler = Value;
    FOnDeviceDataError = Value;
}

void THidDeviceController::SetOnDeviceUnplug(THidPlugEvent Value) {
    if (Value == FOnDeviceUnplug) return;
    for (THidDevice* dev : FDevices)
        if (dev->FUnplugHandler.SameCode(FOnDeviceUnplug)) dev->FUnplugHandler = Value;
    FOnDeviceUnplug = Value;
}

void THidDeviceController::SetDevThreadSleepTime(int Value) {
    if (Value == FDevThreadSleepTime) return;
    for (THidDevice* dev : FDevices)
        if (dev->FReadWaitTime == FDevThreadSleepTime) dev->SetReadWaitTime(Value);
    FDevThreadSleepTime = Value;
}
