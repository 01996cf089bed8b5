// What a soak test measures of its own process: handles, threads, private
// memory and the heap in use.  Where the platform leaves the handle count or
// the private bytes at 0 (Wine does), the live handle slots are counted and
// the committed private pages summed instead.
#pragma once

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

struct TFigures {
    DWORD Handles = 0;
    int Threads = 0;
    SIZE_T PrivateBytes = 0;
    SIZE_T HeapInUse = 0;  // busy blocks of every heap: exact, unlike committed pages
};

inline SIZE_T HeapBytesInUse() {
    HANDLE heaps[64];
    DWORD n = GetProcessHeaps(64, heaps);
    SIZE_T total = 0;
    for (DWORD i = 0; i < n && i < 64; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY e{};
        while (HeapWalk(heaps[i], &e))
            if (e.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += e.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

inline TFigures Measure() {
    TFigures f;
    GetProcessHandleCount(GetCurrentProcess(), &f.Handles);
    if (f.Handles == 0) {
        DWORD flags;
        for (ULONG_PTR h = 4; h < 0x40000; h += 4)
            f.Handles += GetHandleInformation(reinterpret_cast<HANDLE>(h), &flags) ? 1 : 0;
    }
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 te{};
    te.dwSize = sizeof te;
    if (snap != INVALID_HANDLE_VALUE) {
        for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
            f.Threads += te.th32OwnerProcessID == GetCurrentProcessId();
        CloseHandle(snap);
    }
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    pmc.cb = sizeof pmc;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc))
        f.PrivateBytes = pmc.PrivateUsage;
    if (f.PrivateBytes == 0) {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        MEMORY_BASIC_INFORMATION mbi;
        for (char* a = static_cast<char*>(si.lpMinimumApplicationAddress);
             a < si.lpMaximumApplicationAddress && VirtualQuery(a, &mbi, sizeof mbi);) {
            if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE) f.PrivateBytes += mbi.RegionSize;
            char* next = static_cast<char*>(mbi.BaseAddress) + mbi.RegionSize;
            a = next > a ? next : a + si.dwPageSize;
        }
    }
    f.HeapInUse = HeapBytesInUse();
    return f;
}
