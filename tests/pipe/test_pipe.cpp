// The framing between two real ends of the pipe in one process: the server
// end as the monitor creates it, the client end as the panel opens it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "UPS_Sync.h"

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
        if (auto m = Receive(client)) got.push_back(*m);
        else Sleep(1);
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

}  // namespace
