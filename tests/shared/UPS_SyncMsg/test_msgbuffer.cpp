#include <gtest/gtest.h>

#include "shared/UPS_SyncMsg.h"

TEST(MsgBuffer, CapacityStepsKeepContents) {
    struct Case {
        std::vector<uint32_t> appends;
        uint32_t size, capacity;
    };
    const Case cases[] = {
        {{}, 1, 256},         {{255}, 256, 256}, {{256}, 257, 512},
        {{255, 1}, 257, 512}, {{511}, 512, 768}, {{100, 411, 1}, 513, 768},
    };
    for (const Case& c : cases) {
        auto msg = MsgCreate(mcCommand);
        std::vector<uint8_t> expect{mcCommand};
        for (uint32_t n : c.appends) {
            std::vector<uint8_t> chunk(n);
            for (uint32_t i = 0; i < n; ++i) chunk[i] = static_cast<uint8_t>(expect.size() + i);
            MsgAppend(*msg, chunk.data(), n);
            expect.insert(expect.end(), chunk.begin(), chunk.end());
        }
        SCOPED_TRACE(c.size);
        EXPECT_EQ(msg->FSize, c.size);
        EXPECT_EQ(msg->FCapacity, c.capacity);
        EXPECT_EQ(std::vector<uint8_t>(msg->FData.get(), msg->FData.get() + msg->FSize), expect);
    }
}

TEST(MsgBuffer, OversizedCountsStopInsteadOfWrapping) {
    auto msg = MsgCreate(mcAnswer);
    EXPECT_THROW(MsgGrow(*msg, 0xFFFFFFFFu), EIntOverflow);
    uint8_t b = 0;
    EXPECT_THROW(MsgAppend(*msg, &b, 0x80000000u), ERangeError);
    EXPECT_EQ(msg->FSize, 1u);
    EXPECT_EQ(msg->FCapacity, 256u);
}

TEST(MsgGetField, Table) {
    const uint8_t data[5] = {10, 11, 12, 13, 14};
    struct Case {
        uint32_t total, pos, count;
        bool ok;
        uint32_t posAfter;
        int fieldAt;
    };
    const Case cases[] = {
        {5, 0, 1, true, 1, 0},                           // first byte
        {5, 1, 0, true, 5, 1},                           // the rest
        {5, 0, 6, false, 0, -1},                         // past the end: Pos kept
        {5, 0, 5, true, 5, 0},   {5, 5, 0, true, 5, 5},  // empty rest
        {5, 6, 0, false, 6, -1}, {0, 0, 0, true, 0, 0},  // empty payload
        {5, 4, 2, false, 4, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.total << "/" << c.pos << "/" << c.count);
        uint32_t pos = c.pos;
        const uint8_t* field = nullptr;
        EXPECT_EQ(MsgGetField(data, c.total, pos, c.count, field), c.ok);
        EXPECT_EQ(pos, c.posAfter);
        EXPECT_EQ(field, c.ok ? data + c.fieldAt : nullptr);
    }
    uint32_t pos = 0xFFFFFFFFu;
    const uint8_t* field = nullptr;
    EXPECT_THROW(MsgGetField(data, 5, pos, 1, field), EIntOverflow);
}

TEST(Catalogue, EachReceiverTakesOnlyItsCodesAndLengths) {
    struct Case {
        uint8_t code;
        uint32_t len;
        bool monitor, panel;
    };
    const Case cases[] = {
        {mcReload, 1, true, false},
        {mcReload, 0, false, false},
        {mcReload, 2, false, false},
        {mcTestEvent, 4, true, false},
        {mcTestEvent, 3, false, false},
        {mcTestEvent, 5, false, false},
        {mcSuspendEvents, 1, true, false},
        {mcCommand, 0, false, false},
        {mcCommand, 1, true, false},
        {mcCommand, 257, true, false},
        {mcCommand, 258, false, false},
        {mcPollNow, 0, true, false},
        {mcPollNow, 1, false, false},
        {mcClearLog, 0, true, false},
        {mcStatus, 42, false, true},
        {mcStatus, 41, false, false},
        {mcStatus, 43, false, false},
        {mcDeviceInfo, 103, false, true},
        {mcUPSInfo, 6, false, true},
        {mcAnswer, 0, false, false},
        {mcAnswer, 1, false, true},
        {mcAnswer, 256, false, true},
        {mcAnswer, 257, false, false},
        {mcNoAnswer, 0, false, true},
        {mcNoAnswer, 1, false, false},
        {mcLogRecord, 211, false, true},
        {mcLogRecord, 210, false, false},
        {mcCommState, 1, false, true},
        {mcActivate, 0, false, true},
        {mcClose, 1, false, true},
        {mcClose, 0, false, false},
        {15, 0, false, false},
        {200, 1, false, false},
        {255, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int{c.code} << "/" << c.len);
        EXPECT_EQ(MonitorAccepts(c.code, c.len), c.monitor);
        EXPECT_EQ(PanelAccepts(c.code, c.len), c.panel);
    }
}

TEST(PipeName, VersionDigitsThenSuffix) {
    EXPECT_EQ(PipeName(""), "Pulvik002B02");
    EXPECT_EQ(PipeName("ups2"), "Pulvik002B02ups2");
}
