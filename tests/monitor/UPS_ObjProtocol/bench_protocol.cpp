// Benchmark, not a test: how long a status exchange takes against a UPS whose
// bridge carries the serial line at 1200 baud, ten bits a byte.  The command
// byte needs one byte time on the line, then the 16 answer bytes come one per
// input report, each one byte time after the one before: 17 byte times of
// line in all.  The exchange should add next to nothing to that.
//
//   bench_protocol [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/common/MonTestUtil.h"
#include "tests/monitor/UPS_ObjProtocol/ScriptedUps.h"

namespace {

constexpr double kBaud = 1200, kBitsPerByte = 10;
constexpr uint32_t kByteUs = static_cast<uint32_t>(kBitsPerByte / kBaud * 1e6 + 0.5);  // 8333 us
constexpr int kLineBytes = 17;

const TBytes kPacket = {0xDC, 0x02, 0x32, 0x32, 0x5A, 0x01, 0x9C, 0x00, 0x00, 0x00, 0x00, 0x4B, 0x59, 0x00, 0x00, 0x7F};

// The answer as the line delivers it: each byte a report of its own, the
// first after the command byte and itself have crossed the line.
TReply AtLineSpeed(const TBytes&) {
    TReply r;
    for (std::size_t i = 0; i < kPacket.size(); ++i) r.push_back({i == 0 ? 2 * kByteUs : kByteUs, {kPacket[i]}});
    return r;
}

struct Figures {
    double min, median, max;
};

Figures Measure(TScriptedUps& m, int rounds) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = m.Execute(ccStatus, nullptr, 0, &m.Status(), sizeof(TStatusRec), nullptr);
        const auto t1 = std::chrono::steady_clock::now();
        if (!ok) {
            std::fprintf(stderr, "exchange %d failed\n", i);
            std::exit(1);
        }
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2], ms.back()};
}

void Print(const char* what, const Figures& f, double line) {
    std::printf("%-28s min %7.2f  median %7.2f  max %7.2f ms   median over the line %+6.2f ms (%+.1f%%)\n", what, f.min,
                f.median, f.max, f.median - line, (f.median - line) / line * 100);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const double line = kLineBytes * kByteUs / 1000.0;
    std::printf("Status exchange at 1200 baud, 10 bits a byte: %d bytes on the line = %.2f ms; %d rounds each\n",
                kLineBytes, line, rounds);

    const std::string suffix = UniqueSuffix("bench");
    {
        TScriptedUps m(suffix);
        m.PretendRunning();
        m.Script = AtLineSpeed;
        Print("without device log", Measure(m, rounds), line);
        m.OpenDeviceLog("Device.log");
        Print("with device log", Measure(m, rounds), line);
    }
    RemoveTree(DataFolderOf(suffix));
    return 0;
}
