#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "shared/UPS_Files.h"
#include "tests/common/RecordTestUtil.h"

namespace {
using Bytes = std::vector<uint8_t>;

Bytes Header(TFileKind kind) {
    const TFileHeader h = MakeFileHeader(kind);
    Bytes b(sizeof h);
    std::memcpy(b.data(), &h, sizeof h);
    return b;
}

TEventRec Event(uint32_t id, const char* param) { return Rule(id, ekExpression, akMessage, param, "%LOAD > 80"); }

template <class Rec> void Append(Bytes& b, const Rec& r) {
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    b.insert(b.end(), p, p + sizeof r);
}
}  // namespace

TEST(FileHeader, ExactBytes) {
    const Bytes expected = {'R', 'a', 'v', 'e', 'k', 0, 43, 0, 3, 2};
    EXPECT_EQ(Header(fkLog), expected);
    EXPECT_EQ(Header(fkEvents)[8], 0);
    EXPECT_EQ(Header(fkCommands)[8], 1);
    EXPECT_EQ(Header(fkStat)[8], 2);
}

TEST(FileHeader, Acceptance) {
    struct Case {
        const char* what;
        void (*change)(Bytes&);
        bool accepted;
    };
    const Case cases[] = {
        {"valid", [](Bytes&) {}, true},
        {"version 42", [](Bytes& b) { b[6] = 42; }, true},
        {"version 0", [](Bytes& b) { b[6] = 0; }, true},
        {"version 44", [](Bytes& b) { b[6] = 44; }, false},
        {"version 0x8000 (no signed reading)",
         [](Bytes& b) {
             b[6] = 0;
             b[7] = 0x80;
         },
         false},
        {"version 0x012B (high byte counts)", [](Bytes& b) { b[7] = 1; }, false},
        {"revision 1", [](Bytes& b) { b[9] = 1; }, false},
        {"revision 3", [](Bytes& b) { b[9] = 3; }, false},
        {"statistics kind", [](Bytes& b) { b[8] = fkStat; }, false},
        {"kind 200", [](Bytes& b) { b[8] = 200; }, false},
        {"other letter case", [](Bytes& b) { b[0] = 'r'; }, false},
        {"six letters without zero", [](Bytes& b) { b[5] = 's'; }, false},
        {"zero after the third letter", [](Bytes& b) { b[3] = 0; }, false},
        {"zero in place of the first letter", [](Bytes& b) { b[0] = 0; }, false},
        {"9 bytes", [](Bytes& b) { b.resize(9); }, false},
        {"empty", [](Bytes& b) { b.clear(); }, false},
    };
    for (const auto& c : cases) {
        Bytes b = Header(fkEvents);
        c.change(b);
        EXPECT_EQ(AcceptFileHeader(b, fkEvents), c.accepted) << c.what;
    }
}

TEST(DataFile, WholeRecordsOnly) {
    Bytes file = Header(fkEvents);
    const TEventRec recs[] = {Event(1, "a"), Event(2, "b"), Event(3, "c")};
    for (const auto& r : recs) Append(file, r);
    file.resize(file.size() + 100, 0xEE);  // a partial last record

    TEventArray list;
    ASSERT_TRUE(ParseDataFile(file, list));
    ASSERT_EQ(list.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(&list[i], &recs[i], sizeof(TEventRec)), 0);

    // Header only: accepted, no records.
    EXPECT_TRUE(ParseDataFile(Header(fkEvents), list));
    EXPECT_TRUE(list.empty());

    // A rejected file leaves nothing of an earlier list behind.
    list.push_back(recs[0]);
    file[9] = 1;
    EXPECT_FALSE(ParseDataFile(file, list));
    EXPECT_TRUE(list.empty());

    // The same bytes as a log are a log of another kind: rejected too.
    std::vector<TLogRec> logs;
    EXPECT_FALSE(ParseDataFile(Header(fkEvents), logs));
    Bytes cmds = Header(fkCommands);
    cmds.resize(10 + 2 * 107 + 53);
    TCommandArray cl;
    EXPECT_TRUE(ParseDataFile(cmds, cl));
    EXPECT_EQ(cl.size(), 2u);
}

// Where an append cut short leaves a file, and where it is cut back to.
TEST(DataFile, WholeRecordsLengthDropsOnlyAPartialLastRecord) {
    struct Case {
        uint64_t size;
        std::size_t record;
        uint64_t whole;
    };
    const Case cases[] = {
        {10, 211, 10},              // header only
        {10 + 211, 211, 10 + 211},  // one whole record
        {10 + 3 * 211 + 100, 211, 10 + 3 * 211},
        {10 + 210, 211, 10},  // not even one record
        {10 + 2 * 50 + 49, 50, 10 + 2 * 50},
        {10 + 1, 50, 10},
        {9, 50, 9},  // shorter than a header: not ours to cut
        {0, 50, 0},
        {(1ull << 33) + 10 + 7, 50, (1ull << 33) + 10 + 7 - ((1ull << 33) + 7) % 50},
    };
    for (const auto& c : cases) EXPECT_EQ(WholeRecordsLength(c.size, c.record), c.whole) << c.size << "/" << c.record;
}

namespace {
template <class Rec> void ReadAnything(const Bytes& b) {
    std::vector<Rec> list;
    if (ParseDataFile(b, list)) {
        ASSERT_EQ(list.size(), (b.size() - 10) / sizeof(Rec));
    } else {
        ASSERT_TRUE(list.empty());
    }
}

// Touches every text of every record the way a reader shows it.
std::size_t TextBytes(const std::vector<TEventRec>& l) {
    std::size_t n = 0;
    for (const auto& r : l) n += r.FParameter.Str().size() + r.FExpression.Str().size();
    return n;
}
}  // namespace

// Random files and damaged valid ones: every reader either rejects them or
// reads whole records, and texts with wild length bytes stay in their fields.
TEST(DataFile, RandomBytesNeverCrashTheReaders) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 3000; ++round) {
        Bytes b;
        const std::size_t size = rng() % 1200;
        if (round % 2) {
            b = Header(static_cast<TFileKind>(rng() % 4));
            if (rng() % 3 == 0) b[rng() % 10] = static_cast<uint8_t>(rng());
        }
        while (b.size() < size) b.push_back(static_cast<uint8_t>(rng()));
        b.resize(size);
        ReadAnything<TEventRec>(b);
        ReadAnything<TCommandRec>(b);
        ReadAnything<TStatRec>(b);
        ReadAnything<TLogRec>(b);
        TEventArray events;
        if (ParseDataFile(b, events)) {
            EXPECT_LE(TextBytes(events), events.size() * 200);
        }
    }
}
