// The UPS command exchange against a scripted UPS: the answers reach the
// monitor through a real second thread and the monitor's wake-up path, and
// every check of the device log compares its bytes.
//
// The reply wait reads a virtual clock that moves on one step per reading,
// but only while no answer piece is still on its way: a time-out then falls
// exactly where the time limit lies, however slow the machine, and an answer
// that is on its way always gets in first.  A test that wants a time-out
// while bytes are on their way lets it run on.  A wait that never ends stops
// with an exception after a great many readings.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "monitor/UPS_Decode.h"
#include "monitor/UPS_Protocol.h"
#include "tests/common/RefusedArguments.h"
#include "tests/common/TestMon.h"
#include "tests/monitor/UPS_ObjProtocol/ScriptedUps.h"

namespace {

struct VirtualClock {
    static inline uint32_t now = 0, step = 0;
    static inline int reads = 0;
    static inline bool runWhilePending = false;
    static inline const TScriptedUps* ups = nullptr;
    static uint32_t Tick() {
        if (++reads > 20000) throw Exception("the reply wait never ended");
        if (runWhilePending || ups->Pending() == 0) now += step;
        return now;
    }
};

// The wait sleeps as long as the clock says its limit allows, which in real
// time is far longer than a virtual step: an empty wake-up every 10 ms makes
// it look at the clock again, as a wait that is told nothing does.
struct ClockHook {
    TMonitorTickCount saved = MonitorTickCount;
    std::atomic<bool> ticking{true};
    std::thread ticker;
    ClockHook(const TScriptedUps& ups, uint32_t start, uint32_t step) {
        VirtualClock::now = start;
        VirtualClock::step = step;
        VirtualClock::reads = 0;
        VirtualClock::runWhilePending = false;
        VirtualClock::ups = &ups;
        MonitorTickCount = VirtualClock::Tick;
        ticker = std::thread([this, wnd = ups.Window()] {
            while (ticking) {
                Sleep(WaitStepMs);
                PostMessageA(wnd, WM_WAKEMAIN, 0, 0);
            }
        });
    }
    ~ClockHook() {
        ticking = false;
        ticker.join();
        MonitorTickCount = saved;
    }
};

// A status packet of the second family, on mains, with its 32 digits.
const TBytes kPacket = {0xDC, 0x02, 0x32, 0x32, 0x5A, 0x01, 0x9C, 0x00, 0x00, 0x00, 0x00, 0x4B, 0x59, 0x00, 0x00, 0x7F};
const char kPacketHex[] = "DC0232325A019C000000004B5900007F";

TReply Silent(const TBytes&) { return {}; }

struct Exchange : ::testing::Test {
    MonitorFolder f{"proto"};
    TScriptedUps m{f.suffix};
    std::size_t mark = 0;
    TStatusRec before{};

    void SetUp() override {
        mark = m.OpenDeviceLog("Device.log");
        ASSERT_GT(mark, 0u) << "the device log is open";
        m.PretendRunning();
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        // A record the decoder would change everywhere.
        before.FInpVoltage = before.FOutVoltage = before.FLoad = 1.5f;
        before.FFlags = 0x3FFF;
        before.FBattStart = 0.25;
        before.FBattTime = 0.125;
        m.Status() = before;
    }
    void TearDown() override { m.Settle(); }

    // What the device log gained since the last call.
    std::string Trace() {
        std::string s = m.DeviceLog(mark);
        mark += s.size();
        return s;
    }
    void Answer(TReply reply) {
        m.Script = [reply](const TBytes&) { return reply; };
    }
    bool Status(uint32_t outSize = 42, uint32_t* count = nullptr) {
        return m.Execute(ccStatus, nullptr, 0, &m.Status(), outSize, count);
    }
    bool StatusUnchanged() { return std::memcmp(&m.Status(), &before, sizeof before) == 0; }
};

TEST_F(Exchange, StatusAnswerInPiecesIsDecodedAndLeavesThreeLines) {
    ClockHook clock(m, 1000, 0);  // frozen: only the 16th byte can end the wait
    Answer(InPieces(kPacket, 5, 30, 10));
    uint32_t count = 99;
    ASSERT_TRUE(Status(42, &count));
    EXPECT_EQ(count, 16u);
    TStatusRec expected = before;
    ::DecodeStatus(kPacket.data(), expected);
    EXPECT_EQ(std::memcmp(&m.Status(), &expected, sizeof expected), 0);
    EXPECT_EQ(m.Writes, std::vector<TBytes>{{0x01}});
    EXPECT_EQ(Trace(), std::string("#!Perform command (0):\r<<01\r>>") + kPacketHex + "\r");
}

TEST_F(Exchange, SilentUpsTimesOutByThePlatformClock) {
    m.SetTimeout(100);
    m.Script = Silent;
    const DWORD start = GetTickCount();
    EXPECT_FALSE(Status());
    EXPECT_GE(GetTickCount() - start, 90u);
    EXPECT_TRUE(StatusUnchanged());
    EXPECT_EQ(Trace(), "#!Perform command (0):\r<<01\r>>\r!?No answer or data receive error\r");
}

TEST_F(Exchange, ShortAndLongStatusAnswersFailAndTheSurplusIsStaleNextTime) {
    ClockHook clock(m, 0, 50);
    TBytes fifteen(kPacket.begin(), kPacket.end() - 1);
    Answer(InPieces(fifteen, 4, 20));
    EXPECT_FALSE(Status());
    EXPECT_TRUE(StatusUnchanged());
    const std::string hex15 = std::string(kPacketHex).substr(0, 30);
    EXPECT_EQ(Trace(), "#!Perform command (0):\r<<01\r>>" + hex15 + "\r\r#?Not enough data (15, [" + hex15 + "]\r");
    EXPECT_EQ(VirtualClock::now, 50u * 10) << "a short answer waits out the time limit";

    TBytes seventeen = kPacket;
    seventeen.push_back(0xEE);
    Answer(InPieces(seventeen, 17, 10));
    EXPECT_FALSE(Status());
    EXPECT_TRUE(StatusUnchanged());
    EXPECT_EQ(Trace(), "#!Perform command (0):\r<<01\r>>\r!?Too many data (17, 16)\r");
    EXPECT_EQ(m.Received().size(), 17u) << "left for the next exchange";

    m.Script = nullptr;
    EXPECT_TRUE(m.Execute(ccTest, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_EQ(Trace(), std::string("#!Perform command (1):\r?>") + kPacketHex + "EE\r<<03\r");
    EXPECT_TRUE(m.Received().empty());
}

TEST_F(Exchange, AnAnswerNobodyWaitsForIsDrainedBeforeTheNextCommand) {
    ClockHook clock(m, 0, 100);
    // The UPS answers the self-test; that command reads nothing back.
    m.Script = [](const TBytes& c) -> TReply {
        if (c == TBytes{0x03}) return {{0, {0x4F, 0x4B}, true}};
        return InPieces(kPacket, 16);
    };
    uint32_t count = 7;
    EXPECT_TRUE(m.Execute(ccTest, nullptr, 0, nullptr, 0, &count));
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(Status());
    EXPECT_EQ(Trace(), std::string("#!Perform command (1):\r<<03\r#!Perform command (0):\r?>4F4B\r<<01\r>>") +
                           kPacketHex + "\r");
}

// Each of these fails after the header line, with the stale input drained
// and nothing sent.
TEST_F(Exchange, ArgumentsThatDoNotFitFailAfterTheHeaderLine) {
    uint8_t out[256];
    for (const TRefusedArguments& c : RefusedArguments) {
        SCOPED_TRACE(c.What);
        m.Inject({0xAA, 0x55});
        uint32_t count = 9;
        EXPECT_FALSE(m.DoCommand(static_cast<TCommandCode>(c.Code), c.Data, c.DataLen, c.OutBuf ? out : nullptr,
                                 c.OutSize, &count));
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(Trace(), "#!Perform command (" + std::to_string(c.Code) + "):\r?>AA55\r");
        EXPECT_TRUE(m.Received().empty());
    }
    // Through the entry point, the status with too small a record.
    EXPECT_FALSE(Status(41));
    EXPECT_EQ(Trace(), "#!Perform command (0):\r");
    EXPECT_TRUE(m.Writes.empty());
}

TEST_F(Exchange, CommandsWithoutAnAnswerSendTheirBytesAndReturnAtOnce) {
    const uint8_t timer[] = {0x01, 0x2C};
    EXPECT_TRUE(m.Execute(ccPowerOn, timer, 2, nullptr, 0, nullptr));
    EXPECT_TRUE(m.Execute(ccPowerOff, timer, 2, nullptr, 0, nullptr));
    EXPECT_TRUE(m.Execute(ccWakeupNow, timer, 2, nullptr, 0, nullptr)) << "data of a code that takes none is ignored";
    EXPECT_EQ(m.Writes, (std::vector<TBytes>{{0x04, 0x01, 0x2C}, {0xBC, 0x01, 0x2C}, {0x0B}}));
    EXPECT_EQ(Trace(),
              "#!Perform command (2):\r<<04012C\r#!Perform command (5):\r<<BC012C\r"
              "#!Perform command (10):\r<<0B\r");
}

TEST_F(Exchange, CustomCommandWithNoRoomForAnAnswerNeverSucceeds) {
    ClockHook clock(m, 0, 0);  // frozen: the wait must end by itself
    const uint8_t cmd[] = {0x01};
    m.Script = Silent;
    EXPECT_FALSE(m.Execute(ccCustomCommand, cmd, 1, nullptr, 0, nullptr));
    EXPECT_EQ(Trace(), "#!Perform command (7):\r<<01\r>>\r!?No answer or data receive error\r");
    EXPECT_EQ(VirtualClock::reads, 2) << "the reading after the write and one look";
    // After a failure the line is let fall quiet first, which takes time.
    VirtualClock::step = QuietLineMs;
    Answer({{0, {0x12, 0x34}, true}});
    uint32_t count = 5;
    EXPECT_FALSE(m.Execute(ccCustomCommand, cmd, 1, nullptr, 0, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Trace(), "#!Perform command (7):\r<<01\r>>\r!?Too many data (2, 0)\r");
    EXPECT_EQ(VirtualClock::reads, 2 + 2 + 2) << "two looks at the line, then again one look at the answer";
}

TEST_F(Exchange, CustomCommandTakesWhateverCameWithinTheTimeLimit) {
    ClockHook clock(m, 0, 100);
    const uint8_t cmd[] = {0xA0, 0x0D};
    Answer(InPieces({0x31, 0x32, 0x33}, 1, 20, 20));
    uint8_t out[256] = {};
    uint32_t count = 0;
    ASSERT_TRUE(m.Execute(ccCustomCommand, cmd, 2, out, sizeof out, &count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "123");
    EXPECT_EQ(Trace(), "#!Perform command (7):\r<<A00D\r>>313233\r");
    EXPECT_EQ(VirtualClock::now, 500u) << "the whole time limit, from the reading after the write";
}

TEST_F(Exchange, IdentificationNeedsTheWholePacket) {
    ClockHook clock(m, 0, 100);
    TUPSInfoRec info{}, expected{};
    ::DecodeUPSInfo(kPacket.data(), expected);
    Answer(InPieces(kPacket, 3, 10, 10));
    uint32_t count = 0;
    ASSERT_TRUE(m.Execute(ccUPSInfo, nullptr, 0, &info, sizeof info, &count));
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(std::memcmp(&info, &expected, sizeof info), 0);
    // Two in a row, which agree.
    const std::string read = std::string("#!Perform command (7):\r<<01\r>>") + kPacketHex + "\r";
    EXPECT_EQ(Trace(), read + read);

    // Ten bytes: the custom exchange inside succeeds, the identification does not.
    Answer(InPieces(TBytes(kPacket.begin(), kPacket.begin() + 10), 10));
    TUPSInfoRec untouched{};
    std::memset(&untouched, 0x5C, sizeof untouched);
    info = untouched;
    count = 77;
    EXPECT_FALSE(m.Execute(ccUPSInfo, nullptr, 0, &info, sizeof info, &count));
    EXPECT_EQ(count, 77u);
    EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0);
    EXPECT_EQ(Trace(), "#!Perform command (7):\r<<01\r>>" + std::string(kPacketHex).substr(0, 20) + "\r");

    // Too small a record, or none at all: nothing is logged or sent.
    EXPECT_FALSE(m.Execute(ccUPSInfo, nullptr, 0, &info, 5, &count));
    EXPECT_FALSE(m.Execute(ccUPSInfo, nullptr, 0, nullptr, 6, &count));
    EXPECT_EQ(Trace(), "");
    EXPECT_EQ(m.Writes.size(), 3u);
}

TEST_F(Exchange, BeeperCommandsGoByTheLastStatus) {
    struct Case {
        const char* what;
        bool opened;
        bool beepOff;  // in the last status
        TCommandCode code;
        bool result;
        bool sends;
    };
    const Case cases[] = {
        {"off while off, no device", false, true, ccBeepOff, true, false},
        {"on while on, no device", false, false, ccBeepOn, true, false},
        {"off while on, no device", false, false, ccBeepOff, false, false},
        {"on while off, no device", false, true, ccBeepOn, false, false},
        {"off while on", true, false, ccBeepOff, true, true},
        {"on while off", true, true, ccBeepOn, true, true},
        {"on while on", true, false, ccBeepOn, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.FakeOpened = c.opened;
        m.Status().FFlags = c.beepOff ? FlagBit(sfBeepOff) : 0;
        m.Writes.clear();
        uint32_t count = 3;
        EXPECT_EQ(m.Execute(c.code, nullptr, 0, nullptr, 0, &count), c.result);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(Trace(), c.sends ? "#!Perform command (11):\r<<05\r" : "");
        EXPECT_EQ(m.Writes.size(), c.sends ? 1u : 0u);
    }
}

TEST_F(Exchange, TimeLimitZeroEndsTheWaitAtItsFirstLook) {
    ClockHook clock(m, 500, 0);
    m.SetTimeout(0);
    Answer(InPieces(kPacket, 16, 50));
    EXPECT_FALSE(Status());
    EXPECT_EQ(VirtualClock::reads, 2) << "the reading after the write and one look";
    EXPECT_EQ(Trace(), "#!Perform command (0):\r<<01\r>>\r!?No answer or data receive error\r");
}

TEST_F(Exchange, TickCountWrapDuringTheWaitStillTimesOutAtTheLimit) {
    m.Script = Silent;
    // Starts from which the count wraps somewhere inside the wait, and one without a wrap.
    bool first = true;
    for (uint32_t start : {0xFFFFFFFFu - 550, 0xFFFFFFFFu - 250, 0xFFFFFFFFu - 150, 1000u}) {
        SCOPED_TRACE(start);
        ClockHook clock(m, start, 100);
        EXPECT_FALSE(Status());
        // The first reading after the write is start + 100, or, once an
        // exchange has failed, two readings later: first the line falls quiet.
        const uint32_t afterWrite = start + (first ? 100 : 300);
        EXPECT_EQ(static_cast<uint32_t>(VirtualClock::now - afterWrite), 500u);
        Trace();
        first = false;
    }
}

TEST_F(Exchange, TransportFailuresAreLoggedWithTheirCounts) {
    m.FaultError = 31;
    const uint8_t timer[] = {0x00, 0x05};

    m.FailWrite = true;
    EXPECT_FALSE(m.Execute(ccPowerOff, timer, 2, nullptr, 0, nullptr));
    EXPECT_EQ(Trace(), "#!Perform command (5):\r<<BC0005\r!?Write error (31, 0, 3)\r");
    m.FailWrite = false;

    m.WriteOnly = 2;
    EXPECT_FALSE(m.Execute(ccPowerOff, timer, 2, nullptr, 0, nullptr));
    EXPECT_EQ(Trace(), "#!Perform command (5):\r<<BC0005\r!?Write error (31, 2, 3)\r");
    m.WriteOnly = -1;

    // A stale read that fails is reported; the command goes out all the same.
    m.Inject({0x01, 0x02, 0x03});
    m.FailRead = true;
    EXPECT_TRUE(m.Execute(ccGreenOn, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_EQ(Trace(), "#!Perform command (8):\r?>\r!?Read error (31, 0, 3)\r<<47\r");
    m.FailRead = false;
    m.DropReceived();

    ClockHook clock(m, 0, 100);
    m.Script = [&](const TBytes&) {
        m.FailRead = true;
        return InPieces(kPacket, 16);
    };
    EXPECT_FALSE(Status());
    EXPECT_TRUE(StatusUnchanged());
    EXPECT_EQ(Trace(), "#!Perform command (0):\r<<01\r>>\r!?Read error (0, 16)\r");
    m.FailRead = false;
    m.DropReceived();

    const uint8_t cmd[] = {0x01};
    uint8_t out[256];
    uint32_t count = 4;
    EXPECT_FALSE(m.Execute(ccCustomCommand, cmd, 1, out, sizeof out, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Trace(), "#!Perform command (7):\r<<01\r>>\r!?Read error (31, 0, 16)\r");
    m.FailRead = false;
    m.Script = nullptr;
    m.DropReceived();

    // A transport that claims more bytes than it was asked for has not delivered.
    Answer(InPieces(kPacket, 16));
    m.ReadClaim = 300;
    EXPECT_FALSE(Status());
    EXPECT_TRUE(StatusUnchanged());
    EXPECT_EQ(Trace(), "#!Perform command (0):\r<<01\r>>\r!?Read error (300, 16)\r");
}

TEST_F(Exchange, NoDeviceNoExchangeNoLine) {
    m.FakeOpened = false;
    m.Inject({0x01});
    uint32_t count = 8;
    EXPECT_FALSE(Status(42, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(m.Execute(ccTest, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_EQ(Trace(), "");
    EXPECT_EQ(m.Received().size(), 1u) << "the receive buffer is the next exchange's business";
}

// A packet of the same UPS with other readings: the second family, on battery.
TBytes OtherReadings() {
    TBytes p = kPacket;
    p[0] = 0x40;
    p[9] = 0x01;
    return p;
}

TEST_F(Exchange, AnIdentificationIsTrustedOnlyWhenTwoInARowAgree) {
    ClockHook clock(m, 0, 100);
    TBytes otherUps = kPacket;
    otherUps[12] = 0x49;  // another rating
    TBytes answer = kPacket;
    m.Script = [&](const TBytes&) { return InPieces(answer, 16); };
    TUPSInfoRec info{}, untouched{};
    std::memset(&untouched, 0x5C, sizeof untouched);
    info = untouched;
    // The first read says one UPS, the second another: neither is believed.
    m.Script = [&, n = 0](const TBytes&) mutable { return InPieces(n++ == 0 ? kPacket : otherUps, 16); };
    EXPECT_FALSE(m.Execute(ccUPSInfo, nullptr, 0, &info, sizeof info, nullptr));
    EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0);
    const std::string read = "#!Perform command (7):\r<<01\r>>";
    EXPECT_EQ(Trace(), read + kPacketHex + "\r" + read + HexText(otherUps.data(), 16) + "\r" +
                           "#?Identification differs (014B59, 014B49)\r");

    // Readings may change between the two; the model and rating may not.
    m.Script = [&, n = 0](const TBytes&) mutable { return InPieces(n++ == 0 ? kPacket : OtherReadings(), 16); };
    ASSERT_TRUE(m.Execute(ccUPSInfo, nullptr, 0, &info, sizeof info, nullptr));
    TUPSInfoRec expected{};
    ::DecodeUPSInfo(OtherReadings().data(), expected);
    EXPECT_EQ(std::memcmp(&info, &expected, sizeof info), 0);
    Trace();
}

// A status packet that does not name the UPS identified at link-up is a
// shifted or random one: a failed read, whatever its flags say.
TEST_F(Exchange, AStatusOfAnotherModelOrRatingIsAFailedRead) {
    ClockHook clock(m, 0, 100);
    TUPSInfoRec info{};
    Answer(InPieces(kPacket, 16));
    ASSERT_TRUE(m.Execute(ccUPSInfo, nullptr, 0, &info, sizeof info, nullptr));
    Trace();
    struct Case {
        const char* what;
        std::size_t byte;
        uint8_t value;
        const char* identity;
    };
    const Case cases[] = {
        {"model identifier", 5, 0x02, "024B59"},
        {"model letter", 11, 0x42, "014259"},
        {"rating", 12, 0x5A, "014B5A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBytes wrong = OtherReadings();
        wrong[c.byte] = c.value;
        Answer(InPieces(wrong, 16));
        EXPECT_FALSE(Status());
        EXPECT_TRUE(StatusUnchanged());
        EXPECT_EQ(Trace(), "#!Perform command (0):\r<<01\r>>" + HexText(wrong.data(), 16) + "\r#?Wrong identity (" +
                               c.identity + ", 014B59)\r");
    }
    Answer(InPieces(OtherReadings(), 16));
    ASSERT_TRUE(Status());
    EXPECT_TRUE(HasFlag(m.Status().FFlags, sfACFail));
}

// The UPS answers too slowly: the last bytes of an answer come after the time
// limit.  They are no part of the next answer: the next command waits for the
// line to fall quiet, drops them as stale input, and reads a packet that is
// not shifted.
TEST_F(Exchange, AfterAFailedExchangeTheLineFallsQuietBeforeTheNextCommand) {
    ClockHook clock(m, 0, 100);
    m.SetTimeout(200);
    // The first byte is there at once, the others come a byte every 15 ms from
    // long after the time limit, which falls within a few readings of the
    // clock: it runs on while they are on their way.
    m.Script = [n = 0](const TBytes&) mutable {
        if (n++) return InPieces(kPacket, 16, 10);
        TReply late = InPieces(TBytes(kPacket.begin() + 1, kPacket.end()), 1, 1000, 15);
        late.insert(late.begin(), TPiece{0, {kPacket[0]}, true});
        return late;
    };
    VirtualClock::runWhilePending = true;
    EXPECT_FALSE(Status());
    EXPECT_TRUE(StatusUnchanged());
    const std::string dev = Trace();
    EXPECT_NE(dev.find("#?Not enough data (1, [DC]"), std::string::npos) << dev;
    EXPECT_EQ(m.Pending(), 15) << "the time limit fell before the late bytes came";
    // Now it stands still while they are on their way, so that however late
    // the machine hands them over they come closer together than the quiet
    // time: the wait for a quiet line sees every one.
    VirtualClock::runWhilePending = false;
    ASSERT_TRUE(Status());
    TStatusRec expected = before;
    ::DecodeStatus(kPacket.data(), expected);
    EXPECT_EQ(std::memcmp(&m.Status(), &expected, sizeof expected), 0);
    // The late bytes, all of them, as stale input.
    const std::string hex = kPacketHex;
    EXPECT_EQ(Trace(), "#!Perform command (0):\r?>" + hex.substr(2) + "\r<<01\r>>" + hex + "\r");
}

// A stop asked for while the monitor waits for a UPS with a long time limit
// ends the wait at once; the request stays queued for the main loop.
TEST_F(Exchange, AStopRequestEndsTheReplyWait) {
    m.SetTimeout(60000);
    m.Script = Silent;
    const DWORD mainThread = GetCurrentThreadId();
    struct Case {
        const char* what;
        std::function<void()> ask;
        UINT left;  // what the main loop still finds
    };
    const HWND window = m.Window();
    const Case cases[] = {
        {"menu Завершить", [&] { PostMessageA(window, WM_COMMAND, cmExit, 0); }, WM_COMMAND},
        {"close message", [&] { PostMessageA(window, WM_CLOSE, 0, 0); }, WM_CLOSE},
        {"quit message", [&] { PostThreadMessageA(mainThread, WM_QUIT, 0, 0); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.PretendRunning();
        std::thread asker([&] {
            Sleep(150);
            c.ask();
        });
        const DWORD start = GetTickCount();
        EXPECT_FALSE(Status());
        asker.join();
        EXPECT_LT(GetTickCount() - start, 5000u);
        EXPECT_EQ(Trace(), "#!Perform command (0):\r<<01\r>>\r!?No answer or data receive error\r");
        MSG msg;
        if (c.left) {
            EXPECT_TRUE(PeekMessageA(&msg, window, c.left, c.left, PM_REMOVE));
            EXPECT_FALSE(m.Terminated());
        } else {
            // The quit message is taken and marks the end; one that comes
            // between the wait's two looks at the queue stays there for the
            // main loop, which ends on it all the same.
            EXPECT_TRUE(m.Terminated() || PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
                << "the quit message marks the end or is left for the loop";
        }
        // The menu's other commands do not stop anything.
        PostMessageA(window, WM_COMMAND, cmOpenDialog, 0);
        EXPECT_TRUE(m.StopRequested() == false);
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    m.PretendRunning();
}

// In the exit sequence the main loop has ended: an exit rule's command still
// gets its answer, within the time limit.
TEST_F(Exchange, OnTheWayOutAnExchangeStillWaitsForItsAnswer) {
    ClockHook clock(m, 0, 100);
    m.PretendExiting();
    Answer(InPieces(kPacket, 4, 30, 30));
    ASSERT_TRUE(Status());
    EXPECT_EQ(Trace(), std::string("#!Perform command (0):\r<<01\r>>") + kPacketHex + "\r");
    uint8_t out[256];
    uint32_t count = 0;
    const uint8_t cmd[] = {0x01};
    m.SetTimeout(300);
    ASSERT_TRUE(m.Execute(ccCustomCommand, cmd, 1, out, sizeof out, &count));
    EXPECT_EQ(count, 16u);
    // A second stop request changes nothing there.
    PostMessageA(m.Window(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(Status());
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    m.PretendRunning();
}

}  // namespace
