// USB HID device access: controller, device, read thread, plug-and-play information.
//
// The controller lists the HID interfaces present on the machine, follows the
// platform's device-change broadcasts in a hidden top-level window, and hands
// devices out (claim) and takes them back (release).  A claimed device with a
// data handler and read/write access reads input reports on a thread of its
// own and hands each one to the main thread.
//
// The platform's device installation library ("SetupApi.dll") and HID library
// ("HID.dll") are bound by name at run time; the records exchanged with them
// are declared here in the platform's 64-bit layout.
#pragma once

#include <windows.h>
#include <setupapi.h>  // record types only; the entry points are bound at run time

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Classes.h"
#include "base/Handles.h"
#include "base/SysUtils.h"
#include "base/Thread.h"
#include "base/UtilWindow.h"

// The platform's HID attribute record (HIDD_ATTRIBUTES).
struct THidAttributes {
    uint32_t Size;
    uint16_t VendorID;
    uint16_t ProductID;
    uint16_t VersionNumber;
};
static_assert(sizeof(THidAttributes) == 12);
static_assert(offsetof(THidAttributes, VendorID) == 4 && offsetof(THidAttributes, VersionNumber) == 8);

// The platform's HID capability record (HIDP_CAPS).
struct THidCaps {
    uint16_t Usage;
    uint16_t UsagePage;
    uint16_t InputReportByteLength;
    uint16_t OutputReportByteLength;
    uint16_t FeatureReportByteLength;
    uint16_t Reserved[17];
    uint16_t NumberLinkCollectionNodes;
    uint16_t NumberInputButtonCaps;
    uint16_t NumberInputValueCaps;
    uint16_t NumberInputDataIndices;
    uint16_t NumberOutputButtonCaps;
    uint16_t NumberOutputValueCaps;
    uint16_t NumberOutputDataIndices;
    uint16_t NumberFeatureButtonCaps;
    uint16_t NumberFeatureValueCaps;
    uint16_t NumberFeatureDataIndices;
};
static_assert(sizeof(THidCaps) == 64);
static_assert(offsetof(THidCaps, InputReportByteLength) == 4 && offsetof(THidCaps, OutputReportByteLength) == 6);
static_assert(offsetof(THidCaps, NumberLinkCollectionNodes) == 44);

class THidDevice;
class THidDeviceController;
class THidDeviceReadThread;

using THidPlugEvent = TEvent<void(THidDevice* HidDev)>;
using THidDataEvent = TEvent<void(THidDevice* HidDev, uint8_t ReportID, const void* Data, uint16_t Size)>;
using THidDataErrorEvent = TEvent<void(THidDevice* HidDev, uint32_t Error)>;
// Returning true asks for the next device.
using THidEnumerateEvent = TEvent<bool(THidDevice* HidDev, int Idx)>;

class EHidException : public Exception {
public:
    using Exception::Exception;
};

class EControllerError : public EHidException {
public:
    using EHidException::EHidException;
};

// The plug-and-play description of one HID interface, read once when made.
class THidPnPInfo : public TObject {
public:
    // DeviceInfoSet is used only inside the constructor; the path and the
    // device information record are copied.
    THidPnPInfo(HDEVINFO DeviceInfoSet, const char* DevicePath, const SP_DEVINFO_DATA& DevData);
    ~THidPnPInfo() override;

    uint32_t DevInst() const { return FDevInst; }
    const std::string& DevicePath() const { return FDevicePath; }

    uint32_t Capabilities() const { return FCapabilities; }
    const std::string& SetupClass() const { return FSetupClass; }
    const std::string& ClassGuid() const { return FClassGuid; }
    const std::vector<std::string>& CompatibleIds() const { return FCompatibleIds; }
    uint32_t ConfigFlags() const { return FConfigFlags; }
    const std::string& DeviceDesc() const { return FDeviceDesc; }
    const std::string& Driver() const { return FDriver; }
    const std::string& FriendlyName() const { return FFriendlyName; }
    const std::vector<std::string>& HardwareIds() const { return FHardwareIds; }
    const std::vector<std::string>& LowerFilters() const { return FLowerFilters; }
    const std::string& Mfg() const { return FMfg; }
    const std::vector<std::string>& UpperFilters() const { return FUpperFilters; }
    const std::string& Address() const { return FAddress; }
    uint32_t BusNumber() const { return FBusNumber; }
    const std::string& BusTypeGuid() const { return FBusTypeGuid; }
    const std::string& Characteristics() const { return FCharacteristics; }
    uint32_t DevType() const { return FDevType; }
    const std::string& EnumeratorName() const { return FEnumeratorName; }
    uint32_t Exclusive() const { return FExclusive; }
    uint32_t LegacyBusType() const { return FLegacyBusType; }
    const std::string& LocationInformation() const { return FLocationInformation; }
    const std::string& PhysicalDeviceObjectName() const { return FPhysicalDeviceObjectName; }
    const std::string& SecuritySds() const { return FSecuritySds; }
    const std::string& Service() const { return FService; }
    uint32_t UiNumber() const { return FUiNumber; }
    const std::string& DevicePowerData() const { return FDevicePowerData; }

private:
    // The three readers: one query each; a property that cannot be read is
    // the empty string, an empty list or 0.
    static std::string RegistryText(HDEVINFO Set, SP_DEVINFO_DATA& Data, DWORD Code);
    static std::vector<std::string> RegistryMultiText(HDEVINFO Set, SP_DEVINFO_DATA& Data, DWORD Code);
    static uint32_t RegistryNumber(HDEVINFO Set, SP_DEVINFO_DATA& Data, DWORD Code);

    uint32_t FDevInst = 0;
    std::string FDevicePath;
    uint32_t FCapabilities = 0;
    std::string FSetupClass, FClassGuid;
    std::vector<std::string> FCompatibleIds;
    uint32_t FConfigFlags = 0;
    std::string FDeviceDesc, FDriver, FFriendlyName;
    std::vector<std::string> FHardwareIds, FLowerFilters;
    std::string FMfg;
    std::vector<std::string> FUpperFilters;
    std::string FAddress;
    uint32_t FBusNumber = 0;
    std::string FBusTypeGuid, FCharacteristics;
    uint32_t FDevType = 0;
    std::string FEnumeratorName;
    uint32_t FExclusive = 0, FLegacyBusType = 0;
    std::string FLocationInformation, FPhysicalDeviceObjectName, FSecuritySds, FService;
    uint32_t FUiNumber = 0;
    std::string FDevicePowerData;
};

// One HID interface as the controller lists it.  Users work with a device
// inside the controller's OnArrival/OnEnumerate/OnRemoval, or after claiming
// it; they never free it (ReleaseDevice does what is needed).
class THidDevice : public TObject {
public:
    // Takes over PnPInfo, also when it raises EControllerError ("Device cannot
    // be opened", "Device cannot be identified").
    THidDevice(std::unique_ptr<THidPnPInfo> PnPInfo, THidDeviceController* Controller);
    ~THidDevice() override;

    THidPnPInfo* PlugInfo() const { return FPlugInfo.get(); }
    const THidAttributes& Attributes() const { return FAttributes; }
    bool HasReadWrite() const { return FHasReadWrite; }

    // Device strings, cached once non-empty; empty when the device has none or
    // cannot be asked now.
    std::wstring ManufacturerText();
    std::wstring ProductText();
    std::wstring SerialNumberText();

    // All zero when the preparsed data cannot be had.
    void QueryCaps(THidCaps& Caps);
    // The buffer's first byte is the report identifier.  Both leave the
    // synchronous handle open for the next report.
    bool SendFeatureReport(const void* Buffer, uint32_t Size);
    bool WriteReport(const void* Buffer, uint32_t Size, uint32_t& Written);

    bool PluggedIn() const { return FPluggedIn; }
    bool Claimed() const { return FClaimed; }
    bool InCallback() const { return FInCallback; }
    // May the device open a handle now?
    bool CanAccess() const;

    int ReadWaitTime() const { return FReadWaitTime; }
    // Taken only within 10..10000 milliseconds.
    void SetReadWaitTime(int Value);

    const THidDataEvent& DataHandler() const { return FDataHandler; }
    const THidDataErrorEvent& ErrorHandler() const { return FErrorHandler; }
    const THidPlugEvent& UnplugHandler() const { return FUnplugHandler; }
    // Clearing the data handler stops the read thread; setting one starts it
    // when the device is claimed, plugged in and open for reading and writing.
    void AssignDataHandler(THidDataEvent Handler);
    bool HasReadThread() const { return FReadThread != nullptr; }

private:
    friend class THidDeviceController;
    friend class THidDeviceReadThread;

    bool OpenMainHandle();
    void CloseMainHandle();
    bool OpenAsyncHandle();
    void CloseAsyncHandle();
    void MarkUnplugged();
    void* LoadPreparsedData();
    void EnsureReadThread();
    void EndReadThread();
    bool BeginReportRead(void* Buffer, uint32_t Size, LPOVERLAPPED_COMPLETION_ROUTINE Completion, void* Context);
    uint32_t PendingReadCount();
    bool CancelPendingIo();
    HANDLE OpenPath(DWORD Access, DWORD Flags) const;
    std::wstring QueryString(std::wstring& Cache, bool Product);
    // The capabilities from preparsed data already loaded; opens nothing, so
    // the read thread may call it.
    void CachedCaps(THidCaps& Caps) const;

    THidDeviceController* FController = nullptr;
    // The read thread looks at these while the main thread may change them.
    std::atomic<bool> FPluggedIn{true};
    std::atomic<bool> FClaimed{false};
    std::atomic<bool> FInCallback{false};
    TFileHandle FMainHandle;
    std::atomic<HANDLE> FReadHandle{INVALID_HANDLE_VALUE};
    OVERLAPPED FReadOverlapped{};
    THidAttributes FAttributes{};
    std::unique_ptr<THidPnPInfo> FPlugInfo;
    std::wstring FManufacturer, FProduct, FSerialNumber;
    std::atomic<void*> FPreparsedData{nullptr};
    std::atomic<int> FReadWaitTime{100};
    THidDataEvent FDataHandler;
    THidDataErrorEvent FErrorHandler;
    THidPlugEvent FUnplugHandler;
    bool FHasReadWrite = false;
    std::unique_ptr<THidDeviceReadThread> FReadThread;
    bool FDelivering = false;    // a hand-over of the read thread is running its handler
    bool FPlatformHeld = false;  // this object holds a reference on the bound libraries
};

// Reads input reports of one claimed device with overlapped reads and hands
// each one, and each read that cannot be started, to the main thread.
class THidDeviceReadThread : public TThread {
public:
    explicit THidDeviceReadThread(THidDevice* Device);
    ~THidDeviceReadThread() override;
    // Asks the thread to end and wakes it from its wait at once.
    void Stop();

protected:
    void Execute() override;

private:
    void DeliverData();
    void DeliverError();
    static void CALLBACK ReadDone(DWORD ErrorCode, DWORD Bytes, LPOVERLAPPED Overlapped);
    static void CALLBACK StopWake(ULONG_PTR);
    // Waits (alertably) for the completion routine of a read that was
    // cancelled or whose handle was closed, so that no platform write into
    // the record or the buffer can come after the thread has ended.
    void AwaitCompletion();

    THidDevice* FDevice;
    uint32_t FLastError = 0;
    uint32_t FBytesRead = 0;
    std::vector<uint8_t> FReport;
    // Set by the completion routine (on this thread, inside an alertable wait).
    bool FReadCompleted = true;
    DWORD FReadError = 0;
    // The thread's own handle, through which Stop wakes its alertable wait;
    // opened by the thread when it starts, closed when the object goes.
    // While there is none, the thread looks for a stop after each wait of
    // the device's read wait time instead.
    std::atomic<HANDLE> FSelf{nullptr};
};

// Keeps the platform's device libraries bound while it lives.  A user that
// makes and frees controllers again and again holds one for as long as it
// uses them, so that the libraries are not unloaded and loaded each time:
// not every library gives back all that a load of it takes.
class THidPlatformHold {
public:
    THidPlatformHold();
    ~THidPlatformHold();
    THidPlatformHold(const THidPlatformHold&) = delete;
    THidPlatformHold& operator=(const THidPlatformHold&) = delete;
    // The libraries could be bound (with every entry point).
    bool Bound() const { return FBound; }

private:
    bool FBound;
};

class THidDeviceController : public TObject {
public:
    THidDeviceController();
    ~THidDeviceController() override;

    int DevThreadSleepTime() const { return FDevThreadSleepTime; }
    void SetDevThreadSleepTime(int Value);
    std::string Version() const { return "1.0.35"; }
    void SetVersion(const std::string&) {}

    // Plain fields.
    THidPlugEvent OnArrival;
    THidPlugEvent OnRemoval;

    const THidEnumerateEvent& OnEnumerate() const { return FOnEnumerate; }
    void SetOnEnumerate(THidEnumerateEvent Value);
    const TNotifyEvent& OnDeviceChange() const { return FOnDeviceChange; }
    // A handler with other code than the stored one rescans at once.
    void SetOnDeviceChange(TNotifyEvent Value);
    // The default handlers of new devices; a change re-points every listed
    // device whose handler has the stored handler's code.
    const THidDataEvent& OnDeviceData() const { return FOnDeviceData; }
    void SetOnDeviceData(THidDataEvent Value);
    const THidDataErrorEvent& OnDeviceDataError() const { return FOnDeviceDataError; }
    void SetOnDeviceDataError(THidDataErrorEvent Value);
    const THidPlugEvent& OnDeviceUnplug() const { return FOnDeviceUnplug; }
    void SetOnDeviceUnplug(THidPlugEvent Value);

    // Rescan and compare at once.
    void DeviceChange();
    // Raises OnEnumerate for the plugged-in devices in list order until it
    // returns false; the number of devices shown.
    int EnumerateDevices();
    bool ClaimDevice(THidDevice*& HidDev);
    void ReleaseDevice(THidDevice*& HidDev);

    // False until the first device change has been handled.
    bool ScanDone() const { return FScanDone; }
    // Dispatches every message waiting for the controller's window.
    void PumpWindowMessages();

    // Inspection: the listed devices in order, the interface class, the window.
    const std::vector<THidDevice*>& Devices() const { return FDevices; }
    const GUID& HidClassGuid() const { return FHidClassGuid; }
    HWND Window() const { return FWindow; }

private:
    friend class THidDevice;

    void DeviceWndProc(TMessage& Message);
    std::vector<std::unique_ptr<THidDevice>> ScanDevices();
    void FireArrival(THidDevice* HidDev);
    void FireRemoval(THidDevice* HidDev);
    void FireDeviceChange();
    bool FireEnumerate(THidDevice* HidDev, int Idx);
    bool ClaimAt(size_t Index);
    bool Listed(const THidDevice* HidDev) const;
    void Unlist(const THidDevice* HidDev);

    int FDevThreadSleepTime = 100;
    THidEnumerateEvent FOnEnumerate;
    TNotifyEvent FOnDeviceChange;
    THidDataEvent FOnDeviceData;
    THidDataErrorEvent FOnDeviceDataError;
    THidPlugEvent FOnDeviceUnplug;
    GUID FHidClassGuid{};
    // Plain pointers: a claimed device stays with its user after the
    // controller has gone, and a device takes itself out of the list when it
    // is freed.  The controller frees only those no user holds.
    std::vector<THidDevice*> FDevices;
    HWND FWindow = nullptr;
    bool FInDeviceChange = false;
    LPARAM FLastChangeParam = -1;
    bool FScanDone = false;
    bool FBound = false;
};
