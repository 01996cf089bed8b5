#include "monitor/UPS_Protocol.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// What a code needs besides its command byte.
enum class TArgs : uint8_t {
    None,       // the byte alone, no answer
    TwoBytes,   // the byte, then exactly two data bytes; no answer
    Status,     // the byte; a status packet comes back
    Custom,     // the caller's bytes; the caller's buffer takes the answer
    NoCommand,  // no exchange of its own
};

struct TCommandEntry {
    uint8_t Byte;
    TArgs Args;
};

// Indexed by TCommandCode; the codes past the table have no exchange either.
constexpr TCommandEntry CommandTable[] = {
    {StatusRequestByte, TArgs::Status},  // ccStatus
    {0x03, TArgs::None},                 // ccTest
    {0x04, TArgs::TwoBytes},             // ccPowerOn
    {0xB9, TArgs::None},                 // ccEnableACRestart
    {0xBA, TArgs::None},                 // ccDisableACRestart
    {0xBC, TArgs::TwoBytes},             // ccPowerOff
    {0x00, TArgs::NoCommand},            // ccUPSInfo: runs as a custom exchange
    {0x00, TArgs::Custom},               // ccCustomCommand
    {0x47, TArgs::None},                 // ccGreenOn
    {0x67, TArgs::None},                 // ccGreenOff
    {0x0B, TArgs::None},                 // ccWakeupNow
    {0x05, TArgs::None},                 // ccBeepSwitch
};
static_assert(std::size(CommandTable) == ccBeepSwitch + 1);

}  // namespace

bool PlanCommand(TCommandCode Code, const void* Data, uint32_t DataLen, const void* OutBuf, uint32_t OutSize,
                 TCommandPlan& Plan) {
    if (Code >= std::size(CommandTable)) return false;
    const TCommandEntry& e = CommandTable[Code];
    const auto* data = static_cast<const uint8_t*>(Data);
    TCommandPlan p;
    switch (e.Args) {
    case TArgs::NoCommand: return false;
    case TArgs::None: p.Bytes = {e.Byte}; break;
    case TArgs::TwoBytes:
        if (!data || DataLen != 2) return false;
        p.Bytes = {e.Byte, data[0], data[1]};
        break;
    case TArgs::Status:
        if (!OutBuf || OutSize < StatusOutSize) return false;
        p.Bytes = {e.Byte};
        p.Answer = true;
        p.Expected = StatusAnswerSize;
        break;
    case TArgs::Custom:
        if (!data || DataLen < 1 || (!OutBuf && OutSize != 0)) return false;
        p.Bytes.assign(data, data + DataLen);
        p.Answer = true;
        p.Expected = OutSize;
        break;
    }
    Plan = std::move(p);
    return true;
}

bool BeepSwitchNeeded(TCommandCode Code, TStatusFlags Flags) {
    const bool off = HasFlag(Flags, sfBeepOff);
    if (Code == ccBeepOff) return !off;
    if (Code == ccBeepOn) return off;
    return false;
}

TUpsIdentity PacketIdentity(const uint8_t* Packet) { return {Packet[5], Packet[11], Packet[12]}; }

bool LineStillBusy(TQuietLine& Line, uint32_t Now, uint32_t Count) {
    if (Count != Line.Count) {
        Line.Count = Count;
        Line.ChangeTick = Now;
    }
    return LineQuietIn(Line, Now) > 0;
}

uint32_t LineQuietIn(const TQuietLine& Line, uint32_t Now) {
    const uint32_t sinceStart = Now - Line.StartTick, sinceChange = Now - Line.ChangeTick;
    if (sinceStart >= QuietLineLimitMs || sinceChange >= QuietLineMs) return 0;
    return std::min(QuietLineLimitMs - sinceStart, QuietLineMs - sinceChange);
}
