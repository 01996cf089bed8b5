// MonitorStandIn.exe, copied as "Pulvik.exe" beside the panel under test: the
// panel links only to a pipe served by the monitor program of its own folder,
// and this is that program while the test itself plays the monitor.  It makes
// the pipe as the monitor does, hands the server end over to the test process
// (whose id is its second argument, the pipe's name its first), writes the
// handle's value there on its standard output and stays, holding nothing of
// the pipe, until the test process ends or ends it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "shared/UPS_Sync.h"

int main(int argc, char** argv) {
    if (argc < 3) return 1;
    HANDLE test = OpenProcess(PROCESS_DUP_HANDLE | SYNCHRONIZE, FALSE, std::strtoul(argv[2], nullptr, 10));
    if (!test) return 2;
    TPipeEndpoint end;
    HANDLE theirs = nullptr;
    if (PipeCreateServer(end, argv[1]) && DuplicateHandle(GetCurrentProcess(), end.FHandle, test, &theirs, 0, FALSE,
                                                          DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE)) {
        end.FHandle = INVALID_HANDLE_VALUE;  // gone with the duplication
        CloseHandle(end.FOverlapped.hEvent);
        end.FOverlapped = OVERLAPPED{};
    }
    std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(theirs)));
    std::fflush(stdout);
    if (!theirs) return 3;
    WaitForSingleObject(test, INFINITE);
    return 0;
}
