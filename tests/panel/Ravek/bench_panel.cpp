// Benchmark, not a test (tools/bench_panel.sh runs it): what a long-running
// monitor's log and statistics cost the control panel.  It writes a year of
// them (100,000 log records, 525,600 one-minute statistics records) and ten
// times that, serves the monitor's pipe itself, and prints medians of its
// runs side by side:
//   - launching Ravek.exe until its main window is shown and idle, with the
//     empty log, the year's and the ten years' log, and the panel's peak
//     memory, read from the process;
//   - changing the log filter on a started panel (BenchProbe.exe);
//   - the diagram over the whole statistics file, and what it adds to the
//     panel's peak memory;
//   - reading each file in large blocks, the floor under all of these.
//
//   bench_panel.exe [runs] [limit seconds per start]
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/PanelTestUtil.h"
#include "tests/panel/Ravek/BenchProbe.h"

namespace {

int g_runs = 5;
DWORD g_limitMs = 120000;
std::string g_suffix, g_dir;

double Seconds() {
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

// The median of the figures taken; NaN when none was.
double Median(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), v.end());
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ---------------------------------------------------------------- the files

// Writes a file of a header and Count records that Make fills, in large blocks.
template <class Rec, class F> void WriteFileOf(const std::string& path, TFileKind kind, std::size_t count, F make) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(2);
    }
    const std::string header = Header(43, kind);
    DWORD n = 0;
    WriteFile(f, header.data(), static_cast<DWORD>(header.size()), &n, nullptr);
    std::vector<Rec> block(8192);
    for (std::size_t done = 0; done < count;) {
        const std::size_t k = std::min(block.size(), count - done);
        for (std::size_t i = 0; i < k; ++i) make(done + i, block[i]);
        WriteFile(f, block.data(), static_cast<DWORD>(k * sizeof(Rec)), &n, nullptr);
        done += k;
    }
    CloseHandle(f);
}

constexpr double FirstDay = 45658;  // 1 January 2025

// A monitor's log: runs of 50 records ending in a separator, the kinds mixed
// as a real log mixes them, a year spread evenly over the records.
void WriteLog(const std::string& path, std::size_t count, double days) {
    static const char* const texts[] = {"Связь с UPS установлена", "Сбой питающей сети", "Возобновление питающей сети",
                                        "Нет связи с UPS",         "Разряд батареи",     "Запуск..."};
    WriteFileOf<TLogRec>(path, fkLog, count, [&](std::size_t i, TLogRec& r) {
        std::memset(&r, 0, sizeof r);
        const std::size_t k = i % 50;
        r.FKind = k == 49 ? lkSeparator
                          : static_cast<TLogKind>(k % 7 == 3    ? lkError
                                                  : k % 5 == 1  ? lkWarning
                                                  : k % 11 == 4 ? lkUser
                                                                : lkInfo);
        r.FTime = FirstDay + days * static_cast<double>(i) / static_cast<double>(count);
        if (r.FKind == lkSeparator) return;
        r.FSource.Assign(k % 3 ? "UPS" : "Монитор");
        r.FText.Assign(texts[i % std::size(texts)]);
    });
}

// One statistics record a minute.
void WriteStat(const std::string& path, std::size_t count) {
    WriteFileOf<TStatRec>(path, fkStat, count, [](std::size_t i, TStatRec& r) {
        std::memset(&r, 0, sizeof r);
        r.FTime = FirstDay + static_cast<double>(i) / 1440;
        const float wave = static_cast<float>(std::sin(static_cast<double>(i) / 720));
        r.FStatus.FInpVoltage = 220 + 12 * wave;
        r.FStatus.FOutVoltage = 220;
        r.FStatus.FInFrequency = r.FStatus.FOutFrequency = 50;
        r.FStatus.FLoad = 30 + 10 * wave;
        r.FStatus.FCharge = 100;
    });
}

double FileMB(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA a{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a)) return 0;
    return (static_cast<double>(a.nFileSizeHigh) * 4294967296.0 + a.nFileSizeLow) / 1048576;
}

// The floor: the whole file read in 1 MB blocks into one buffer; ms.
double BlockReadMs(const std::string& path) {
    std::vector<double> times;
    std::vector<char> buf(1 << 20);
    for (int run = 0; run < g_runs; ++run) {
        const double t = Seconds();
        HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD n = 0;
        while (ReadFile(f, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr) && n) {
        }
        CloseHandle(f);
        times.push_back((Seconds() - t) * 1000);
    }
    return Median(times);
}

// Puts a generated file in the place the panel reads (or takes it away).
void Place(const std::string& generated, const char* name) {
    const std::string target = g_dir + name;
    DeleteFileA(target.c_str());
    if (!generated.empty()) CopyFileA(generated.c_str(), target.c_str(), FALSE);
}

// ---------------------------------------------------------------- the panel

struct TStart {
    double Seconds = NAN;  // launch to shown and idle
    double PeakMB = NAN;   // the process's peak working set then
};

double PeakMB(HANDLE process) {
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof c;
    if (!GetProcessMemoryInfo(process, &c, sizeof c)) return NAN;
    return static_cast<double>(c.PeakWorkingSetSize) / 1048576;
}

// One panel run against a monitor of our own: `during` runs on the shown
// and idle panel's main window.
template <class F> TStart RunPanel(const char* exe, F during) {
    TStart s;
    FakeMonitor mon(g_suffix);
    const double t = Seconds();
    PanelProcess panel(exe, g_suffix);
    HWND main = panel.MainWindow(g_limitMs);
    if (main && WaitForInputIdle(panel.Handle(), g_limitMs) == 0) {
        // Idle means it answers: whatever it still had queued is done.
        DWORD_PTR r = 0;
        if (SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, g_limitMs, &r)) {
            s.Seconds = Seconds() - t;
            s.PeakMB = PeakMB(panel.Handle());
            during(main, panel.Handle());
        }
    }
    if (main) PostMessageW(main, WM_CLOSE, 0, 0);
    panel.Ended(10000);
    return s;
}

struct TStartFigures {
    double Seconds, PeakMB;
};

TStartFigures Starts(const std::string& log) {
    Place(log, "Pulvik.ups");
    std::vector<double> secs, peaks;
    for (int run = 0; run < g_runs; ++run) {
        const TStart s = RunPanel("Ravek.exe", [](HWND, HANDLE) {});
        secs.push_back(s.Seconds);
        peaks.push_back(s.PeakMB);
        if (std::isnan(s.Seconds)) break;  // over the limit: once is enough
    }
    return {Median(secs), Median(peaks)};
}

LRESULT Door(HWND main, UINT msg, WPARAM wp = 0) {
    DWORD_PTR r = 0;
    if (!SendMessageTimeoutW(main, msg, wp, 0, SMTO_NORMAL, g_limitMs, &r)) return -1;
    return static_cast<LRESULT>(r);
}

// Filter "Ошибки" and back to "Все", g_runs times on one panel; ms.
std::pair<double, double> FilterChanges(const std::string& log) {
    Place(log, "Pulvik.ups");
    std::vector<double> toErrors, toAll;
    RunPanel("BenchProbe.exe", [&](HWND main, HANDLE) {
        Door(main, BenchShowLog);
        for (int run = 0; run < g_runs; ++run) {
            const LRESULT a = Door(main, BenchFilter, 3), b = Door(main, BenchFilter, 0);
            if (a < 0 || b < 0) break;
            toErrors.push_back(static_cast<double>(a) / 1000);
            toAll.push_back(static_cast<double>(b) / 1000);
        }
    });
    return {Median(toErrors), Median(toAll)};
}

// The diagram over the whole statistics file, g_runs times on one panel
// started with an empty log; s, and MB over the start's peak.
std::pair<double, double> Diagrams(const std::string& stat) {
    Place("", "Pulvik.ups");
    Place(stat, "Stat.ups");
    std::vector<double> times;
    double extra = NAN;
    RunPanel("BenchProbe.exe", [&](HWND main, HANDLE process) {
        const double before = PeakMB(process);
        for (int run = 0; run < g_runs; ++run) {
            const LRESULT us = Door(main, BenchDiagram);
            if (us <= 0) break;
            times.push_back(static_cast<double>(us) / 1e6);
        }
        extra = PeakMB(process) - before;
    });
    Place("", "Stat.ups");
    return {Median(times), extra};
}

// ---------------------------------------------------------------- the table

std::string Fig(double v, const char* format) {
    if (std::isnan(v)) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

void Row(const char* label, const std::string& a, const std::string& b, const std::string& c) {
    std::printf("%-44s %12s %12s %12s\n", label, a.c_str(), b.c_str(), c.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) g_runs = std::max(1, std::atoi(argv[1]));
    if (argc > 2) g_limitMs = static_cast<DWORD>(std::max(1, std::atoi(argv[2]))) * 1000;
    g_suffix = UniqueSuffix("bench");
    g_dir = DataFolderOf(g_suffix);
    CreateDirectoryA(DataFolderOf("").c_str(), nullptr);
    CreateDirectoryA(g_dir.c_str(), nullptr);

    const std::string logYear = g_dir + "log-1y.bin", logDecade = g_dir + "log-10y.bin";
    const std::string statYear = g_dir + "stat-1y.bin", statDecade = g_dir + "stat-10y.bin";
    WriteLog(logYear, 100000, 365);
    WriteLog(logDecade, 1000000, 3650);
    WriteStat(statYear, 525600);
    WriteStat(statDecade, 5256000);

    std::printf("Medians of %d runs; a start that takes over %lu s counts as none (\"-\").\n\n", g_runs,
                static_cast<unsigned long>(g_limitMs / 1000));
    Row("", "empty log", "one year", "ten years");
    Row("log file, MB", "0", Fig(FileMB(logYear), "%.1f"), Fig(FileMB(logDecade), "%.1f"));
    Row("  raw block read of the log, ms (floor)", "-", Fig(BlockReadMs(logYear), "%.1f"),
        Fig(BlockReadMs(logDecade), "%.1f"));
    const TStartFigures empty = Starts(""), year = Starts(logYear), decade = Starts(logDecade);
    Row("Ravek.exe launched until shown and idle, s", Fig(empty.Seconds, "%.3f"), Fig(year.Seconds, "%.3f"),
        Fig(decade.Seconds, "%.3f"));
    Row("  over the empty-log start, s", "-", Fig(year.Seconds - empty.Seconds, "%+.3f"),
        Fig(decade.Seconds - empty.Seconds, "%+.3f"));
    Row("peak working set, MB", Fig(empty.PeakMB, "%.1f"), Fig(year.PeakMB, "%.1f"), Fig(decade.PeakMB, "%.1f"));
    Row("  over the empty-log start, MB", "-", Fig(year.PeakMB - empty.PeakMB, "%+.1f"),
        Fig(decade.PeakMB - empty.PeakMB, "%+.1f"));
    Row("  that over the log file's size, x", "-", Fig((year.PeakMB - empty.PeakMB) / FileMB(logYear), "%.2f"),
        Fig((decade.PeakMB - empty.PeakMB) / FileMB(logDecade), "%.2f"));
    const auto filterYear = FilterChanges(logYear), filterDecade = FilterChanges(logDecade);
    Row("filter \"errors\" until drawn, ms", "-", Fig(filterYear.first, "%.1f"), Fig(filterDecade.first, "%.1f"));
    Row("filter back to \"all\" until drawn, ms", "-", Fig(filterYear.second, "%.1f"),
        Fig(filterDecade.second, "%.1f"));
    std::printf("\n");
    Row("statistics file, MB", "-", Fig(FileMB(statYear), "%.1f"), Fig(FileMB(statDecade), "%.1f"));
    Row("  raw block read of it, ms (floor)", "-", Fig(BlockReadMs(statYear), "%.1f"),
        Fig(BlockReadMs(statDecade), "%.1f"));
    const auto diagYear = Diagrams(statYear), diagDecade = Diagrams(statDecade);
    Row("diagram over the whole file, s", "-", Fig(diagYear.first, "%.3f"), Fig(diagDecade.first, "%.3f"));
    Row("  peak working set over the start's, MB", "-", Fig(diagYear.second, "%+.1f"), Fig(diagDecade.second, "%+.1f"));

    Place("", "Pulvik.ups");
    RemoveTree(g_dir);
    return 0;
}
