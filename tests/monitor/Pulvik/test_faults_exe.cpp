// The real Pulvik.exe on the simulated UPS when things go wrong around it:
// files cut by a power loss or written by a newer version, a list held by
// another program during a reload, a UPS line that delivers late, stray or
// random bytes or is unplugged in the middle of an answer, a stop during a
// long reply wait, exit rules that talk to the UPS, a link lost while on
// battery, and a disk that fills up.  Each test has its own suffix and its
// own simulator; the ctest entries run the groups side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "shared/UPS_Names.h"
#include "tests/common/PulvikRig.h"

namespace {

const std::string MainsFail = "Сбой питающей сети.";
const std::string MainsBack = "Работа питающей сети возобновлена.";
const std::string BattLow = "Батарея разряжена до минимального уровня.";
const std::string Ending = "Завершение работы...";
const std::string Exit = "Выход.";

// A log record of an earlier run, written as the monitor writes them.
std::string LogRecord(const std::string& text) { return BytesOf(LogRec(lkInfo, text, NowDays(), "(не найдено)")); }

// The status answers the monitor took for readings that are not the UPS's
// packet: a 16-byte answer of a status exchange that differs from `good` and
// is not followed by the line that rejects it.  (What identifications took
// shows in the ratings the panel gets.)
int ForeignReadingsTaken(const Lines& dev, const std::string& good) {
    int taken = 0;
    bool status = false;
    for (std::size_t i = 0; i < dev.size(); ++i) {
        const std::string& l = dev[i];
        if (l.rfind("#!Perform command (", 0) == 0) status = l == "#!Perform command (0):";
        if (!status || l.rfind(">>", 0) != 0 || l.size() != 2 + 32 || l.substr(2) == good) continue;
        if (i + 1 >= dev.size() || dev[i + 1].rfind("#?", 0) != 0) ++taken;
    }
    return taken;
}

// The ratings the panel got, other than the simulated UPS's own.
int ForeignRatings(const std::vector<Msg>& received) {
    const Bytes rating = {1, 'B', 220, 50, 0x90, 0x01};  // first family, 220 V, 50 Hz, 400 VA
    return static_cast<int>(std::count_if(received.begin(), received.end(),
                                          [&](const Msg& m) { return m.code == mcUPSInfo && m.payload != rating; }));
}

// The time between two records, in seconds.
double SecondsBetween(const TLogRec& a, const TLogRec& b) { return (b.FTime - a.FTime) * 86400; }

const TLogRec* FirstRecord(const ParsedLog& log, const std::string& text) {
    for (const TLogRec& r : log.records)
        if (TextOf(r) == text) return &r;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- files

TEST(FaultsExe, FilesCutByAPowerLossOrOfANewerVersionLoseNoRecord) {
    Rig r("fxFiles");
    ASSERT_EQ(r.Prepare(), "");
    // The log of an earlier run, with part of a record that a power loss cut.
    const std::string oldLog = Header(43, 3) + LogRecord("Прошлый запуск") + LogRecord("Прошлый выход");
    WriteBytes(r.folder + "Pulvik.ups", oldLog + std::string(120, 'Z'));
    // Statistics that a newer version wrote: kept aside, never wiped.
    const std::string newer = Header(44, 2) + std::string(200 * sizeof(TStatRec), '\x11');
    WriteBytes(r.folder + "Stat.ups", newer);
    ASSERT_EQ(r.Launch(), "");
    // Two records of this run in a fresh file.
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadBytes(r.folder + "Stat.ups").substr(0, 10) == Header(43, 2) && r.Stats().size() >= 2; }));
    ASSERT_TRUE(r.Close());

    const ParsedLog log = r.LogFile();
    ASSERT_TRUE(log.valid) << log.problem;  // whole, plausible records only
    const Lines texts = Texts(log);
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(Lines(texts.begin(), texts.begin() + 5),
              (Lines{"Прошлый запуск", "Прошлый выход", Started,
                     "Файл \"Stat.ups\" не распознан и сохранён как \"Stat.ups.bad1\", начат новый файл.", Up}));
    EXPECT_EQ(log.records[3].FKind, lkWarning);
    EXPECT_EQ(ReadBytes(r.folder + "Stat.ups.bad1"), newer);
    const std::string stat = ReadBytes(r.folder + "Stat.ups");
    EXPECT_EQ(stat.substr(0, 10), Header(43, 2));
    EXPECT_EQ((stat.size() - 10) % sizeof(TStatRec), 0u);
    for (const TStatRec& s : r.Stats()) EXPECT_FLOAT_EQ(s.FStatus.FInpVoltage, 218.0f);
}

TEST(FaultsExe, FilesAListThatCannotBeReadAtAReloadKeepsTheRulesInForce) {
    Rig r("fxLists");
    const std::string ran = "Правило в силе";
    ASSERT_EQ(r.Start("", {LogRule(7, ekACFail, ran)}), "");
    ASSERT_TRUE(r.WaitLog(Up));
    PanelClient panel;
    ASSERT_TRUE(panel.Open(r.suffix, 20000));
    const std::string events = r.folder + "Events.ups";
    const std::string good = ReadBytes(events);
    const std::string refused = "Не удалось прочесть файл \"Events.ups\", список событий не изменён.";
    struct Case {
        const char* what;
        std::function<HANDLE()> spoil;  // returns a handle to close afterwards, or null
    };
    const Case cases[] = {
        {"held by another program",
         [&] { return CreateFileA(events.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr); }},
        {"damaged header",
         [&] {
             WriteBytes(events, Header(44, 0) + good.substr(10));
             return HANDLE(nullptr);
         }},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++round;
        HANDLE held = c.spoil();
        ASSERT_TRUE(panel.Send(mcReload, {rkEvents}));
        ASSERT_TRUE(r.WaitLog(refused, round));
        if (held) CloseHandle(held);
        // The rule loaded at start still runs on its trigger.
        ASSERT_TRUE(r.Status(StatusHex(0x01)));
        ASSERT_TRUE(r.WaitLog(ran, round));
        ASSERT_TRUE(r.Status(DefaultStatus));
        ASSERT_TRUE(r.WaitLog(MainsBack, round));
    }
    const ParsedLog log = r.LogFile();
    const TLogRec* note = FirstRecord(log, refused);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->FKind, lkError);
    // A good file replaces the list again.
    WriteBytes(events, good.substr(0, 10));
    ASSERT_TRUE(panel.Send(mcReload, {rkEvents}));
    ASSERT_TRUE(r.WaitLog("Применение настроек событий.", 3));
    ASSERT_TRUE(r.Status(StatusHex(0x01)));
    ASSERT_TRUE(r.WaitLog(MainsFail, 3));
    ASSERT_TRUE(r.WaitDev(Rig::Answer(StatusHex(0x01)), 2));
    EXPECT_EQ(r.Count(ran), 2) << "no rules any more";
    EXPECT_EQ(r.Count(refused), 2);
    panel.Close();
    EXPECT_TRUE(r.Close());
}

// ---------------------------------------------------------------- the line

// A UPS line that delivers late bytes, stray bytes or random answers: none of
// it is taken for a reading, so no transition is recorded and no rule runs.
TEST(FaultsExe, LineLateStrayAndRandomBytesNeverReachTheRules) {
    struct Case {
        const char* what;
        const char* ini;
        const char* on;
        const char* off;
        bool linkDrops;
    };
    const Case cases[] = {
        {"an answer byte every 33 ms, just over the time limit", "TimeOut=500\r\n", "DELAY ups1 33", "DELAY ups1 0",
         true},
        {"a stray byte every 300 ms", "", "STREAM ups1 300", "STREAM ups1 off", false},
        {"random answers of 16 bytes", "", "GARBAGE ups1 16", "GARBAGE ups1 off", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r("fxLine");
        const TEventArray rules = {LogRule(1, ekACFail, "Правило: сеть"), LogRule(2, ekBattLow, "Правило: батарея"),
                                   LogRule(3, ekOver, "Правило: перегрузка"),
                                   LogRule(4, ekExpression, "Правило: заряд", "%CHARGE < 90")};
        ASSERT_EQ(r.Start(c.ini, rules), "");
        ASSERT_TRUE(r.WaitDev(Rig::Answer(DefaultStatus), 3));
        PanelClient panel;
        ASSERT_TRUE(panel.Open(r.suffix, 20000));
        ASSERT_TRUE(r.Sim(c.on));
        if (c.linkDrops) {
            ASSERT_TRUE(r.WaitLog(Down));
        }
        // Some exchanges on the troubled line.
        const int exchanges = CountPrefix(r.Dev(), "#!Perform command (");
        ASSERT_TRUE(WaitUntil([&] { return CountPrefix(r.Dev(), "#!Perform command (") >= exchanges + 10; }, 30000));
        ASSERT_TRUE(r.Sim(c.off));
        if (c.linkDrops) {
            ASSERT_TRUE(r.WaitLog(Up, 2)) << r.DevTail();
        }
        ASSERT_TRUE(r.WaitDev(Rig::Answer(DefaultStatus), 2)) << r.DevTail();

        const Lines log = r.Log();
        for (const std::string& t : log) EXPECT_EQ(t.rfind("Правило", 0), std::string::npos) << t;
        for (const std::string& t : {MainsFail, BattLow, std::string("UPS перегружен.")})
            EXPECT_EQ(CountOf(log, t), 0) << t;
        const Lines dev = r.Dev();
        EXPECT_EQ(ForeignReadingsTaken(dev, DefaultStatus), 0) << r.DevLog();
        EXPECT_EQ(ForeignRatings(panel.Received()), 0);
        if (std::string(c.on).rfind("GARBAGE", 0) != 0) {
            EXPECT_GT(CountPrefix(dev, "?>"), 0) << "stale input dropped";
        }
        panel.Close();
        EXPECT_TRUE(r.Close());
    }
}

// Unplugged while an answer is on its way: the rest of that answer, which the
// bridge delivers once it is back, is neither a reading nor a rating.
TEST(FaultsExe, UnplugInTheMiddleOfAnAnswerLeavesNoShiftedPacket) {
    Rig r("fxUnplug");
    ASSERT_EQ(r.Start("", {LogRule(1, ekACFail, "Правило: сеть")}), "");
    ASSERT_TRUE(r.WaitDev(Rig::Answer(DefaultStatus), 3));
    PanelClient panel;
    ASSERT_TRUE(panel.Open(r.suffix, 20000));
    // 16 bytes take 400 ms: most of the poll period an answer is on its way.
    ASSERT_TRUE(r.Sim("DELAY ups1 25"));
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(r.WaitDev(Rig::Answer(DefaultStatus)));
        Sleep(90 + 61 * i);
        ASSERT_TRUE(r.Sim("UNPLUG ups1"));
        ASSERT_TRUE(r.WaitLog(Gone, i + 1));
        ASSERT_TRUE(r.Sim("PLUG ups1"));
        ASSERT_TRUE(r.WaitLog(Up, i + 2));
    }
    ASSERT_TRUE(r.WaitDev(Rig::Answer(DefaultStatus), 2));
    const auto received = panel.Received();
    EXPECT_GE(std::count_if(received.begin(), received.end(), [](const Msg& m) { return m.code == mcUPSInfo; }), 6);
    EXPECT_EQ(ForeignRatings(received), 0) << "a wrong rating reached the panel";
    EXPECT_EQ(ForeignReadingsTaken(r.Dev(), DefaultStatus), 0) << r.DevLog();
    EXPECT_EQ(r.Count(MainsFail), 0);
    EXPECT_EQ(r.Count("Правило: сеть"), 0);
    panel.Close();
    EXPECT_TRUE(r.Close());
}

// ---------------------------------------------------------------- stop and exit

namespace {

// The two ways a user stops the monitor: its tray menu and a close message.
struct StopRequest {
    const char* what;
    UINT message;
    WPARAM wParam;
};
const StopRequest StopRequests[] = {{"menu Завершить", WM_COMMAND, cmExit}, {"close message", WM_CLOSE, 0}};

}  // namespace

// A UPS that has fallen silent under a time limit of a minute: the user's
// stop ends the wait at once.  The read cut short does not count against
// the link.
TEST(FaultsExe, StopEndsALongReplyWaitAtOnce) {
    for (const StopRequest& c : StopRequests) {
        SCOPED_TRACE(c.what);
        Rig r("fxStop");
        ASSERT_EQ(r.Start("TimeOut=60000\r\n"), "");
        ASSERT_TRUE(r.WaitDev(Rig::Answer(DefaultStatus), 3));
        ASSERT_TRUE(r.Sim("SILENT ups1 on"));
        ASSERT_TRUE(r.WaitDev("<<01", 1));
        Sleep(300);
        const DWORD asked = GetTickCount();
        r.Post(c.message, c.wParam);
        ASSERT_TRUE(r.mon->Ended(20000));
        EXPECT_LT(GetTickCount() - asked, 15000u) << "not the minute of the time limit";
        EXPECT_EQ(r.mon->ExitCode(), 0u);
        const Lines log = r.Log();
        EXPECT_EQ(CountOf(log, Down), 0);
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(Lines(log.end() - 3, log.end()), (Lines{Ending, Exit, ""}));
    }
}

// An exit rule that sends a UPS command gets the answer within the time
// limit, also when the close message has taken the monitor's window away.
TEST(FaultsExe, ExitRulesThatSendAUpsCommandGetTheirAnswer) {
    for (const StopRequest& c : StopRequests) {
        SCOPED_TRACE(c.what);
        Rig r("fxExitCmd");
        ASSERT_EQ(r.Prepare("", {Rule(1, ekExit, akCommand, "5")}), "");
        ASSERT_TRUE(
            RewriteDataFile(r.folder + "Cmds.ups", TCommandArray{Command(5, ccCustomCommand, "Состояние", "01")}));
        ASSERT_EQ(r.Launch(), "");
        ASSERT_TRUE(r.WaitDev(Rig::Answer(DefaultStatus), 3));
        r.Post(c.message, c.wParam);
        ASSERT_TRUE(r.mon->Ended(20000));
        EXPECT_EQ(r.Count("Не удалось выполнить команду UPS."), 0);
        const Lines dev = r.Dev();
        std::size_t last = dev.size();
        for (std::size_t i = 0; i < dev.size(); ++i)
            if (dev[i] == "#!Perform command (7):") last = i;
        // A status read that the stop cut short leaves the rest of its answer
        // on the line: the exit rule's command drops it as stale input first.
        std::size_t at = last + 1;
        if (at < dev.size() && dev[at].rfind("?>", 0) == 0) ++at;
        ASSERT_LT(at + 1, dev.size()) << r.DevLog();
        EXPECT_EQ(dev[at], "<<01") << r.DevLog();
        EXPECT_EQ(dev[at + 1], Rig::Answer(DefaultStatus)) << r.DevLog();
    }
}

// ---------------------------------------------------------------- battery

// A rule "on battery for 8 s" fires 8 s after the mains failed, although the
// link was lost for a few seconds in between.
TEST(FaultsExe, BatteryTimeOnBatteryOutlivesALinkDrop) {
    Rig r("fxBattery");
    const double eightSeconds = 8.0 / 86400;
    char expr[64];
    std::snprintf(expr, sizeof expr, "%%ACFTIME > %.9f", eightSeconds);
    const std::string due = "На батарее 8 с";
    ASSERT_EQ(r.Start("MaxNoAnswer=0\r\n", {LogRule(1, ekExpression, due, expr)}), "");
    ASSERT_TRUE(r.WaitDev(Rig::Answer(DefaultStatus), 3));
    ASSERT_TRUE(r.Status(StatusHex(0x01)));
    ASSERT_TRUE(r.WaitLog(MainsFail));
    const DWORD failed = GetTickCount();
    Sleep(1000);
    ASSERT_TRUE(r.Sim("SILENT ups1 on"));
    ASSERT_TRUE(r.WaitLog(Down));
    while (GetTickCount() - failed < 6500) Sleep(50);
    ASSERT_TRUE(r.Sim("SILENT ups1 off"));
    ASSERT_TRUE(r.WaitLog(Up, 2));
    ASSERT_TRUE(r.WaitLog(due, 1, 20000));

    const ParsedLog log = r.LogFile();
    const TLogRec* start = FirstRecord(log, MainsFail);
    const TLogRec* fired = FirstRecord(log, due);
    ASSERT_TRUE(start && fired);
    const TLogRec* back = nullptr;  // the reconnection: the last link record before the rule
    for (const TLogRec& rec : log.records) {
        if (&rec == fired) break;
        if (TextOf(rec) == Up) back = &rec;
    }
    ASSERT_NE(back, nullptr);
    const double after = SecondsBetween(*start, *fired), reconnected = SecondsBetween(*start, *back);
    // The rule fires at the first poll past 8 s, which is the first one after
    // the reconnection if that came later (it came after 6.5 s, however busy
    // the machine).  Counted from the reconnection it would be 8 s after it.
    EXPECT_GE(after, 7.5);
    EXPECT_LE(after, std::max(8.0, reconnected) + 4.0);
    EXPECT_LT(after, reconnected + 7.5) << "counted from the mains failure, not from the reconnection";
    EXPECT_EQ(r.Count(due), 1);
    EXPECT_TRUE(r.Close());
}

// ---------------------------------------------------------------- a full disk

namespace {

// Runs a command of the host system (Wine starts a program that is no
// Windows program as a process of the host) and gives what it printed.
std::string HostCommand(const std::string& command) {
    const std::string name =
        "upsfaults" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount()) + ".txt";
    // Such a process cannot be waited for: its output appears under its
    // final name when it is complete.
    std::string line =
        "/bin/sh -c \"(" + command + ") > /tmp/" + name + ".part 2>&1; mv /tmp/" + name + ".part /tmp/" + name + "\"";
    // Not StartCommand: a host program starts without a process handle, so
    // only the call's own result tells that it started.
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return "not started: " + std::to_string(GetLastError());
    // Nor does it have handles of its own: Wine may leave values there that
    // are handles of this process (seen: the event of a pipe end), which
    // closing would take away from their owners.
    const std::string done = "Z:\\tmp\\" + name;
    if (!WaitUntil([&] { return FileThere(done); }, 15000)) return "no answer from: " + command;
    const std::string out = ReadBytes(done);
    DeleteFileA(done.c_str());
    return out;
}

// Lets the monitor's files grow to `bytes` at most ("unlimited": as far as
// they like): the host's limit on the size of the files of one process.  A
// write beyond it fails as on a full disk.  The monitor must ignore the
// signal that comes with such a write, as it does when its ctest entry
// starts it.
std::string LimitFileSize(const Rig& r, const std::string& bytes) {
    return HostCommand("for p in $(pgrep -f 'Pulvik[.]exe.*Suffix:" + r.suffix +
                       "'); do ign=$(awk '/^SigIgn/{print $2}' /proc/$p/status); "
                       "if [ $(( 0x$ign >> 24 & 1 )) = 1 ]; then prlimit --pid $p --fsize=" +
                       bytes + ": && echo limited; else echo the file-size signal is not ignored; fi; done");
}

int StartingWith(const Lines& texts, const std::string& prefix) { return CountPrefix(texts, prefix); }

}  // namespace

// The statistics file, and then the log itself, cannot grow: each says so
// once (the log's own trouble reaches the panel), the files keep whole
// records, and both go on, with what waited, when there is room again.
TEST(FaultsExe, DiskAFullDiskIsSaidOnceAndTheFilesGoOnWhenThereIsRoomAgain) {
    Rig r("fxDisk");
    ASSERT_EQ(r.Prepare(), "");
    // Statistics of earlier runs, far more than the log holds.
    std::string stat = Header(43, 2);
    TStatRec old{};
    old.FTime = NowDays() - 1;
    for (int i = 0; i < 2000; ++i) stat += BytesOf(old);
    WriteBytes(r.folder + "Stat.ups", stat);
    ASSERT_EQ(r.Launch(), "");
    ASSERT_TRUE(r.WaitLog(Up));
    ASSERT_TRUE(WaitUntil([&] { return r.Stats().size() >= 2002; }));
    PanelClient panel;
    ASSERT_TRUE(panel.Open(r.suffix, 20000));
    const std::string statTrouble = "Не удалось записать файл \"Stat.ups\" (ошибка ";
    const std::string logTrouble = "Не удалось записать файл \"Pulvik.ups\" (ошибка ";
    auto statSize = [&] { return ReadBytes(r.folder + "Stat.ups").size(); };

    // The statistics file cannot grow; the log can.
    ASSERT_EQ(LimitFileSize(r, std::to_string(statSize() + 25)), "limited\n");
    ASSERT_TRUE(WaitUntil([&] { return StartingWith(r.Log(), statTrouble) == 1; }));
    const std::size_t full = statSize();
    Sleep(2500);  // two more statistics ticks
    EXPECT_EQ(StartingWith(r.Log(), statTrouble), 1) << "said once";
    EXPECT_EQ(statSize(), full);
    EXPECT_EQ((full - 10) % sizeof(TStatRec), 0u) << "no partial record";

    // Room again: the next record gets in, with the one that waited.
    ASSERT_EQ(LimitFileSize(r, "unlimited"), "limited\n");
    ASSERT_TRUE(WaitUntil([&] { return statSize() >= full + 2 * sizeof(TStatRec); }));

    // Now the log cannot grow either: its own trouble goes to the panel.
    const std::string logBefore = ReadBytes(r.folder + "Pulvik.ups");
    ASSERT_EQ(LimitFileSize(r, std::to_string(logBefore.size() + 25)), "limited\n");
    ASSERT_TRUE(panel.WaitReceived([&](const std::vector<Msg>& in) {
        return std::any_of(in.begin(), in.end(), [&](const Msg& m) { return LogText(m).rfind(logTrouble, 0) == 0; });
    }));
    ASSERT_TRUE(r.Status(StatusHex(0x01)));
    ASSERT_TRUE(panel.WaitReceived([&](const std::vector<Msg>& in) {
        return std::any_of(in.begin(), in.end(), [&](const Msg& m) { return LogText(m) == MainsFail; });
    }));
    Sleep(1500);
    EXPECT_EQ(ReadBytes(r.folder + "Pulvik.ups"), logBefore) << "whole records only";
    {
        Lines told;
        std::string all;
        for (const Msg& m : panel.Received())
            if (m.code == mcLogRecord) told.push_back(LogText(m)), all += LogText(m) + " | ";
        EXPECT_EQ(StartingWith(told, logTrouble), 1) << all;
        EXPECT_EQ(StartingWith(told, statTrouble), 2) << "once for each stretch: " << all;
    }

    // Room again: what waited comes first, in its order.
    ASSERT_EQ(LimitFileSize(r, "unlimited"), "limited\n");
    ASSERT_TRUE(r.Status(DefaultStatus));
    ASSERT_TRUE(r.WaitLog(MainsBack));
    const ParsedLog log = r.LogFile();
    ASSERT_TRUE(log.valid) << log.problem;
    const Lines texts = Texts(log);
    ASSERT_GE(texts.size(), 4u);
    const Lines last(texts.end() - 4, texts.end());
    EXPECT_EQ(last[0].rfind(statTrouble, 0), 0u) << last[0];
    EXPECT_EQ(last[1].rfind(logTrouble, 0), 0u) << last[1];
    EXPECT_EQ(Lines(last.begin() + 2, last.end()), (Lines{MainsFail, MainsBack}));
    EXPECT_EQ(log.records[texts.size() - 4].FKind, lkError);
    panel.Close();
    EXPECT_TRUE(r.Close());
}

// More log records than wait for the file while it is full: the ones that
// could not wait are counted in one record where they are missing, and the
// record made when there is room again is written after those that waited.
TEST(FaultsExe, DiskRecordsBeyondTheBacklogAreCountedAndTheNextOneIsKept) {
    Rig r("fxFlood");
    const std::string made = "Сообщение правила", later = "Снова есть место";
    ASSERT_EQ(r.Start("", {LogRule(1, ekACFail, made), LogRule(2, ekACFail, later)}), "");
    ASSERT_TRUE(r.WaitLog(Up));
    PanelClient panel;
    ASSERT_TRUE(panel.Open(r.suffix, 20000));
    auto told = [&](const std::string& text) {
        const std::vector<Msg> in = panel.Received();
        return static_cast<int>(std::count_if(in.begin(), in.end(), [&](const Msg& m) { return LogText(m) == text; }));
    };
    auto test = [&](uint8_t id) { return panel.Send(mcTestEvent, {id, 0, 0, 0}); };

    const std::string before = ReadBytes(r.folder + "Pulvik.ups");
    ASSERT_EQ(LimitFileSize(r, std::to_string(before.size() + 25)), "limited\n");
    constexpr int Made = 300;
    // In tens, as fast as the monitor takes them: the pipe holds a few dozen.
    for (int i = 1; i <= Made; ++i) {
        ASSERT_TRUE(test(1)) << i;
        if (i % 10 == 0) {
            ASSERT_TRUE(WaitUntil([&] { return told(made) == i; })) << told(made);
        }
    }
    EXPECT_EQ(ReadBytes(r.folder + "Pulvik.ups"), before);

    ASSERT_EQ(LimitFileSize(r, "unlimited"), "limited\n");
    ASSERT_TRUE(test(2));
    ASSERT_TRUE(r.WaitLog(later));
    const ParsedLog log = r.LogFile();
    ASSERT_TRUE(log.valid) << log.problem;
    const Lines texts = Texts(log);
    const Lines since(texts.begin() + static_cast<std::ptrdiff_t>(ParseLog(before).records.size()), texts.end());
    // The first record met the trouble; 256 in all waited, the trouble's note among them.
    ASSERT_EQ(since.size(), 256u + 2u);
    EXPECT_EQ(since[0], made);
    EXPECT_EQ(since[1].rfind("Не удалось записать файл \"Pulvik.ups\" (ошибка ", 0), 0u) << since[1];
    EXPECT_EQ(std::count(since.begin(), since.end(), made), 255);
    EXPECT_EQ(since[256],
              "Записи журнала, которые не удалось записать в файл \"Pulvik.ups\": " + std::to_string(Made - 255) + ".");
    EXPECT_EQ(log.records[texts.size() - 2].FKind, lkError);
    EXPECT_EQ(since[257], later);
    EXPECT_TRUE(WaitUntil([&] { return told(since[256]) == 1; })) << "the panel is told too";
    panel.Close();
    EXPECT_TRUE(r.Close());
}
