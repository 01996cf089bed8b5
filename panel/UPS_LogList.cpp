/*
 * Keeps the log rows in blocks of 4096 records: Add appends at the end, and Row counts back from
 * the newest.
 */
#include "panel/UPS_LogList.h"

#include "base/SysUtils.h"

bool TLogList::Add(const TLogRec& Rec, int Filter) {
    if (Rec.FKind == lkSeparator) {
        if (!FCount || TopIsSeparator()) return false;
    } else if (Filter != 0 && Rec.FKind != Filter) {
        return false;
    }
    // A new block only when all blocks are full; at 4096 records the second block starts.
    if (FCount == FBlocks.size() * BlockRecords)
        FBlocks.push_back(std::make_unique_for_overwrite<TLogRec[]>(BlockRecords));
    FBlocks[FCount / BlockRecords][FCount % BlockRecords] = Rec;
    ++FCount;
    return true;
}

void TLogList::Clear() {
    FBlocks.clear();
    FCount = 0;
}

const TLogRec& TLogList::Row(std::size_t FromTop) const {
    if (FromTop >= FCount) throw ERangeError();
    // Row 0 is the last record added.
    const std::size_t at = FCount - 1 - FromTop;
    return FBlocks[at / BlockRecords][at % BlockRecords];
}
