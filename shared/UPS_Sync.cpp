#include "shared/UPS_Sync.h"

#include <cstring>

#include "base/Handles.h"
#include "base/Paths.h"
#include "base/Text.h"
#include "shared/UPS_Access.h"

namespace {

enum class TWaitResult { Ended, Failed, Running };

// A record whose operation has been accounted for looks fresh again, so that
// the result of an operation already reported to its caller (a failed or
// cancelled read, say) is never reported a second time to the next send.
void ForgetResult(TPipeEndpoint& E) {
    HANDLE event = E.FOverlapped.hEvent;
    E.FOverlapped = OVERLAPPED{};
    E.FOverlapped.hEvent = event;
}

TWaitResult Collect(TPipeEndpoint& E) {
    DWORD n = 0;
    bool ok = GetOverlappedResult(E.FHandle, &E.FOverlapped, &n, FALSE);
    if (E.FInFlight) {
        ok = ok && n == E.FInFlight->FSize;
        E.FInFlight.reset();
    }
    E.FStalled = false;
    ForgetResult(E);
    return ok ? TWaitResult::Ended : TWaitResult::Failed;
}

// Waits up to Limit ms for the endpoint's previous operation and collects it.
TWaitResult WaitPrevious(TPipeEndpoint& E, DWORD Limit) {
    if (!HasOverlappedIoCompleted(&E.FOverlapped) &&
        WaitForSingleObject(E.FOverlapped.hEvent, Limit) != WAIT_OBJECT_0) {
        if (E.FInFlight) E.FStalled = true;
        return TWaitResult::Running;
    }
    return Collect(E);
}

DWORD SendWaitLimit(const TPipeEndpoint& E) { return E.FStalled ? 0 : PipeWaitLimit; }

// Ends whatever runs on the record, so that nothing it points at is freed or
// reused under the platform. Cancelled pipe I/O ends at once.
void Settle(TPipeEndpoint& E) {
    if (!HasOverlappedIoCompleted(&E.FOverlapped)) {
        CancelIoEx(E.FHandle, &E.FOverlapped);
        DWORD n = 0;
        GetOverlappedResult(E.FHandle, &E.FOverlapped, &n, TRUE);
    }
    Collect(E);
}

// Takes an outstanding write back. Returns its message when none of it went
// out, so that it can be written again without reaching the peer twice.
std::unique_ptr<TMsgBuffer> TakeBackWrite(TPipeEndpoint& E) {
    CancelIoEx(E.FHandle, &E.FOverlapped);
    DWORD n = 0;
    bool ok = GetOverlappedResult(E.FHandle, &E.FOverlapped, &n, TRUE);
    auto msg = std::move(E.FInFlight);
    E.FStalled = false;
    ForgetResult(E);
    if (ok || n != 0) return nullptr;
    return msg;
}

bool StartWrite(TPipeEndpoint& E, std::unique_ptr<TMsgBuffer> Msg) {
    DWORD n = 0;
    if (WriteFile(E.FHandle, Msg->FData.get(), Msg->FSize, nullptr, &E.FOverlapped)) {
        bool ok = GetOverlappedResult(E.FHandle, &E.FOverlapped, &n, FALSE) && n == Msg->FSize;
        ForgetResult(E);
        return ok;
    }
    if (GetLastError() == ERROR_IO_PENDING) {
        E.FInFlight = std::move(Msg);
        return true;
    }
    ForgetResult(E);
    return false;
}

// One read into Bytes. More: the message goes on past Size bytes and the
// rest waits for the next read.
bool ReadPiece(TPipeEndpoint& E, uint8_t* Bytes, DWORD Size, DWORD& Got, bool& More) {
    DWORD n = 0;
    bool ok;
    if (ReadFile(E.FHandle, Bytes, Size, nullptr, &E.FOverlapped)) {
        ok = GetOverlappedResult(E.FHandle, &E.FOverlapped, &n, FALSE);
    } else if (GetLastError() == ERROR_IO_PENDING) {
        // The peek saw the whole message, so this ends promptly; a read the
        // cancel comes too late for has taken the message and delivers it.
        if (WaitForSingleObject(E.FOverlapped.hEvent, PipeWaitLimit) != WAIT_OBJECT_0)
            CancelIoEx(E.FHandle, &E.FOverlapped);
        ok = GetOverlappedResult(E.FHandle, &E.FOverlapped, &n, TRUE);
    } else {
        ok = false;
    }
    More = !ok && GetLastError() == ERROR_MORE_DATA;
    ForgetResult(E);
    Got = n;
    return ok;
}

bool ReadWhole(TPipeEndpoint& E, uint8_t* Bytes, DWORD Size) {
    DWORD n = 0;
    bool more = false;
    return ReadPiece(E, Bytes, Size, n, more) && n == Size;
}

// Runs Read with the endpoint's record free for it. Our own write still in
// progress is taken back and written again after the read, so the peer still
// gets every message once and in order.
template <class Read> bool OnFreeRecord(TPipeEndpoint& E, Read read) {
    std::unique_ptr<TMsgBuffer> rewrite;
    if (WaitPrevious(E, SendWaitLimit(E)) == TWaitResult::Running) {
        // Only our own write is ours to take back; a connect wait is not.
        if (!E.FInFlight) return false;
        rewrite = TakeBackWrite(E);
    }
    const bool ok = read();
    if (rewrite && StartWrite(E, std::move(rewrite)) && E.FInFlight)
        E.FStalled = true;  // the peer is still not reading: sends fail fast
    return ok;
}

// Reads the next message in pieces and drops it, whatever its length.
bool SkipMessage(TPipeEndpoint& E) {
    uint8_t piece[4096];
    for (;;) {
        DWORD n = 0;
        bool more = false;
        if (ReadPiece(E, piece, sizeof piece, n, more)) return true;
        if (!more) return false;
    }
}

// A freshly opened handle becomes the endpoint's, with a zero-filled record
// whose manual-reset event starts signalled: waiting for the "previous"
// operation of a new end then succeeds at once.
bool Adopt(TPipeEndpoint& E, TFileHandle Handle) {
    if (!Handle.Valid()) return false;
    E.FOverlapped = OVERLAPPED{};
    E.FOverlapped.hEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    if (!E.FOverlapped.hEvent) return false;
    E.FHandle = Handle.Release();
    return true;
}

}  // namespace

TPipeEndpoint::~TPipeEndpoint() { PipeClose(*this); }

bool MsgSend(TPipeEndpoint& Endpoint, std::unique_ptr<TMsgBuffer> Msg) {
    if (!Msg || !Endpoint.IsOpen()) return false;
    if (WaitPrevious(Endpoint, SendWaitLimit(Endpoint)) != TWaitResult::Ended) return false;
    return StartWrite(Endpoint, std::move(Msg));
}

bool MsgPeek(TPipeEndpoint& Endpoint, bool& Waiting, uint32_t& Len) {
    Waiting = false;
    Len = 0;
    if (!Endpoint.IsOpen()) return false;
    for (;;) {
        DWORD total = 0, left = 0;
        if (!PeekNamedPipe(Endpoint.FHandle, nullptr, 0, nullptr, &total, &left)) return false;
        if (left > 0) {
            Waiting = true;
            Len = left - 1;
            return true;
        }
        // Bytes waiting, yet none in the next message: an empty message is
        // ahead of them. Left there it would hide every message behind it.
        // One that cannot be taken now is tried again at the next peek.
        if (total == 0 || !OnFreeRecord(Endpoint, [&] { return SkipMessage(Endpoint); })) return true;
    }
}

bool MsgRead(TPipeEndpoint& Endpoint, uint8_t& Code, void* Buffer, uint32_t Len) {
    if (!Endpoint.IsOpen()) return false;
    const uint32_t size = CheckedAdd(Len, 1u);
    auto bytes = std::make_unique<uint8_t[]>(size);
    if (!OnFreeRecord(Endpoint, [&] { return ReadWhole(Endpoint, bytes.get(), size); })) return false;
    Code = bytes[0];
    if (Len) std::memcpy(Buffer, bytes.get() + 1, Len);
    return true;
}

bool MsgSkip(TPipeEndpoint& Endpoint) {
    return Endpoint.IsOpen() && OnFreeRecord(Endpoint, [&] { return SkipMessage(Endpoint); });
}

std::string PipePath(std::string_view Name) { return std::string(PipePrefix).append(Name); }

bool PipeCreateServer(TPipeEndpoint& Endpoint, std::string_view Name) {
    if (Endpoint.IsOpen()) return false;
    // Only this user, the administrators and the system may open it, and
    // only from this PC: whoever holds the other end steers the monitor.
    TOwnAccess access(FILE_ALL_ACCESS, 0, 0);
    if (!access.Valid()) return false;
    SECURITY_ATTRIBUTES sa{sizeof sa, access.Descriptor(), FALSE};
    // The name carries the "/Suffix" value, 1251 text like a path's.
    TFileHandle h(CreateNamedPipeW(Cp1251ToWide(PipePath(Name)).c_str(),
                                   PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                   1, MsgBlockSize, MsgBlockSize, 0, &sa));
    // A name someone else made first is not ours, even where the platform
    // lets another instance be added to it.
    DWORD instances = 0;
    if (h.Valid() &&
        (!GetNamedPipeHandleStateA(h.Get(), nullptr, &instances, nullptr, nullptr, nullptr, 0) || instances != 1))
        return false;
    return Adopt(Endpoint, std::move(h));
}

bool PipeListen(TPipeEndpoint& Endpoint) {
    if (!Endpoint.IsOpen()) return false;
    Settle(Endpoint);
    if (!ConnectNamedPipe(Endpoint.FHandle, &Endpoint.FOverlapped)) {
        DWORD err = GetLastError();
        if (err == ERROR_IO_PENDING) return true;
        if (err != ERROR_PIPE_CONNECTED) {
            ForgetResult(Endpoint);
            return false;
        }
    }
    // Connected already: the record must say so, or the check for the end of
    // the connect wait would never see this client.
    ForgetResult(Endpoint);
    SetEvent(Endpoint.FOverlapped.hEvent);
    return true;
}

bool PipeConnected(TPipeEndpoint& Endpoint) {
    if (!Endpoint.IsOpen() || !HasOverlappedIoCompleted(&Endpoint.FOverlapped)) return false;
    DWORD n = 0;
    return GetOverlappedResult(Endpoint.FHandle, &Endpoint.FOverlapped, &n, FALSE);
}

bool PipeOpenClient(TPipeEndpoint& Endpoint, std::string_view Name) {
    if (Endpoint.IsOpen()) return false;
    TFileHandle h(CreateFile1251(PipePath(Name), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, FILE_FLAG_OVERLAPPED));
    return Adopt(Endpoint, std::move(h));
}

bool PipeClose(TPipeEndpoint& Endpoint) {
    if (!Endpoint.IsOpen()) return false;
    Settle(Endpoint);
    // The endpoint is a plain record that the framing calls fill and read.
    CloseHandle(Endpoint.FOverlapped.hEvent);
    CloseHandle(Endpoint.FHandle);
    Endpoint.FHandle = INVALID_HANDLE_VALUE;
    Endpoint.FOverlapped = OVERLAPPED{};
    return true;
}

std::wstring ProcessProgram(HANDLE Process) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = static_cast<DWORD>(path.size());
        if (QueryFullProcessImageNameW(Process, 0, path.data(), &n)) {
            path.resize(n);
            return path;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() >= 32768) return std::wstring();
        path.resize(path.size() * 2);
    }
}

std::wstring PipeServerProgram(const TPipeEndpoint& Endpoint) {
    ULONG pid = 0;
    if (!Endpoint.IsOpen() || !GetNamedPipeServerProcessId(Endpoint.FHandle, &pid)) return std::wstring();
    const TKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process.Valid()) return std::wstring();
    return ProcessProgram(process.Get());
}

bool SameProgram(const std::wstring& A, const std::wstring& B) {
    return !A.empty() && CompareStringOrdinal(A.c_str(), static_cast<int>(A.size()), B.c_str(),
                                              static_cast<int>(B.size()), TRUE) == CSTR_EQUAL;
}
