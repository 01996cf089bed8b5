// The platform-free half of the pipe framing: outgoing message buffers,
// field extraction from a received payload, the message catalogue that both
// receivers apply, and the pipe's name. No platform header: this builds
// natively too, where the sanitizers run over it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "base/SysUtils.h"
#include "shared/UPS_Types.h"

// One outgoing message under construction: code byte first, payload after it.
struct TMsgBuffer {
    std::unique_ptr<uint8_t[]> FData;
    uint32_t FCapacity = 0;  // bytes allocated at FData: 256, then a multiple of 256
    uint32_t FSize = 0;      // bytes used, the code byte included
};

constexpr uint32_t MsgBlockSize = 256;

inline std::unique_ptr<TMsgBuffer> MsgCreate(uint8_t Code) {
    auto msg = std::make_unique<TMsgBuffer>();
    msg->FData = std::make_unique<uint8_t[]>(MsgBlockSize);
    msg->FCapacity = MsgBlockSize;
    msg->FSize = 1;
    msg->FData[0] = Code;
    return msg;
}

// Room for Count more bytes. The capacity jumps to the next multiple of 256
// strictly above the need, so a need of exactly 512 gives 768.
inline void MsgGrow(TMsgBuffer& Msg, uint32_t Count) {
    uint32_t need = CheckedAdd(Msg.FSize, Count);
    if (need <= Msg.FCapacity) return;
    uint32_t capacity = CheckedAdd(need / MsgBlockSize * MsgBlockSize, MsgBlockSize);
    auto data = std::make_unique<uint8_t[]>(capacity);
    std::memcpy(data.get(), Msg.FData.get(), Msg.FSize);
    Msg.FData = std::move(data);
    Msg.FCapacity = capacity;
}

inline void MsgAppend(TMsgBuffer& Msg, const void* Data, std::size_t Count) {
    if (Count > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) throw ERangeError();
    uint32_t n = static_cast<uint32_t>(Count);
    MsgGrow(Msg, n);
    if (n) std::memcpy(Msg.FData.get() + Msg.FSize, Data, n);
    Msg.FSize += n;
}

// The next field of Count bytes of a received payload of Total bytes, at Pos;
// Count 0 takes the whole rest (possibly nothing). A field that would reach
// past the payload fails and leaves Pos alone.
inline bool MsgGetField(const uint8_t* Data, uint32_t Total, uint32_t& Pos, uint32_t Count, const uint8_t*& Field) {
    uint32_t end = CheckedAdd(Pos, Count);
    if (end > Total) return false;
    Field = Data + Pos;
    Pos = Count > 0 ? end : Total;
    return true;
}

// The message catalogue. Each receiver drops, without a word, a code of the
// other direction or a payload length its code does not allow, so neither
// program acts on a message from a peer built with other record layouts.
struct TPayloadRange {
    uint32_t Min, Max;
};
constexpr uint32_t AnswerMaxLen = 256;
constexpr TPayloadRange MessagePayloads[] = {
    /* mcReload        */ {1, 1},
    /* mcTestEvent     */ {4, 4},
    /* mcSuspendEvents */ {1, 1},
    // The code, then data no longer than the answer buffer: longer data would
    // hold the monitor's one thread while the bridge passes it on byte by byte.
    /* mcCommand       */ {1, 1 + AnswerMaxLen},
    /* mcPollNow       */ {0, 0},
    /* mcClearLog      */ {0, 0},
    /* mcStatus        */ {sizeof(TStatusRec), sizeof(TStatusRec)},
    /* mcDeviceInfo    */ {sizeof(TDeviceInfoRec), sizeof(TDeviceInfoRec)},
    /* mcUPSInfo       */ {sizeof(TUPSInfoRec), sizeof(TUPSInfoRec)},
    // An empty answer is sent for commands without one; the panel has nothing to show.
    /* mcAnswer        */ {1, AnswerMaxLen},
    /* mcNoAnswer      */ {0, 0},
    /* mcLogRecord     */ {sizeof(TLogRec), sizeof(TLogRec)},
    /* mcCommState     */ {sizeof(TCommState), sizeof(TCommState)},
    /* mcActivate      */ {0, 0},
    /* mcClose         */ {1, 1},
};
static_assert(std::size(MessagePayloads) == mcClose + 1);

// The longest request the monitor takes; a longer message is dropped unread.
constexpr uint32_t RequestMaxLen = 1 + AnswerMaxLen;

inline bool PayloadFits(uint8_t Code, uint32_t Len) {
    const TPayloadRange& r = MessagePayloads[Code];
    return Len >= r.Min && Len <= r.Max;
}
// Requests, panel to monitor.
inline bool MonitorAccepts(uint8_t Code, uint32_t Len) { return Code <= mcClearLog && PayloadFits(Code, Len); }
// Notifications, monitor to panel.
inline bool PanelAccepts(uint8_t Code, uint32_t Len) {
    return Code >= mcStatus && Code <= mcClose && PayloadFits(Code, Len);
}

// The pipe's name carries the data files' version and revision, so a panel
// only ever reaches a monitor that reads and writes the same files.
constexpr std::string_view PipePrefix = "\\\\.\\pipe\\";

// "Pulvik002B02" + the trimmed "/Suffix" value.
inline std::string PipeName(std::string_view Suffix) {
    char head[32];
    std::snprintf(head, sizeof head, "Pulvik%.4X%.2X", unsigned{FileVersion}, unsigned{FileRevision});
    return std::string(head).append(Suffix);
}
