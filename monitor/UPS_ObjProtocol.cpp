// The UPS command exchange: one command out, its answer (if any) back, every
// step traced in the device log.  The bytes themselves come from
// UPS_Protocol.h; the transport underneath is InCount, ReadData and WriteData.
#include <vector>

#include "monitor/UPS_Decode.h"
#include "monitor/UPS_Obj.h"
#include "monitor/UPS_Protocol.h"

namespace {

uint32_t PlatformTickCount() { return GetTickCount(); }

std::string Num(uint32_t v) { return std::to_string(v); }

}  // namespace

TMonitorTickCount MonitorTickCount = PlatformTickCount;

void TUpsMon::HexDump(const void* Buf, std::size_t Offset, std::size_t Count, std::string& S) {
    S = HexText(static_cast<const uint8_t*>(Buf) + Offset, Count);
}

bool TUpsMon::Execute(TCommandCode Code, const void* Data, uint32_t DataLen, void* OutBuf, uint32_t OutSize,
                      uint32_t* OutCount) {
    switch (Code) {
    case ccUPSInfo: {
        // A rating record needs somewhere to go; nothing is logged or sent without it.
        if (!OutBuf || OutSize < UPSInfoOutSize) return false;
        // Trusted only when two in a row agree: random bytes, or a packet
        // shifted by a stray byte, would give a wrong rating.
        // A byte that trails a whole answer (a UPS that sends one too many)
        // is let pass before the second read and before the first status.
        uint8_t first[StatusAnswerSize], packet[StatusAnswerSize];
        if (!ReadIdentification(first)) return false;
        FLineUnsettled = true;
        if (!ReadIdentification(packet)) return false;
        FLineUnsettled = true;
        const TUpsIdentity a = PacketIdentity(first), b = PacketIdentity(packet);
        if (a != b) {
            WriteDevLog(
                "#?Identification differs (" + HexText(a.data(), a.size()) + ", " + HexText(b.data(), b.size()) + ")\r",
                false);
            return false;
        }
        ::DecodeUPSInfo(packet, *static_cast<TUPSInfoRec*>(OutBuf));
        FIdentity = b;
        FIdentityKnown = true;
        if (OutCount) *OutCount = UPSInfoOutSize;
        return true;
    }
    case ccBeepOff:
    case ccBeepOn:
        // The beeper has one toggle command: sent only when the last status
        // shows the beeper in the other state.
        if (!BeepSwitchNeeded(Code, FStatus.FFlags)) {
            if (OutCount) *OutCount = 0;
            return true;
        }
        return DoCommand(ccBeepSwitch, Data, DataLen, OutBuf, OutSize, OutCount);
    default: return DoCommand(Code, Data, DataLen, OutBuf, OutSize, OutCount);
    }
}

bool TUpsMon::ReadIdentification(uint8_t* Packet) {
    Packet[0] = StatusRequestByte;
    uint32_t count = 0;
    if (!DoCommand(ccCustomCommand, Packet, 1, Packet, StatusAnswerSize, &count)) return false;
    // A shorter answer has been logged as received data; no warning line marks it.
    if (count == StatusAnswerSize) return true;
    FLineUnsettled = true;
    return false;
}

bool TUpsMon::LineBusy(void* Arg) {
    auto& line = *static_cast<TQuietLine*>(Arg);
    const uint32_t now = MonitorTickCount();
    if (!LineStillBusy(line, now, InCount())) return false;
    // A byte wakes the wait anyway; otherwise nothing changes before then.
    AskAgainAfter(LineQuietIn(line, now));
    return true;
}

bool TUpsMon::DoCommand(TCommandCode Code, const void* Data, uint32_t DataLen, void* OutBuf, uint32_t OutSize,
                        uint32_t* OutCount) {
    if (OutCount) *OutCount = 0;
    if (!GetOpened()) return false;
    WriteDevLog("#!Perform command (" + Num(Code) + "):\r", false);

    if (FLineUnsettled) {
        const uint32_t now = MonitorTickCount();
        TQuietLine line{now, now, InCount()};
        WaitFor(&line, true, TWaitPredicate::Of<&TUpsMon::LineBusy>(this));
        FLineUnsettled = false;
    }
    // Whatever the UPS sent since the last exchange (the answer of a command
    // that waits for none, the surplus of a long answer, the rest of a late
    // one) is not this command's answer.
    std::string hex;
    if (const uint32_t n = InCount(); n > 0) {
        WriteDevLog("?>", false);
        std::vector<uint8_t> stale(n);
        uint32_t read = 0;
        if (ReadData(stale.data(), n, read) && read == n) {
            HexDump(stale.data(), 0, n, hex);
            WriteDevLog(hex + "\r", false);
        } else {
            const DWORD err = GetLastError();
            WriteDevLog("!?Read error (" + Num(err) + ", " + Num(read) + ", " + Num(n) + ")\r", true);
        }
    }

    TCommandPlan plan;
    if (!PlanCommand(Code, Data, DataLen, OutBuf, OutSize, plan)) return false;

    const auto len = static_cast<uint32_t>(plan.Bytes.size());
    HexDump(plan.Bytes.data(), 0, len, hex);
    WriteDevLog("<<" + hex + "\r", false);
    uint32_t written = 0;
    if (!WriteData(plan.Bytes.data(), len, written) || written != len) {
        const DWORD err = GetLastError();
        WriteDevLog("!?Write error (" + Num(err) + ", " + Num(written) + ", " + Num(len) + ")\r", false);
        FLineUnsettled = true;
        return false;
    }
    if (!plan.Answer) return true;

    TAnswerWait wait{plan.Expected, MonitorTickCount()};
    WaitFor(&wait, true, TWaitPredicate::Of<&TUpsMon::AnswerPending>(this));
    WriteDevLog(">>", false);
    // Every way out below but the good ones leaves the line to settle first.
    FLineUnsettled = true;

    const uint32_t n = InCount();
    if (n == 0) {
        WriteDevLog("!?No answer or data receive error\r", true);
        return false;
    }
    if (n > plan.Expected) {
        // Left in the receive buffer: the next exchange drains it as stale input.
        WriteDevLog("!?Too many data (" + Num(n) + ", " + Num(plan.Expected) + ")\r", true);
        return false;
    }

    uint32_t read = 0;
    if (Code == ccStatus) {
        uint8_t packet[StatusAnswerSize];
        // A transport that claims more than it was asked for has not delivered.
        if (!ReadData(packet, n, read) || read == 0 || read > n) {
            WriteDevLog("!?Read error (" + Num(read) + ", " + Num(n) + ")\r", true);
            return false;
        }
        HexDump(packet, 0, read, hex);
        WriteDevLog(hex + "\r", false);
        if (read != StatusAnswerSize) {
            WriteDevLog("#?Not enough data (" + Num(read) + ", [" + hex + "]\r", true);
            return false;
        }
        const TUpsIdentity identity = PacketIdentity(packet);
        if (FIdentityKnown && identity != FIdentity) {
            WriteDevLog("#?Wrong identity (" + HexText(identity.data(), identity.size()) + ", " +
                            HexText(FIdentity.data(), FIdentity.size()) + ")\r",
                        false);
            return false;
        }
        ::DecodeStatus(packet, *static_cast<TStatusRec*>(OutBuf));
        if (OutCount) *OutCount = StatusAnswerSize;
        FLineUnsettled = false;
        return true;
    }

    if (!ReadData(OutBuf, n, read) || read == 0 || read > n) {
        const DWORD err = GetLastError();
        WriteDevLog("!?Read error (" + Num(err) + ", " + Num(read) + ", " + Num(n) + ")\r", true);
        return false;
    }
    HexDump(OutBuf, 0, read, hex);
    WriteDevLog(hex + "\r", false);
    if (OutCount) *OutCount = read;
    FLineUnsettled = false;
    return true;
}

bool TUpsMon::AnswerPending(void* Arg) {
    const auto* wait = static_cast<const TAnswerWait*>(Arg);
    const uint32_t left = AnswerTimeLeft(MonitorTickCount(), wait->StartTick, FTimeout);
    if (left == 0 || InCount() >= wait->Expected) return false;
    // Every answer byte wakes the wait; without one it sleeps out the limit.
    AskAgainAfter(left);
    return true;
}
