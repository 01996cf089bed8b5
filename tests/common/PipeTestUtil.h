// A control panel of our own for the pipe server's tests: it opens the
// monitor's pipe as the real panel does and keeps draining it on a thread of
// its own, so the monitor's writes never back up unless a test asks for it.
// The real Pulvik.exe as a process and the wait with a deadline are in
// ProcessTestUtil.h.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shared/UPS_Sync.h"
#include "tests/common/RecordTestUtil.h"
#include "tests/common/ProcessTestUtil.h"

using Bytes = std::vector<uint8_t>;

struct Msg {
    uint8_t code = 0;
    Bytes payload;
    bool operator==(const Msg&) const = default;
};
std::string Describe(const std::vector<Msg>& msgs);  // for failure output
Msg LogRecordMsg(const std::string& text, TLogKind kind);
std::string LogText(const Msg& m);  // the text of an mcLogRecord
// The codes of the messages, mcLogRecord shown by its text.
std::vector<std::string> Outline(const std::vector<Msg>& msgs);

// Requests the monitor must drop: wrong payload lengths for each of its
// codes, and codes of the other direction or of nobody.
std::vector<Msg> MalformedRequests();

class PanelClient {
public:
    PanelClient() = default;
    PanelClient(const PanelClient&) = delete;
    PanelClient& operator=(const PanelClient&) = delete;
    ~PanelClient() { Close(); }

    // Opens the pipe of the monitor with this suffix; tries again while the
    // pipe is missing or held by another client, up to `ms`.
    bool Open(const std::string& suffix, DWORD ms = 0);
    // Sent by the client's thread; returns MsgSend's result.
    bool Send(uint8_t code, const Bytes& payload = {});
    // A message of no bytes at all, not even a code, as no panel of ours sends.
    bool SendEmpty();
    std::vector<Msg> Received();
    bool WaitReceived(const std::function<bool(const std::vector<Msg>&)>& pred, DWORD ms = 30000);
    // Waits until a message with this code has come; the messages so far.
    std::vector<Msg> WaitFor(uint8_t code, DWORD ms = 30000);
    // A client that stops reading leaves the monitor's messages in the pipe.
    void SetReading(bool reading);
    // Runs on the client's thread for each message; true = close the end now.
    std::function<bool(const Msg&)> OnMessage;
    bool Broken();  // the last peek failed: the monitor has gone
    bool IsOpen();
    void Close();

private:
    void Loop();

    TPipeEndpoint end_;
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable cv_;
    struct Out {
        Msg msg;
        bool empty = false;  // without the code
        int result = -1;     // -1 pending, 0 failed, 1 sent
    };
    bool Post(Out& out);
    std::deque<Out*> outbox_;
    std::vector<Msg> inbox_;
    bool reading_ = true;
    bool quit_ = false;
    bool broken_ = false;
    bool closed_ = false;
};
