// The platform-free rules of the poll: the log records of the watched status
// transitions, the count of failed status reads, and the time on battery.
// No platform header, so it builds natively too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "UPS_Types.h"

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

// The time on battery after a successful status read, at the local time Now
// (a day count).  Started is the full date and time at which this stretch on
// battery began, 0 while on mains; Status.FBattStart is its time of day, as
// the panel shows it, and Status.FBattTime the duration in days.  The
// duration is measured from the full date and time, so a stretch that spans
// midnight (or several) comes out right; a clock set back below the start
// gives 0, never a negative duration.  A record whose start was zeroed
// elsewhere (the link was lost) begins a new stretch.
void UpdateBatteryTime(TStatusRec& Status, double& Started, double Now);
