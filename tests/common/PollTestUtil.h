// Helpers of the transport and poll tests: the device log as lines, waits
// with deadlines, status packets of the simulated UPS.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "base/UtilWindow.h"
#include "shared/UPS_Types.h"
#include "tests/common/RecordTestUtil.h"

// A simulator name no other simulator has, not even one of an ended process
// whose id this process now has and which is still on its way out.
inline std::string UniqueSimName(const char* tag) {
    static LONG n = 0;
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return std::string(tag) + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(t.QuadPart % 100000000) +
           "_" + std::to_string(InterlockedIncrement(&n));
}

// The lines of a device log, each without its carriage return.
inline std::vector<std::string> DevLogLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t p; (p = bytes.find('\r', from)) != std::string::npos; from = p + 1)
        lines.push_back(bytes.substr(from, p - from));
    if (from < bytes.size()) lines.push_back(bytes.substr(from));
    return lines;
}

inline int CountOf(const std::vector<std::string>& lines, const std::string& line) {
    int n = 0;
    for (const auto& l : lines) n += l == line;
    return n;
}

inline int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
}

// Dispatches this thread's messages until `done` holds or `ms` have passed.
inline bool PumpUntil(const std::function<bool()>& done, DWORD ms = 10000) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageChecked(msg);
        }
        if (done()) return true;
        if (GetTickCount() - start > ms) return false;
        MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

inline void Pump(DWORD ms) {
    PumpUntil([] { return false; }, ms);
}

// The default status of the simulated UPS (first family, 220 V, 400 VA, on
// mains, charge 100) with its state bytes 9 and 10 and its battery reading.
inline std::string StatusHex(int flagsA = 0, int flagsB = 0, int battery = 0xB9) {
    char buf[40];
    wsprintfA(buf, "32%02X6E6E6001600000%02X%02X4218000000", battery, flagsA, flagsB);
    return buf;
}
inline const std::string DefaultStatus = StatusHex();

// An enabled rule that logs its parameter text.
inline TEventRec LogRule(uint32_t id, TEventKind kind, const std::string& parameter,
                         const std::string& expression = "") {
    return Rule(id, kind, akMessage, parameter, expression);
}
