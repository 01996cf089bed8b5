// Stand-in "SetupApi.dll": the device installation entry points that the HID
// layer binds, answering from the simulator named by UPSSIM_NAME.  Records are
// checked against the platform's 64-bit layout as the real library does, so a
// caller that passes 32-bit sizes fails here as it would on a PC.
#include <windows.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/sim/SimProtocol.h"

namespace {

// The platform's records as laid out in a 64-bit process.
struct DevInfoData {
    // DevInst selects the entry in property queries, and Reserved is set to the entry's one-based
    // index when a detail call fills this record.
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};
// Reserved holds MemberIndex + 1 once enumeration has filled the record, so 0 marks a record that
// did not come from SetupDiEnumDeviceInterfaces.
struct InterfaceData {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
};
// cbSize must be the header size, 8 bytes, not the size of the allocation; DevicePath runs on past
// the declared single character.
struct InterfaceDetailA {
    DWORD cbSize;
    CHAR DevicePath[1];
};
static_assert(sizeof(DevInfoData) == 32 && sizeof(InterfaceData) == 32 && sizeof(InterfaceDetailA) == 8);

// A HID query loads the snapshot only when both flags are set.
constexpr DWORD kDigcfPresent = 0x02, kDigcfDeviceInterface = 0x10;
constexpr DWORD kSetMagic = 0x53455453;  // "SETS"
// The error returned when no entry of the set has the DevInst that the caller passes.
constexpr DWORD kErrorNoSuchDevinst = 0xE000020B;

// One IF line of a snapshot; props maps a property code to its registry type and raw bytes, taken
// from the P lines that follow it.
struct Entry {
    std::string id, path;
    DWORD devinst = 0;
    bool details = true;
    std::map<DWORD, std::pair<DWORD, std::vector<uint8_t>>> props;
};

// The set handle is this object's address; its entries are fixed when it is made, so later
// plugging or unplugging does not show in a set already open.
struct DevSet {
    DWORD magic = kSetMagic;
    std::vector<Entry> entries;
};

// Sets created minus sets destroyed, including empty non-HID sets; UpsSimOpenDeviceInfoSets reads
// it.
LONG g_openSets = 0;

// Any handle whose memory lacks the magic yields null, so a destroyed or foreign handle fails with
// ERROR_INVALID_HANDLE.
DevSet* SetOf(HANDLE h) {
    auto* s = static_cast<DevSet*>(h);
    if (!s || h == INVALID_HANDLE_VALUE || s->magic != kSetMagic) return nullptr;
    return s;
}

// The reply is "OK <n>" followed by lines "IF id devinst details path" and "P code type hex"; each
// P line belongs to the most recent IF line, and a P line before any IF is ignored.
bool LoadSnapshot(DevSet& set) {
    char name[64] = {};
    DWORD n = GetEnvironmentVariableA(sim::kNameVariable, name, sizeof name);
    // An unset or empty variable returns 0 and one too long returns the needed size of at least
    // 64, so both fall back to the default name.
    std::string simName = (n > 0 && n < sizeof name) ? name : sim::kDefaultName;
    std::string reply;
    if (!sim::Transact(simName, "SNAPSHOT", reply) || !sim::ReplyOk(reply)) return false;
    size_t pos = reply.find('\n');
    while (pos != std::string::npos) {
        size_t next = reply.find('\n', pos + 1);
        // Cuts out the text between this newline and the next one, or the rest of the reply for
        // the last line.
        std::string line = reply.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
        pos = next;
        auto w = sim::Tokenize(line);
        if (w.size() >= 5 && w[0] == "IF") {
            Entry e;
            e.id = w[1];
            e.devinst = DWORD(std::strtoul(w[2].c_str(), nullptr, 10));
            e.details = w[3] == "1";
            e.path = w[4];
            set.entries.push_back(e);
        } else if (w.size() >= 3 && w[0] == "P" && !set.entries.empty()) {
            std::vector<uint8_t> data;
            // A P line without a hex word stores an empty property.
            if (w.size() > 3) sim::ParseHex(w[3], data);
            set.entries.back().props[DWORD(std::strtoul(w[1].c_str(), nullptr, 10))] = {
                DWORD(std::strtoul(w[2].c_str(), nullptr, 10)), data};
        }
    }
    return true;
}

// Sets the last error and returns FALSE, so error paths stay single statements.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

extern "C" {

__declspec(dllexport) HANDLE WINAPI SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR, HWND, DWORD Flags) {
    auto* set = new DevSet;
    // Only present HID interfaces exist here; any other class is an empty set.
    bool hid = ClassGuid && std::memcmp(ClassGuid, &sim::kHidGuid, sizeof(GUID)) == 0 &&
               (Flags & kDigcfDeviceInterface) && (Flags & kDigcfPresent);
    // Only a simulator that cannot be reached or answers ERR makes creation fail; a non-HID query
    // still yields an empty set that counts as open.
    if (hid && !LoadSnapshot(*set)) {
        delete set;
        SetLastError(ERROR_INVALID_DATA);
        return INVALID_HANDLE_VALUE;
    }
    InterlockedIncrement(&g_openSets);
    return set;
}

__declspec(dllexport) BOOL WINAPI
    SetupDiEnumDeviceInterfaces(HANDLE DeviceInfoSet, DevInfoData* DeviceInfoData, const GUID* InterfaceClassGuid,
                                DWORD MemberIndex, InterfaceData* DeviceInterfaceData) {
    DevSet* set = SetOf(DeviceInfoSet);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    if (DeviceInfoData) return Fail(ERROR_INVALID_PARAMETER);  // the layer never narrows by device
    if (!InterfaceClassGuid || std::memcmp(InterfaceClassGuid, &sim::kHidGuid, sizeof(GUID)) != 0)
        return Fail(ERROR_NO_MORE_ITEMS);
    if (!DeviceInterfaceData || DeviceInterfaceData->cbSize != sizeof(InterfaceData))
        return Fail(ERROR_INVALID_USER_BUFFER);
    // Once MemberIndex reaches the entry count the call answers ERROR_NO_MORE_ITEMS, which ends
    // the caller's enumeration loop.
    if (MemberIndex >= set->entries.size()) return Fail(ERROR_NO_MORE_ITEMS);
    DeviceInterfaceData->InterfaceClassGuid = sim::kHidGuid;
    DeviceInterfaceData->Flags = 1;  // active
    // MemberIndex 0 stores 1, which the detail call maps back to entries[0].
    DeviceInterfaceData->Reserved = MemberIndex + 1;
    return TRUE;
}

__declspec(dllexport) BOOL WINAPI
    SetupDiGetDeviceInterfaceDetailA(HANDLE DeviceInfoSet, InterfaceData* DeviceInterfaceData,
                                     InterfaceDetailA* DeviceInterfaceDetailData, DWORD DeviceInterfaceDetailDataSize,
                                     DWORD* RequiredSize, DevInfoData* DeviceInfoData) {
    DevSet* set = SetOf(DeviceInfoSet);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    // Rejects records not filled by enumeration (Reserved 0) and indexes beyond this set.
    if (!DeviceInterfaceData || DeviceInterfaceData->cbSize != sizeof(InterfaceData) ||
        DeviceInterfaceData->Reserved == 0 || DeviceInterfaceData->Reserved > set->entries.size())
        return Fail(ERROR_INVALID_PARAMETER);
    const Entry& e = set->entries[DeviceInterfaceData->Reserved - 1];
    // An interface snapshotted with details off fails here, even for the size query.
    if (!e.details) return Fail(ERROR_INVALID_DATA);
    if (DeviceInfoData) {
        if (DeviceInfoData->cbSize != sizeof(DevInfoData)) return Fail(ERROR_INVALID_USER_BUFFER);
        DeviceInfoData->ClassGuid = sim::kHidClassGuid;
        DeviceInfoData->DevInst = e.devinst;
        DeviceInfoData->Reserved = DeviceInterfaceData->Reserved;
    }
    // The header offset of 4 plus the path and its terminator: a 100-character path needs 105
    // bytes.
    DWORD need = DWORD(offsetof(InterfaceDetailA, DevicePath) + e.path.size() + 1);
    // The size probe: a null buffer with size 0 reports the need and fails with
    // ERROR_INSUFFICIENT_BUFFER, as callers expect before they allocate.
    if (!DeviceInterfaceDetailData) {
        if (DeviceInterfaceDetailDataSize != 0) return Fail(ERROR_INVALID_USER_BUFFER);
        if (RequiredSize) *RequiredSize = need;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    // The header size is checked before the buffer size, so a 32-bit style cbSize fails even when
    // the buffer is large enough.
    if (DeviceInterfaceDetailData->cbSize != sizeof(InterfaceDetailA)) return Fail(ERROR_INVALID_USER_BUFFER);
    if (DeviceInterfaceDetailDataSize < need) {
        if (RequiredSize) *RequiredSize = need;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(DeviceInterfaceDetailData->DevicePath, e.path.c_str(), e.path.size() + 1);
    if (RequiredSize) *RequiredSize = need;
    return TRUE;
}

__declspec(dllexport) BOOL WINAPI
    SetupDiGetDeviceRegistryPropertyA(HANDLE DeviceInfoSet, DevInfoData* DeviceInfoData, DWORD Property,
                                      DWORD* PropertyRegDataType, BYTE* PropertyBuffer, DWORD PropertyBufferSize,
                                      DWORD* RequiredSize) {
    DevSet* set = SetOf(DeviceInfoSet);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    // The device record is required because its DevInst selects the entry.
    if (!DeviceInfoData || DeviceInfoData->cbSize != sizeof(DevInfoData)) return Fail(ERROR_INVALID_PARAMETER);
    const Entry* e = nullptr;
    // Entries are matched by DevInst; with duplicates the last one wins.
    for (auto& x : set->entries)
        if (x.devinst == DeviceInfoData->DevInst) e = &x;
    if (!e) return Fail(kErrorNoSuchDevinst);
    auto p = e->props.find(Property);
    if (p == e->props.end()) return Fail(ERROR_INVALID_DATA);
    // The type and the size in bytes are reported before the buffer check, so a size probe learns
    // both.
    DWORD need = DWORD(p->second.second.size());
    if (PropertyRegDataType) *PropertyRegDataType = p->second.first;
    if (RequiredSize) *RequiredSize = need;
    // A null or short buffer fails after RequiredSize is set, letting the caller allocate and call
    // again.
    if (!PropertyBuffer || PropertyBufferSize < need) return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (need) std::memcpy(PropertyBuffer, p->second.second.data(), need);
    return TRUE;
}

__declspec(dllexport) BOOL WINAPI SetupDiDestroyDeviceInfoList(HANDLE DeviceInfoSet) {
    DevSet* set = SetOf(DeviceInfoSet);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    // The magic is cleared before the delete, so this pointer no longer passes SetOf's check.
    set->magic = 0;
    delete set;
    InterlockedDecrement(&g_openSets);
    return TRUE;
}

// For leak checks of the tests: device information sets not yet destroyed.
__declspec(dllexport) LONG WINAPI UpsSimOpenDeviceInfoSets() { return g_openSets; }

}  // extern "C"
