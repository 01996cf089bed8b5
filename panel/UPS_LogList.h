// The rows of the log page, without the window: the records that the filter
// lets through and the separator rows between the monitor's runs, newest on
// top.  The list view holds none of them (it asks for the rows it draws), so
// a year of log costs one copy of its shown records and nothing per row.
// No platform call here.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "shared/UPS_Types.h"

class TLogList {
public:
    // Puts Rec on top, or not, by the filter (0 = every kind, else the one
    // kind shown).  A separator (kind 0) passes every filter but never comes
    // first nor twice in a row.  True when a row was added.
    bool Add(const TLogRec& Rec, int Filter);
    void Clear();
    std::size_t Count() const { return FCount; }
    // The row FromTop places below the top (0 = newest); a separator row is
    // a record of kind lkSeparator whose texts are not shown.
    const TLogRec& Row(std::size_t FromTop) const;
    bool TopIsSeparator() const { return FCount && Row(0).FKind == lkSeparator; }

private:
    // Blocks of records, oldest first: growing never moves what is held, so
    // a record arriving at a full list costs no copy of the others.
    static constexpr std::size_t BlockRecords = 4096;
    std::vector<std::unique_ptr<TLogRec[]>> FBlocks;
    std::size_t FCount = 0;
};
