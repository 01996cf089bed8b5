// The byte side of the UPS command exchange: which bytes each command code
// puts on the line, which arguments it needs, how many answer bytes it waits
// for, the hexadecimal form of the device log and the reply time limit.  Pure
// functions: the exchange itself (transport, wait, device log, decoding)
// lives in the monitor object, UPS_ObjProtocol.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/SysUtils.h"
#include "shared/UPS_Types.h"

// The UPS answers its request byte 0x01 with one packet of this many bytes.
constexpr uint32_t StatusAnswerSize = 16;
// The smallest answer buffers: the decoded status record and the rating record.
constexpr uint32_t StatusOutSize = sizeof(TStatusRec);
constexpr uint32_t UPSInfoOutSize = sizeof(TUPSInfoRec);
// The request byte of the status and of the identification (the same packet).
constexpr uint8_t StatusRequestByte = 0x01;

// What one command puts on the line and what it waits for.
struct TCommandPlan {
    std::vector<uint8_t> Bytes;  // the bytes to send, in order
    bool Answer = false;         // an answer is read back
    uint32_t Expected = 0;       // answer bytes awaited (with Answer)
};

// Checks the arguments of one exchange and lays out its bytes.  False, with
// Plan untouched, for a code without an exchange of its own (the
// identification and the two beeper commands above the switch, and every
// value past the table) and for arguments that do not fit the code: the
// power timers take exactly two data bytes, the custom command at least one
// and an answer buffer unless its size is 0, the status an answer buffer of
// at least StatusOutSize bytes.
bool PlanCommand(TCommandCode Code, const void* Data, uint32_t DataLen, const void* OutBuf, uint32_t OutSize,
                 TCommandPlan& Plan);

// For ccBeepOff and ccBeepOn: whether the beeper must be toggled to get there
// from the beeper state in Flags (the last status read).  Any other code: false.
bool BeepSwitchNeeded(TCommandCode Code, TStatusFlags Flags);

// The milliseconds left of the reply time limit, and whether it has run out.  The difference is taken modulo 2^32, so
// a tick count that wraps between the two readings still gives the true
// interval.
constexpr uint32_t AnswerTimeLeft(uint32_t Now, uint32_t StartTick, uint32_t Timeout) {
    const uint32_t elapsed = Now - StartTick;
    return elapsed >= Timeout ? 0 : Timeout - elapsed;
}
constexpr bool AnswerTimeUp(uint32_t Now, uint32_t StartTick, uint32_t Timeout) {
    return AnswerTimeLeft(Now, StartTick, Timeout) == 0;
}

// The bytes of a status packet that name the UPS: its model identifier, its
// model letter and its rating (bytes 5, 11 and 12).  Every status packet of
// the UPS that was identified carries the same ones; a packet shifted by a
// late or stray byte, or random bytes, almost never does.
using TUpsIdentity = std::array<uint8_t, 3>;
TUpsIdentity PacketIdentity(const uint8_t* Packet);

// After an exchange that failed, what the UPS still sends (the rest of a late
// answer, bytes of a line in trouble) must not become part of the next
// answer: the next command waits until no byte has come for QuietLineMs (six
// byte times on the bridge's 1200-baud line), but never longer than
// QuietLineLimitMs in all, so that a line that never falls quiet cannot hold
// the monitor.
constexpr uint32_t QuietLineMs = 50;
constexpr uint32_t QuietLineLimitMs = 1000;

struct TQuietLine {
    uint32_t StartTick = 0;   // when the wait began
    uint32_t ChangeTick = 0;  // when the count of waiting bytes last changed
    uint32_t Count = 0;       // the bytes waiting then
};
// One look at the line at Now with Count bytes waiting: true while it is to
// be waited for.  Tick differences are taken modulo 2^32.
bool LineStillBusy(TQuietLine& Line, uint32_t Now, uint32_t Count);
// The milliseconds from Now until the line counts as quiet if no byte comes
// meanwhile; 0 when it does already.
uint32_t LineQuietIn(const TQuietLine& Line, uint32_t Now);
