// Pipe message framing: one pipe message per message, code byte first.
//
// Each end has exactly one OVERLAPPED record and at most one operation
// outstanding on it. The framing settles four things about that record:
//
// - Bytes of a write still in progress: MsgSend hands them to the endpoint,
//   which keeps them until a later wait on the endpoint sees the write ended
//   (the next send, read, listen or close). PipeClose cancels and waits for an
//   outstanding operation before it frees anything.
// - A read that does not complete at once: MsgRead waits for it (the peek
//   already saw the whole message, so it ends promptly) and delivers it; only
//   after PipeWaitLimit does it cancel, and a read the cancel did not stop is
//   still delivered. Nothing is consumed without being delivered.
// - A read while a write is in progress: MsgRead first waits for the write
//   like MsgSend does. If the peer has not drained it within the bound, the
//   write is cancelled, the waiting message read, and the very same bytes
//   written again, so the peer still gets every message once and in order.
//   A read never returns without consuming the waiting message because of our
//   own write, so a caller's peek-and-read loop cannot spin.
// - A send to a peer that stops reading: the wait for the previous write is
//   bounded by PipeWaitLimit and the send then fails (the new message is
//   dropped and reported; the one in progress stays queued). Until that write
//   ends, further sends fail at once instead of waiting again, so a stuck
//   panel costs the monitor one pause, not one per message. The bound is long
//   enough for a live peer, which drains its end on every pipe tick
//   (250 ms by default) even behind its modal windows, and short enough that
//   a poll on battery (1 s) and the power actions it starts are held up only
//   briefly.
//
// All results are Booleans; nothing raises for a pipe failure. Each endpoint
// is used from one thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "shared/UPS_SyncMsg.h"

constexpr DWORD PipeWaitLimit = 2000;  // ms

// One end of the pipe, owned by the program that opened it. It cannot be
// copied or moved: the platform holds the address of its OVERLAPPED record.
struct TPipeEndpoint {
    HANDLE FHandle = INVALID_HANDLE_VALUE;
    OVERLAPPED FOverlapped{};  // zero-filled; manual-reset event created signalled

    // The write that was still in progress when its MsgSend returned.
    std::unique_ptr<TMsgBuffer> FInFlight;
    // A wait for FInFlight already ran out; later sends do not wait again.
    bool FStalled = false;

    TPipeEndpoint() = default;
    TPipeEndpoint(const TPipeEndpoint&) = delete;
    TPipeEndpoint& operator=(const TPipeEndpoint&) = delete;
    ~TPipeEndpoint();

    bool IsOpen() const { return FHandle != INVALID_HANDLE_VALUE; }
};

// Takes over Msg and releases it in every case.
bool MsgSend(TPipeEndpoint& Endpoint, std::unique_ptr<TMsgBuffer> Msg);
// False when the pipe is broken or closed; else Waiting and the waiting
// message's payload length. An empty message, which no sender of ours makes,
// is read and dropped on the way: it would hide the messages behind it.
bool MsgPeek(TPipeEndpoint& Endpoint, bool& Waiting, uint32_t& Len);
// Reads the next message, which must be exactly Len + 1 bytes long; Buffer
// holds at least Len bytes. Code and Buffer are set only on success.
bool MsgRead(TPipeEndpoint& Endpoint, uint8_t& Code, void* Buffer, uint32_t Len);
// Reads the next message in pieces and drops it, whatever its length, so a
// message longer than any the reader takes costs no buffer of its size.
bool MsgSkip(TPipeEndpoint& Endpoint);

// "\\.\pipe\" + Name.
std::string PipePath(std::string_view Name);

// The server end: message type and read mode, duplex, overlapped, one
// instance, 256-byte buffers, default time-out; open only to this user, the
// administrators and the system, and only from this PC. Fails when the name
// exists already, whoever made it. Does not start listening.
bool PipeCreateServer(TPipeEndpoint& Endpoint, std::string_view Name);
// Starts the server's wait for a client on the endpoint's record, after ending
// whatever still ran on it. A client that opened the pipe before this call
// counts as connected (PipeConnected reports it at once). To wait for the next
// client after one has gone: DisconnectNamedPipe, then PipeListen.
bool PipeListen(TPipeEndpoint& Endpoint);
// Without waiting: has the wait that PipeListen started ended with a client?
// Only meaningful between PipeListen and the first send or read.
bool PipeConnected(TPipeEndpoint& Endpoint);
// The client end, read mode left as it is. Fails while another client holds
// the one instance.
bool PipeOpenClient(TPipeEndpoint& Endpoint, std::string_view Name);
// Ends an outstanding operation, then closes the event and the handle. False
// when the endpoint was not open. A send afterwards fails without touching it.
bool PipeClose(TPipeEndpoint& Endpoint);

// The program file of a process, in full; empty when it cannot be had.
std::wstring ProcessProgram(HANDLE Process);
// The program file of the process that serves the pipe (seen from the client
// end); empty when it cannot be had.
std::wstring PipeServerProgram(const TPipeEndpoint& Endpoint);
// Two program paths name the same file (compared regardless of case); never
// an empty one.
bool SameProgram(const std::wstring& A, const std::wstring& B);
