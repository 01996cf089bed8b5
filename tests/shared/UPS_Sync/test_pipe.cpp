// The framing between two real ends of the pipe in one process: the server
// end as the monitor creates it, the client end as the panel opens it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "shared/UPS_Sync.h"
#include "tests/common/AccessList.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

struct Msg {
    uint8_t code;
    Bytes payload;
    bool operator==(const Msg&) const = default;
};

// Test programs run side by side under one wineserver: every pipe gets a name
// no other program uses.
std::string UniqueName(const char* tag) {
    static int n = 0;
    return PipeName("test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++n) + tag);
}

bool Send(TPipeEndpoint& e, const Msg& m) {
    auto buf = MsgCreate(m.code);
    MsgAppend(*buf, m.payload.data(), m.payload.size());
    return MsgSend(e, std::move(buf));
}

// One turn of a receiver's loop: peek, then read exactly what the peek saw.
std::optional<Msg> Receive(TPipeEndpoint& e) {
    bool waiting = false;
    uint32_t len = 0;
    if (!MsgPeek(e, waiting, len) || !waiting) return std::nullopt;
    Msg m{0xEE, Bytes(len)};
    if (!MsgRead(e, m.code, m.payload.data(), len)) return std::nullopt;
    return m;
}

Msg Numbered(int i, size_t len) {
    Msg m{static_cast<uint8_t>(i), Bytes(len)};
    for (size_t k = 0; k < len; ++k) m.payload[k] = static_cast<uint8_t>(i * 7 + k);
    return m;
}

class Pipe : public ::testing::Test {
protected:
    void SetUp() override {
        name = UniqueName("");
        ASSERT_TRUE(PipeCreateServer(server, name));
        ASSERT_TRUE(PipeListen(server));
        EXPECT_FALSE(PipeConnected(server));
        ASSERT_TRUE(PipeOpenClient(client, name));
        EXPECT_TRUE(PipeConnected(server));
    }
    std::string name;
    TPipeEndpoint server, client;
};

TEST_F(Pipe, CodeOnlyMessageAndPayloadsBothWays) {
    bool waiting = true;
    uint32_t len = 99;
    EXPECT_TRUE(MsgPeek(client, waiting, len));
    EXPECT_FALSE(waiting);

    ASSERT_TRUE(MsgSend(server, MsgCreate(mcActivate)));
    ASSERT_TRUE(MsgPeek(client, waiting, len));
    EXPECT_TRUE(waiting);
    EXPECT_EQ(len, 0u);
    uint8_t code = 0xEE;
    EXPECT_TRUE(MsgRead(client, code, nullptr, 0));
    EXPECT_EQ(code, mcActivate);
    EXPECT_TRUE(MsgPeek(client, waiting, len));
    EXPECT_FALSE(waiting);

    const Msg request{mcCommand, {3, 0x41, 0x42}};
    ASSERT_TRUE(Send(client, request));
    EXPECT_EQ(Receive(server), request);
    const Msg answer = Numbered(mcAnswer, 256);
    ASSERT_TRUE(Send(server, answer));
    EXPECT_EQ(Receive(client), answer);
}

TEST_F(Pipe, BurstThatFitsTheBufferArrivesInOrder) {
    std::vector<Msg> sent;
    for (int i = 0; i < 20; ++i) {
        sent.push_back(Numbered(i, i % 7));
        ASSERT_TRUE(Send(client, sent.back()));
    }
    for (const Msg& m : sent) EXPECT_EQ(Receive(server), m);
    EXPECT_EQ(Receive(server), std::nullopt);
}

// Messages larger than the pipe's buffers leave writes in progress when
// MsgSend returns; their bytes must stay intact until the reader took them.
TEST_F(Pipe, LongBurstWithWritesInProgressArrivesWholeAndInOrder) {
    const int count = 120;
    std::vector<Msg> got;
    std::thread reader([&] {
        auto deadline = Clock::now() + std::chrono::seconds(30);
        while ((int)got.size() < count && Clock::now() < deadline) {
            if (auto m = Receive(client)) got.push_back(*m);
            Sleep(1);  // slower than the sender, so its writes queue up
        }
    });
    std::vector<Msg> sent;
    for (int i = 0; i < count; ++i) {
        sent.push_back(Numbered(i, (i * 37) % 700));
        EXPECT_TRUE(Send(server, sent.back())) << i;
    }
    reader.join();
    EXPECT_EQ(got, sent);
}

TEST_F(Pipe, PeekFailsOnceThePeerHasGone) {
    ASSERT_TRUE(PipeClose(client));
    EXPECT_FALSE(PipeClose(client));
    bool waiting;
    uint32_t len;
    EXPECT_FALSE(MsgPeek(server, waiting, len));
    EXPECT_FALSE(MsgSend(server, MsgCreate(mcActivate)));
    // A closed end refuses without touching the closed handle.
    EXPECT_FALSE(MsgSend(client, MsgCreate(mcPollNow)));
    EXPECT_FALSE(MsgPeek(client, waiting, len));
    uint8_t code;
    EXPECT_FALSE(MsgRead(client, code, nullptr, 0));
}

TEST_F(Pipe, ServerGoneBreaksTheClient) {
    ASSERT_TRUE(PipeClose(server));
    bool waiting;
    uint32_t len;
    EXPECT_FALSE(MsgPeek(client, waiting, len));
}

// The client stops reading: the server's sends give up after the bound, the
// request the client still sends is read, and every message that counted as
// sent reaches the client once, in order, when it reads again.
TEST_F(Pipe, PeerThatStopsReadingCannotHangTheSender) {
    std::vector<Msg> sent;
    int i = 0;
    auto start = Clock::now();
    bool ok = true;
    while (ok && i < 50) {
        Msg m = Numbered(i++, 200);
        ok = Send(server, m);
        if (ok) sent.push_back(m);
    }
    auto firstFailure = Clock::now() - start;
    ASSERT_FALSE(ok) << "the pipe never filled";
    EXPECT_LT(firstFailure, std::chrono::milliseconds(PipeWaitLimit + 3000));

    start = Clock::now();
    EXPECT_FALSE(Send(server, Numbered(i++, 10)));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(PipeWaitLimit / 2)) << "waited again";

    const Msg request{mcPollNow, {}};
    ASSERT_TRUE(Send(client, request));
    EXPECT_EQ(Receive(server), request);
    EXPECT_EQ(Receive(server), std::nullopt);

    std::vector<Msg> got;
    for (auto deadline = Clock::now() + std::chrono::seconds(10);
         got.size() < sent.size() && Clock::now() < deadline;) {
        if (auto m = Receive(client))
            got.push_back(*m);
        else
            Sleep(1);
    }
    EXPECT_EQ(got, sent);
    EXPECT_EQ(Receive(client), std::nullopt);

    const Msg after{mcCommState, {csOnline}};
    EXPECT_TRUE(Send(server, after));
    EXPECT_EQ(Receive(client), after);
}

TEST_F(Pipe, OneInstanceOnlyUntilTheServerListensAgain) {
    TPipeEndpoint second, otherServer;
    EXPECT_FALSE(PipeOpenClient(second, name));
    EXPECT_FALSE(PipeCreateServer(otherServer, name));

    ASSERT_TRUE(Send(server, Numbered(mcStatus, 42)));
    ASSERT_TRUE(PipeClose(client));
    DisconnectNamedPipe(server.FHandle);
    ASSERT_TRUE(PipeListen(server));
    EXPECT_FALSE(PipeConnected(server));
    ASSERT_TRUE(PipeOpenClient(second, name));
    EXPECT_TRUE(PipeConnected(server));
    const Msg m{mcClose, {1}};
    ASSERT_TRUE(Send(server, m));
    EXPECT_EQ(Receive(second), m);
}

TEST(PipeEnds, ClientThatOpensBeforeTheListenIsConnected) {
    const std::string name = UniqueName("");
    TPipeEndpoint server, client;
    ASSERT_TRUE(PipeCreateServer(server, name));
    ASSERT_TRUE(PipeOpenClient(client, name));
    ASSERT_TRUE(PipeListen(server));
    EXPECT_TRUE(PipeConnected(server));
    const Msg m{mcCommState, {csOffline}};
    ASSERT_TRUE(Send(server, m));
    EXPECT_EQ(Receive(client), m);
}

TEST(PipeEnds, SuffixSeparatesThePipes) {
    const std::string name = UniqueName("ups2");
    EXPECT_EQ(name.substr(0, 12), "Pulvik002B02");
    TPipeEndpoint server, client;
    ASSERT_TRUE(PipeCreateServer(server, name));
    ASSERT_TRUE(PipeListen(server));
    EXPECT_FALSE(PipeOpenClient(client, name.substr(0, name.size() - 4)));
    EXPECT_TRUE(PipeOpenClient(client, name));
}

// Whoever holds the client end steers the monitor: only this user, the
// administrators and the system may open it, only from this PC, and the
// client can tell which program serves it.
TEST_F(Pipe, OnlyTheUserTheAdministratorsAndTheSystemMayOpenIt) {
    const TReadList list = ListOfHandle(server.FHandle);
    ASSERT_TRUE(list.read);
    EXPECT_TRUE(list.isProtected);
    EXPECT_EQ(list.allowed, (std::vector<TAllowed>{
                                {"user", FILE_ALL_ACCESS, 0}, {"BA", FILE_ALL_ACCESS, 0}, {"SY", FILE_ALL_ACCESS, 0}}));
    EXPECT_EQ(list.denied, 0);
    EXPECT_TRUE(SameProgram(PipeServerProgram(client), ProcessProgram(GetCurrentProcess())));

    // Through the network's path, as a client on another PC would come.
    PipeClose(client);
    DisconnectNamedPipe(server.FHandle);
    ASSERT_TRUE(PipeListen(server));
    char host[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof host;
    GetComputerNameA(host, &size);
    for (const std::string& at : {std::string(host), std::string("localhost")}) {
        HANDLE h = CreateFileA(("\\\\" + at + "\\pipe\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << at;
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    EXPECT_FALSE(PipeConnected(server));
}

// A program that made the name first, with room for more instances, keeps
// the monitor out instead of sharing the name with it.
TEST(PipeEnds, ANameSomeoneElseMadeIsNotTakenOver) {
    const std::string name = UniqueName("squat");
    HANDLE squatter = CreateNamedPipeA(PipePath(name).c_str(), PIPE_ACCESS_DUPLEX,
                                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                                       256, 256, 0, nullptr);
    ASSERT_NE(squatter, INVALID_HANDLE_VALUE);
    TPipeEndpoint server;
    EXPECT_FALSE(PipeCreateServer(server, name));
    EXPECT_FALSE(server.IsOpen());
    CloseHandle(squatter);
    EXPECT_TRUE(PipeCreateServer(server, name)) << "free again";
}

// Writes one message of exactly these bytes, none at all included.
void WriteRaw(TPipeEndpoint& e, const Bytes& bytes) {
    OVERLAPPED ov{};
    ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD n = 0;
    if (!WriteFile(e.FHandle, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &ov)) {
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    }
    EXPECT_TRUE(GetOverlappedResult(e.FHandle, &ov, &n, TRUE));
    CloseHandle(ov.hEvent);
}

TEST_F(Pipe, AnEmptyMessageIsDroppedAndHidesNothingBehindIt) {
    WriteRaw(client, {});
    EXPECT_EQ(Receive(server), std::nullopt) << "nothing to take yet";
    const Msg first{mcReload, {rkEvents}}, second{mcPollNow, {}};
    ASSERT_TRUE(Send(client, first));
    EXPECT_EQ(Receive(server), first);
    WriteRaw(client, {});
    WriteRaw(client, {});
    ASSERT_TRUE(Send(client, second));
    EXPECT_EQ(Receive(server), second);
    EXPECT_EQ(Receive(server), std::nullopt);
}

TEST_F(Pipe, AMessageLongerThanAnyTheReaderTakesIsSkippedWhole) {
    const Msg big = Numbered(mcCommand, 300000), after{mcReload, {rkCommands}};
    ASSERT_TRUE(Send(client, big));  // in progress: the pipe holds 256 bytes
    bool waiting = false;
    uint32_t len = 0;
    ASSERT_TRUE(MsgPeek(server, waiting, len));
    ASSERT_TRUE(waiting);
    EXPECT_EQ(len, 300000u);
    EXPECT_TRUE(MsgSkip(server));
    ASSERT_TRUE(Send(client, after)) << "the long write has ended";
    EXPECT_EQ(Receive(server), after);
}

}  // namespace
