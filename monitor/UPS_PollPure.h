// The platform-free rules of the poll: the log records of the watched status
// transitions, the count of failed status reads, and the time on battery.
// No platform header, so it builds natively too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/UPS_Types.h"

struct TTransitionRecord {
    TEventKind Kind;
    std::string Text;  // code page 1251
    TLogKind LogKind;
};

// The log records of the transitions in Fired (bit n = TEventKind n, as
// StatusTransitions gives them), in the order of the kinds.  AVR has none.
// The mains return is written only when the self-test flag is clear in New
// too: mains coming back as a self-test starts runs its rules unrecorded.
std::vector<TTransitionRecord> TransitionRecords(uint16_t Fired, TStatusFlags New);

// One failed status read: counted while fewer than Max have failed in a row
// (Count goes up), otherwise the link is to be dropped (true, Count as it
// was).  With Max 0 the first failure drops the link.
bool FailedReadDropsLink(uint16_t Max, uint16_t& Count);

// A stretch on battery as the monitor keeps it.  It outlives a lost link and
// a settings reload (the status record is zeroed then): only a status that
// shows mains again, or another UPS, ends it.
struct TBatteryClock {
    bool Running = false;
    uint64_t StartTick = 0;  // the monotonic millisecond count at its start
    double StartTime = 0;    // the local date and time at its start
    TUPSInfoRec Ups{};       // the UPS it was measured on
};

// Whether two ratings name the same UPS: model identifier, model letter,
// rated voltage and power (the rated frequency is read from a measurement).
bool SameUps(const TUPSInfoRec& A, const TUPSInfoRec& B);

// The time on battery after a successful status read of the UPS Ups, at the
// monotonic millisecond count Tick and the local date and time Now (a day
// count).  Status.FBattStart is the time of day at which the stretch began,
// as the panel shows it, and Status.FBattTime its duration in days, measured
// on the monotonic count: a clock change (the autumn hour, a user setting
// the clock) or midnight does not change it.  Both are 0 on mains.
void UpdateBatteryTime(TStatusRec& Status, TBatteryClock& Clock, uint64_t Tick, double Now, const TUPSInfoRec& Ups);
