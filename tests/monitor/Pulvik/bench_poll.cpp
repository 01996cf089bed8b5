// Benchmark, not a test: how long the monitor's status exchange takes over the
// real HID layer and the simulated bridge, when the simulator paces the answer
// bytes as a bridge on a 1200 baud line does, next to the line's own time for
// the 17 bytes of the exchange (the command byte and the 16 answer bytes, ten
// bits a byte).  Unpaced, the same exchange shows what the transport and the
// reply wait cost by themselves.
//
//   bench_poll [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "monitor/Pulvik.h"
#include "tests/common/MonTestUtil.h"
#include "tests/common/PollTestUtil.h"
#include "tests/sim/SimControl.h"

namespace {

constexpr double kLineMs = 17 * 10 / 1200.0 * 1000;  // 141.7 ms

struct Figures {
    double min, median, max;
    int failed;
};

Figures Measure(TMonApp& mon, int rounds) {
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    std::vector<double> ms;
    int failed = 0;
    for (int i = 0; i < rounds; ++i) {
        TStatusRec status{};
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        const bool ok = mon.Execute(ccStatus, nullptr, 0, &status, sizeof status, nullptr);
        QueryPerformanceCounter(&b);
        failed += !ok;
        ms.push_back(double(b.QuadPart - a.QuadPart) * 1000 / double(freq.QuadPart));
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2], ms.back(), failed};
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    TUpsSim sim(UniqueSimName("Bench"));
    if (!sim.Start()) {
        std::printf("the simulator did not start\n");
        return 1;
    }
    sim.UseInThisProcess();
    sim.Ok("IFACE ups1");
    sim.Ok("STATUS ups1 " + DefaultStatus);
    const std::string suffix = UniqueSuffix("bench");
    const std::string folder = DataFolderOf(suffix);
    CreateDirectoryA(DataFolderOf("").c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    WriteBytes(folder + "Pulvik.ini", "[Main]\r\nDevice=" + sim.Path("ups1") + "\r\n");
    int code = 0;
    {
        auto mon = std::make_unique<TMonApp>(suffix);
        const bool inited = mon->Init(false);
        if (!inited || !mon->Opened()) {
            std::printf("the monitor did not open the simulated bridge\n");
            code = 1;
        } else {
            std::printf("status exchange over the HID layer and the simulated bridge, %d rounds, ms\n", rounds);
            std::printf("%-34s %8s %8s %8s %8s\n", "", "min", "median", "max", "failed");
            for (int delay : {0, 9}) {
                sim.Ok("DELAY ups1 " + std::to_string(delay));
                const Figures f = Measure(*mon, rounds);
                char label[64];
                std::snprintf(label, sizeof label, "answer bytes %d ms apart (%d ms)", delay, 16 * delay);
                std::printf("%-34s %8.1f %8.1f %8.1f %8d\n", label, f.min, f.median, f.max, f.failed);
            }
            std::printf("%-34s %8.1f\n", "line time of 17 bytes at 1200 baud", kLineMs);
        }
        if (inited) mon->Deinit(false);
    }
    RemoveTree(folder);
    return code;
}
