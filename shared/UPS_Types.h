// Records, enumerations and tables shared by the monitor and the control panel.
// The same bytes are written to files, sent through the pipe and held in
// memory, so every layout here is a contract: packed, little-endian, checked.
// No platform header: this unit builds natively too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/SysUtils.h"

// string[N]: a length byte, then up to N characters in code page 1251.
// Writers cut to N; readers never read past the field, even when the length
// byte of a damaged file claims more.
template <std::size_t N> struct ShortString {
    uint8_t Len;
    char Chars[N];

    static constexpr std::size_t Capacity = N;

    std::size_t Length() const { return Len > N ? N : Len; }
    std::string Str() const { return std::string(Chars, Length()); }
    std::string_view View() const { return std::string_view(Chars, Length()); }
    void Assign(std::string_view s) {
        std::size_t n = s.size() > N ? N : s.size();
        Len = static_cast<uint8_t>(n);
        if (n) std::memcpy(Chars, s.data(), n);
    }
    ShortString& operator=(std::string_view s) {
        Assign(s);
        return *this;
    }
};
static_assert(sizeof(ShortString<50>) == 51);

#pragma pack(push, 1)

enum TCommState : uint8_t { csOnline = 0, csOffline = 1, csDeviceFail = 2 };

enum TStatusFlag : uint8_t {
    sfACFail = 0,
    sfBattLow,
    sfBoost,
    sfBack,
    sfFail,
    sfTest,
    sfOffCountdown,
    sfAVR,
    sfOverload,
    sfShutdownDisplay,
    sfBedBatt,
    sfSchedule,
    sfGreenOff,
    sfBeepOff
};
using TStatusFlags = uint16_t;
constexpr TStatusFlags FlagBit(TStatusFlag f) { return static_cast<TStatusFlags>(1u << f); }
constexpr bool HasFlag(TStatusFlags s, TStatusFlag f) { return (s & FlagBit(f)) != 0; }

struct TStatusRec {
    float FInpVoltage;
    float FOutVoltage;
    float FInFrequency;
    float FOutFrequency;
    float FLoad;
    float FCharge;
    TStatusFlags FFlags;
    double FBattStart;
    double FBattTime;
};
static_assert(sizeof(TStatusRec) == 42);
static_assert(offsetof(TStatusRec, FFlags) == 24);
static_assert(offsetof(TStatusRec, FBattStart) == 26);
static_assert(offsetof(TStatusRec, FBattTime) == 34);

struct TDeviceInfoRec {
    ShortString<50> FVendor;
    ShortString<25> FProduct;
    ShortString<25> FSerial;
};
static_assert(sizeof(TDeviceInfoRec) == 103);
static_assert(offsetof(TDeviceInfoRec, FProduct) == 51);
static_assert(offsetof(TDeviceInfoRec, FSerial) == 77);

struct TUPSInfoRec {
    uint8_t FVersion;
    uint8_t FType;
    uint8_t FVoltage;
    uint8_t FFrequency;
    uint16_t FPower;
};
static_assert(sizeof(TUPSInfoRec) == 6);
static_assert(offsetof(TUPSInfoRec, FPower) == 4);

enum TLogKind : uint8_t { lkSeparator = 0, lkInfo, lkWarning, lkError, lkUser };

struct TLogRec {
    TLogKind FKind;
    double FTime;
    ShortString<50> FSource;
    ShortString<150> FText;
};
static_assert(sizeof(TLogRec) == 211);
static_assert(offsetof(TLogRec, FTime) == 1);
static_assert(offsetof(TLogRec, FSource) == 9);
static_assert(offsetof(TLogRec, FText) == 60);

struct TStatRec {
    double FTime;
    TStatusRec FStatus;
};
static_assert(sizeof(TStatRec) == 50);
static_assert(offsetof(TStatRec, FStatus) == 8);

enum TEventKind : uint8_t {
    ekACFail = 0,
    ekUnACFail,
    ekBattLow,
    ekUnBattLow,
    ekAVR,
    ekUnAVR,
    ekBoost,
    ekUnBoost,
    ekBack,
    ekUnBack,
    ekFail,
    ekUnFail,
    ekOver,
    ekUnOver,
    ekBedBatt,
    ekUnBedBatt,
    ekExpression,
    ekStart,
    ekExit,
    ekOffline,
    ekOnline
};
constexpr uint8_t ekLast = ekOnline;

enum TActionKind : uint8_t {
    akPowerOff = 0,
    akForcePowerOff,
    akHibernate,
    akHibernateOff,
    akPopup,
    akExec,
    akCommand,
    akMessage
};
constexpr uint8_t akLast = akMessage;

struct TEventRec {
    uint32_t FId;
    TEventKind FKind;
    TActionKind FAction;
    ShortString<100> FParameter;
    ShortString<100> FExpression;
    uint8_t FEnabled;  // Boolean: 0 false, anything else true
    uint16_t FReserved;
};
static_assert(sizeof(TEventRec) == 211);
static_assert(offsetof(TEventRec, FKind) == 4);
static_assert(offsetof(TEventRec, FAction) == 5);
static_assert(offsetof(TEventRec, FParameter) == 6);
static_assert(offsetof(TEventRec, FExpression) == 107);
static_assert(offsetof(TEventRec, FEnabled) == 208);
static_assert(offsetof(TEventRec, FReserved) == 209);

enum TCommandCode : uint8_t {
    ccStatus = 0,
    ccTest,
    ccPowerOn,
    ccEnableACRestart,
    ccDisableACRestart,
    ccPowerOff,
    ccUPSInfo,
    ccCustomCommand,
    ccGreenOn,
    ccGreenOff,
    ccWakeupNow,
    ccBeepSwitch,
    ccBeepOff,
    ccBeepOn
};
constexpr uint8_t ccLast = ccBeepOn;

struct TCommandRec {
    uint32_t FId;
    TCommandCode FCode;
    ShortString<50> FDescription;
    ShortString<50> FParameter;
};
static_assert(sizeof(TCommandRec) == 107);
static_assert(offsetof(TCommandRec, FCode) == 4);
static_assert(offsetof(TCommandRec, FDescription) == 5);
static_assert(offsetof(TCommandRec, FParameter) == 56);

enum TExprOp : uint8_t { eoEqual = 0, eoGreater, eoGreaterEqual, eoLess, eoLessEqual, eoNotEqual };

// Data files: a 10-byte header, then whole records of the file's kind.
enum TFileKind : uint8_t { fkEvents = 0, fkCommands, fkStat, fkLog };

struct TFileHeader {
    char FSignature[6];  // "Ravek" and a zero byte
    uint16_t FVersion;
    TFileKind FKind;
    uint8_t FRevision;
};
static_assert(sizeof(TFileHeader) == 10);
static_assert(offsetof(TFileHeader, FVersion) == 6);
static_assert(offsetof(TFileHeader, FKind) == 8);
static_assert(offsetof(TFileHeader, FRevision) == 9);

enum TReloadKind : uint8_t { rkOptions = 0, rkEvents = 1, rkCommands = 2 };

enum TMessageCode : uint8_t {
    mcReload = 0,
    mcTestEvent,
    mcSuspendEvents,
    mcCommand,
    mcPollNow,
    mcClearLog,
    mcStatus,
    mcDeviceInfo,
    mcUPSInfo,
    mcAnswer,
    mcNoAnswer,
    mcLogRecord,
    mcCommState,
    mcActivate,
    mcClose
};

#pragma pack(pop)

using TEventArray = std::vector<TEventRec>;
using TCommandArray = std::vector<TCommandRec>;

// The program version is 0.<FileVersion>b; the data files and the pipe name
// carry the minor number and the revision, so a change of either separates
// incompatible builds.
constexpr int VersionMajor = 0;
constexpr uint16_t FileVersion = 43;
constexpr uint8_t FileRevision = 2;
constexpr char FileSignature[] = "Ravek";

// The value names of event expressions and macros, in TStatusRec order
// (ACFTIME is the time on battery).  No name is the beginning of another.
inline constexpr std::array<std::string_view, 7> ParamNames = {"INPUT", "OUTPUT", "INFREQ", "OUTFREQ",
                                                               "LOAD",  "CHARGE", "ACFTIME"};

// The identifier of a new event or command: the largest present plus 1,
// compared unsigned; 1 for an empty list.  Never wraps: EIntOverflow when the
// largest is already 0xFFFFFFFF.
template <class Rec> uint32_t NewId(const std::vector<Rec>& List) {
    uint32_t largest = 0;
    for (const Rec& r : List)
        if (r.FId > largest) largest = r.FId;
    return CheckedAdd<uint32_t>(largest, 1u);
}

// Index of the record with the identifier, or -1.  Searches from the last
// record back, so of duplicates the later one wins.
template <class Rec> long long IndexOfId(const std::vector<Rec>& List, uint32_t Id) {
    for (std::size_t i = List.size(); i-- > 0;)
        if (List[i].FId == Id) return static_cast<long long>(i);
    return -1;
}
