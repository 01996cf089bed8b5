/*
 * Builds the messages the pipe tests send and turns received ones into short text for checks and
 * failure output. PanelClient owns one pipe endpoint and a thread running Loop. Callers queue an
 * Out in outbox_ and block on cv_. The thread writes each queued Out with MsgSend, then peeks and
 * reads incoming messages into inbox_. Every flag and both queues are shared under mu_. Open
 * starts the thread, and Close stops it and fails any sends still queued.
 */
#include "tests/common/PipeTestUtil.h"

#include <cstring>

std::string Describe(const std::vector<Msg>& msgs) {
    std::string s;
    for (const auto& o : Outline(msgs)) s += o + " | ";
    return s;
}

Msg LogRecordMsg(const std::string& text, TLogKind kind) {
    const std::string bytes = BytesOf(LogRec(kind, text));
    return Msg{mcLogRecord, Bytes(bytes.begin(), bytes.end())};
}

std::string LogText(const Msg& m) {
    // Anything other than a log record of exactly one TLogRec gives an empty string, so memcpy
    // never reads past the payload.
    if (m.code != mcLogRecord || m.payload.size() != sizeof(TLogRec)) return {};
    TLogRec r;
    std::memcpy(&r, m.payload.data(), sizeof r);
    return r.FText.Str();
}

std::vector<std::string> Outline(const std::vector<Msg>& msgs) {
    std::vector<std::string> out;
    for (const auto& m : msgs) {
        if (m.code == mcLogRecord) {
            out.push_back(std::string("log:").append(LogText(m)));
            continue;
        }
        std::string s = std::to_string(m.code);
        s.append("/").append(std::to_string(m.payload.size()));
        // A one-byte payload also shows its value: code 5 with payload {3} gives "5/1=3".
        if (m.payload.size() == 1) s.append("=").append(std::to_string(m.payload[0]));
        out.push_back(s);
    }
    return out;
}

std::vector<Msg> MalformedRequests() {
    return {
        {mcReload, {}},
        {mcReload, {rkEvents, 0}},
        {mcReload, {3}},
        {mcReload, {255}},
        {mcTestEvent, {1, 0, 0}},
        {mcTestEvent, {1, 0, 0, 0, 0}},
        {mcSuspendEvents, {}},
        {mcSuspendEvents, {1, 1}},
        {mcCommand, {}},
        {mcPollNow, {0}},
        {mcClearLog, {0}},
        {mcStatus, Bytes(42)},
        {mcLogRecord, Bytes(211)},
        {mcClose, {1}},
        {mcActivate, {}},
        {15, {}},
        {200, {}},
        {200, Bytes(300)},
        {255, {1}},
        // Data longer than the answer buffer.
        {mcCommand, Bytes(1 + AnswerMaxLen + 1, ccCustomCommand)},
    };
}

// ---------------------------------------------------------------- PanelClient

bool PanelClient::Open(const std::string& suffix, DWORD ms) {
    // A second Open first joins the earlier thread and closes the earlier endpoint.
    Close();
    const std::string name = PipeName(suffix);
    const DWORD start = GetTickCount();
    while (!PipeOpenClient(end_, name)) {
        // The unsigned difference survives a GetTickCount wrap. With ms = 0, only one attempt is
        // made.
        if (GetTickCount() - start >= ms) return false;
        Sleep(10);
    }
    quit_ = broken_ = closed_ = false;
    inbox_.clear();
    thread_ = std::thread([this] { Loop(); });
    return true;
}

bool PanelClient::Send(uint8_t code, const Bytes& payload) {
    Out out{Msg{code, payload}};
    return Post(out);
}

bool PanelClient::SendEmpty() {
    Out out{Msg{}, true};
    return Post(out);
}

bool PanelClient::Post(Out& out) {
    std::unique_lock lock(mu_);
    if (!thread_.joinable()) return false;
    outbox_.push_back(&out);
    // The Out lives on the caller's stack, so Post must not return until the loop or Close has
    // taken it off outbox_ and set its result.
    cv_.wait(lock, [&] { return out.result >= 0; });
    return out.result == 1;
}

std::vector<Msg> PanelClient::Received() {
    std::lock_guard lock(mu_);
    return inbox_;
}

bool PanelClient::WaitReceived(const std::function<bool(const std::vector<Msg>&)>& pred, DWORD ms) {
    // Each poll copies the whole inbox under the lock.
    return WaitUntil([&] { return pred(Received()); }, ms);
}

std::vector<Msg> PanelClient::WaitFor(uint8_t code, DWORD ms) {
    WaitReceived(
        [code](const std::vector<Msg>& in) {
            for (const auto& m : in)
                if (m.code == code) return true;
            return false;
        },
        ms);
    // Returns everything received even when the wait timed out, so the caller checks for the code
    // itself.
    return Received();
}

void PanelClient::SetReading(bool reading) {
    std::lock_guard lock(mu_);
    reading_ = reading;
}

bool PanelClient::Broken() {
    std::lock_guard lock(mu_);
    return broken_;
}

bool PanelClient::IsOpen() {
    std::lock_guard lock(mu_);
    return thread_.joinable() && !closed_;
}

void PanelClient::Close() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mu_);
            quit_ = true;
        }
        thread_.join();
    }
    PipeClose(end_);
    std::lock_guard lock(mu_);
    // Sends still queued when the thread stopped are reported as failed, which releases their
    // waiting callers.
    for (Out* o : outbox_) o->result = 0;
    outbox_.clear();
    cv_.notify_all();
}

// The endpoint belongs to this thread alone from Open to Close.
void PanelClient::Loop() {
    for (;;) {
        bool reading;
        {
            std::unique_lock lock(mu_);
            if (quit_) return;
            while (!outbox_.empty()) {
                Out* o = outbox_.front();
                outbox_.pop_front();
                // The lock is dropped during MsgSend, so Received, Post and the flags stay usable
                // while a write blocks.
                lock.unlock();
                auto buf = MsgCreate(o->msg.code);
                MsgAppend(*buf, o->msg.payload.data(), o->msg.payload.size());
                // FSize 0 leaves out the code byte as well, giving a message of no bytes.
                if (o->empty) buf->FSize = 0;
                const bool ok = !closed_ && MsgSend(end_, std::move(buf));
                lock.lock();
                o->result = ok ? 1 : 0;
                cv_.notify_all();
            }
            reading = reading_ && !closed_;
        }
        if (reading) {
            bool waiting = false;
            uint32_t len = 0;
            bool alive;
            // Reads while the peek reports a waiting message. A failed peek ends the loop with
            // alive false, which marks the client broken.
            while ((alive = MsgPeek(end_, waiting, len)) && waiting) {
                Msg m{0, Bytes(len)};
                if (!MsgRead(end_, m.code, m.payload.data(), len)) break;
                // OnMessage runs without the lock. Its message is kept in inbox_ even when it asks
                // to close the end.
                const bool close = OnMessage && OnMessage(m);
                std::lock_guard lock(mu_);
                inbox_.push_back(std::move(m));
                if (close) {
                    PipeClose(end_);
                    closed_ = true;
                    break;
                }
            }
            if (!alive) {
                std::lock_guard lock(mu_);
                broken_ = true;
            }
        }
        Sleep(2);
    }
}
