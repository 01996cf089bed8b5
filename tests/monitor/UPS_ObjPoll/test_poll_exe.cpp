// The real Pulvik.exe watching the simulated UPS through the real HID layer:
// what it writes (log, statistics, device log) and tells a panel while the
// UPS answers, changes its flags, goes silent, answers badly, and is
// unplugged and plugged in again.  Every test has its own suffix and its own
// simulator; the ctest entries run the tests side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "tests/common/PulvikRig.h"

namespace {

float FloatAt(const Bytes& b, std::size_t at) {
    float f;
    std::memcpy(&f, b.data() + at, sizeof f);
    return f;
}

std::string DecimalSeparator() {
    char buf[8] = {};
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, sizeof buf);
    return buf;
}

}  // namespace

TEST(PollExe, StartsWithTheUpsAnsweringAndRecordsEachTransitionOnce) {
    Rig r("peStart");
    ASSERT_EQ(r.Start(), "");
    ASSERT_TRUE(WaitUntil([&] { return CountOf(r.Dev(), Rig::Answer(DefaultStatus)) >= 3; })) << r.DevLog();

    // The first exchanges, byte for byte after the session line: the bridge
    // set up and opened, the identification (two custom exchanges that
    // agree), the status.
    const std::string dev = r.DevLog();
    ASSERT_EQ(dev.rfind("\r=== Device log session [", 0), 0u) << dev;
    const std::string afterSession = dev.substr(dev.find("] ===\r") + 6);
    const std::string ident = "#!Perform command (7):\r<<01\r>>" + DefaultStatus + "\r";
    const std::string first = "!!Init data set\r!!Device opened (" + r.device + ")\r" + ident + ident +
                              "#!Perform command (0):\r<<01\r>>" + DefaultStatus + "\r";
    EXPECT_EQ(afterSession.substr(0, first.size()), first);
    {
        const ParsedLog log = r.LogFile();
        ASSERT_TRUE(log.valid) << log.problem;
        ASSERT_EQ(Texts(log), (Lines{Started, Up}));
        EXPECT_EQ(SourceOf(log.records[1]), "Simulated Devices/Simulated UPS bridge");
        EXPECT_EQ(log.records[1].FKind, lkInfo);
    }

    // A panel that connects now gets the link state, the device, the rating
    // and the decoded status.
    PanelClient panel;
    ASSERT_TRUE(panel.Open(r.suffix, 20000));
    const auto in = panel.WaitFor(mcStatus);
    ASSERT_GE(in.size(), 4u);
    EXPECT_EQ(Outline(std::vector<Msg>(in.begin(), in.begin() + 4)), (Lines{"12/1=0", "7/103", "8/6", "6/42"}));
    EXPECT_EQ(in[2].payload, (Bytes{1, 'B', 220, 50, 0x90, 0x01})) << "first family, 220 V, 50 Hz, 400 VA";
    TDeviceInfoRec info;
    std::memcpy(&info, in[1].payload.data(), sizeof info);
    EXPECT_EQ(info.FVendor.Str(), "Simulated Devices");
    EXPECT_EQ(info.FProduct.Str(), "Simulated UPS bridge");
    EXPECT_EQ(info.FSerial.Str(), "UPS1-0001");
    EXPECT_FLOAT_EQ(FloatAt(in[3].payload, 0), 218.0f) << "input voltage";
    EXPECT_FLOAT_EQ(FloatAt(in[3].payload, 16), 62.5f) << "load";
    EXPECT_FLOAT_EQ(FloatAt(in[3].payload, 20), 100.0f) << "charge";

    // Every watched flag at once, then their ends with buck, then buck's end.
    ASSERT_TRUE(r.Status(StatusHex(0x3B, 0x03)));
    ASSERT_TRUE(r.WaitLog("Батарея нуждается в замене."));
    ASSERT_TRUE(r.Status(StatusHex(0x08, 0x00)));
    ASSERT_TRUE(r.WaitLog("Батарея в норме."));
    ASSERT_TRUE(r.Status(DefaultStatus));
    ASSERT_TRUE(r.WaitLog("Напряжение питающей сети понизилось до нормы."));
    // The charge alone: no record.
    ASSERT_TRUE(r.Status(StatusHex(0, 0, 0xAF)));
    ASSERT_TRUE(r.WaitDev(Rig::Answer(StatusHex(0, 0, 0xAF)), 3));
    EXPECT_EQ(r.Log(),
              (Lines{Started, Up, "Сбой питающей сети.", "Батарея разряжена до минимального уровня.",
                     "Режим повышения напряжения питающей сети.", "Сбой UPS.", "UPS перегружен.",
                     "Батарея нуждается в замене.", "Работа питающей сети возобновлена.",
                     "Минимальный заряд батареи восстановлен.", "Напряжение питающей сети повысилось до нормы.",
                     "Режим понижения напряжения питающей сети.", "Работа UPS восстановлена.",
                     "Нагрузка на UPS понизилась до нормы.", "Батарея в норме.",
                     "Напряжение питающей сети понизилось до нормы."}));

    // The settings applied while online: the link dropped on purpose, the
    // bridge closed with the old controller and opened by the new one.
    ASSERT_TRUE(panel.Send(mcReload, {rkOptions}));
    ASSERT_TRUE(r.WaitLog(Up, 2));
    const Lines log = r.Log();
    EXPECT_EQ(Lines(log.end() - 4, log.end()),
              (Lines{"Применение настроек...", "Разрываю связь с UPS...", "Загрузка настроек...", Up}));
    EXPECT_EQ(CountOf(r.Dev(), "!!Device opened (" + r.device + ")"), 2);

    panel.Close();
    ASSERT_TRUE(r.Close());
    const Lines dev2 = r.Dev();
    ASSERT_GE(dev2.size(), 2u);
    EXPECT_EQ(dev2[dev2.size() - 2], "!!Device closed (" + r.device + ")");
    EXPECT_EQ(r.Log().back(), "");
}

TEST(PollExe, OnBatteryItPollsAtTheFailIntervalAndRunsTheRules) {
    Rig r("peBattery");
    const std::string load = "Нагрузка: 101" + DecimalSeparator() + "9";
    const std::string charge = "Заряд 86" + DecimalSeparator() + "3";
    ASSERT_EQ(
        r.Start("Interval=2000\r\nFailInterval=500\r\n",
                {LogRule(1, ekACFail, "Нагрузка: $LOAD"), LogRule(2, ekExpression, "Заряд $CHARGE", "%CHARGE < 90")}),
        "");
    // The two reads of the identification, then the first status.
    ASSERT_TRUE(r.WaitDev(Rig::Answer(DefaultStatus), 3));
    EXPECT_LE(r.PollsIn(2500), 2) << "on mains: every 2 s";

    // A self-test that raises the mains flag: no record, no rule, no other period.
    const std::string selfTest = StatusHex(0x01, 0x04);
    ASSERT_TRUE(r.Status(selfTest));
    ASSERT_TRUE(r.WaitDev(Rig::Answer(selfTest)));
    EXPECT_LE(r.PollsIn(2500), 2) << "during the self-test";
    ASSERT_TRUE(r.Status(DefaultStatus));
    ASSERT_TRUE(r.WaitDev(Rig::Answer(DefaultStatus)));
    EXPECT_EQ(r.Log(), (Lines{Started, Up}));

    // On battery: the record, the rule with the load put in, the short period.
    ASSERT_TRUE(r.Status(StatusHex(0x01)));
    ASSERT_TRUE(r.WaitLog(load));
    EXPECT_GE(r.PollsIn(2500), 3) << "on battery: every 500 ms";
    // The charge falls below 90: the expression rule runs once.
    ASSERT_TRUE(r.Status(StatusHex(0x01, 0, 0xAF)));
    ASSERT_TRUE(r.WaitLog(charge));
    ASSERT_TRUE(r.WaitDev(Rig::Answer(StatusHex(0x01, 0, 0xAF)), 3));
    // Mains back, the charge too.
    ASSERT_TRUE(r.Status(DefaultStatus));
    ASSERT_TRUE(r.WaitLog("Работа питающей сети возобновлена."));
    EXPECT_LE(r.PollsIn(2500), 2) << "on mains again";

    const ParsedLog log = r.LogFile();
    EXPECT_EQ(Texts(log),
              (Lines{Started, Up, "Сбой питающей сети.", load, charge, "Работа питающей сети возобновлена."}));
    ASSERT_EQ(log.records.size(), 6u);
    EXPECT_EQ(log.records[2].FKind, lkWarning);
    EXPECT_EQ(log.records[3].FKind, lkUser);
    EXPECT_EQ(log.records[4].FKind, lkUser);
    EXPECT_TRUE(r.Close());
}

TEST(PollExe, SilenceUnplugAndPlugAndTheStatisticsWhileOnline) {
    Rig r("peLink");
    ASSERT_EQ(r.Start(), "");
    ASSERT_TRUE(r.WaitLog(Up));

    // Statistics every second while online, each with the current status.
    // They are written on a platform timer: a tick comes late while the
    // monitor is busy (an exchange, the identification) and the next one on
    // time, so one gap may be short; a tick that comes while the one before
    // still waits is lost, which on a busy machine, where an exchange takes
    // more than a second, happens often.  Over a span the period is about a
    // second, far from the default minute.
    ASSERT_TRUE(WaitUntil([&] { return r.Stats().size() >= 6; }));
    {
        const auto stats = r.Stats();
        for (std::size_t i = 1; i < stats.size(); ++i) {
            const double gap = (stats[i].FTime - stats[i - 1].FTime) * 86400;
            EXPECT_GE(gap, 0.0) << "record " << i << " in time order";
            EXPECT_LT(gap, 5.0) << "record " << i;
        }
        const double mean = (stats.back().FTime - stats.front().FTime) * 86400 / double(stats.size() - 1);
        EXPECT_GT(mean, 0.6);
        EXPECT_LT(mean, 3.0);
        EXPECT_FLOAT_EQ(stats.back().FStatus.FInpVoltage, 218.0f);
        EXPECT_FLOAT_EQ(stats.back().FStatus.FCharge, 100.0f);
    }

    // Silent: the link drops on the fourth failed read in a row.
    ASSERT_TRUE(r.Sim("SILENT ups1 on"));
    ASSERT_TRUE(r.WaitLog(Down));
    {
        const Lines dev = r.Dev();
        std::size_t lastAnswer = 0;
        for (std::size_t i = 0; i < dev.size(); ++i)
            if (dev[i] == Rig::Answer(DefaultStatus)) lastAnswer = i;
        std::size_t ident = lastAnswer;
        while (ident < dev.size() && dev[ident] != "#!Perform command (7):") ++ident;
        const Lines silent(dev.begin() + lastAnswer + 1, dev.begin() + ident);
        EXPECT_EQ(CountOf(silent, "#!Perform command (0):"), 4);
        EXPECT_EQ(CountOf(silent, "!?No answer or data receive error"), 4);
    }
    // None while offline.
    const std::size_t offline = r.Stats().size();
    Sleep(2500);
    EXPECT_EQ(r.Stats().size(), offline);

    ASSERT_TRUE(r.Sim("SILENT ups1 off"));
    ASSERT_TRUE(r.WaitLog(Up, 2));
    ASSERT_TRUE(WaitUntil([&] { return r.Stats().size() > offline; }));

    // Unplugged while online, then plugged in again: open again by itself.
    ASSERT_TRUE(r.Sim("UNPLUG ups1"));
    ASSERT_TRUE(r.WaitLog(Gone));
    ASSERT_TRUE(r.Sim("PLUG ups1"));
    ASSERT_TRUE(r.WaitLog(Up, 3));
    {
        const Lines dev = r.Dev();
        EXPECT_EQ(CountOf(dev, "!!Device closed (" + r.device + ")"), 1);
        EXPECT_EQ(CountOf(dev, "!!Device opened (" + r.device + ")"), 2);
        EXPECT_EQ(CountOf(dev, "!!Init data set"), 2);
    }

    // Back from sleep: the bridge closed and claimed afresh, the link
    // reported again although it stays up.
    r.Post(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC);
    ASSERT_TRUE(r.WaitLog(Up, 4));
    const Lines dev = r.Dev();
    EXPECT_EQ(CountOf(dev, "!!Try to reopen device \"" + r.device + "\" after system wakeup..."), 1);
    EXPECT_EQ(CountOf(dev, "!!Device opened (" + r.device + ")"), 3);

    const ParsedLog log = r.LogFile();
    ASSERT_EQ(Texts(log),
              (Lines{Started, Up, Down, Up, Gone, Up, "Установка связи с UPS после пробуждения системы...", Up}));
    EXPECT_EQ(log.records[2].FKind, lkError);
    EXPECT_EQ(SourceOf(log.records[4]), "(не найдено)");
    EXPECT_EQ(SourceOf(log.records[5]), "Simulated Devices/Simulated UPS bridge");
    EXPECT_TRUE(r.Close());
}

TEST(PollExe, ShortLongForeignAndGarbageAnswersAreFailedReadsNeverACrash) {
    Rig r("peBad");
    ASSERT_EQ(r.Start(), "");
    ASSERT_TRUE(r.WaitLog(Up));

    // Short status answers: failed reads, four of them take the link down.
    const std::string shortAnswer = DefaultStatus.substr(0, 30);
    ASSERT_TRUE(r.Status(shortAnswer));
    ASSERT_TRUE(r.WaitLog(Down));
    EXPECT_EQ(CountOf(r.Dev(), "#?Not enough data (15, [" + shortAnswer + "]"), 4);

    // Long ones: the exchange ends with the sixteenth byte, so the link comes
    // back; the surplus is found as stale input before the next command.
    ASSERT_TRUE(r.Status(DefaultStatus + "AA"));
    ASSERT_TRUE(r.WaitLog(Up, 2));
    ASSERT_TRUE(r.WaitDev("?>AA", 2));

    // Input reports of another kind carry nothing: no answer.
    ASSERT_TRUE(r.Status(DefaultStatus));
    ASSERT_TRUE(r.Sim("MARKER ups1 F0"));
    ASSERT_TRUE(r.WaitLog(Down, 2));

    // Sixteen random bytes are no identification: two reads never agree.
    ASSERT_TRUE(r.Sim("MARKER ups1 F1"));
    ASSERT_TRUE(r.Sim("GARBAGE ups1 16"));
    ASSERT_TRUE(WaitUntil([&] { return CountPrefix(r.Dev(), "#?Identification differs (") >= 3; }));
    EXPECT_EQ(r.Count(Up), 2);
    ASSERT_TRUE(r.Sim("GARBAGE ups1 off"));
    ASSERT_TRUE(r.WaitLog(Up, 3));
    ASSERT_TRUE(r.WaitDev(Rig::Answer(DefaultStatus), 2));
    const Lines log = r.Log();
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(Lines(log.begin(), log.begin() + 6), (Lines{Started, Up, Down, Up, Down, Up}));

    EXPECT_FALSE(r.mon->Ended(0));
    EXPECT_EQ(r.Count("Фатальная ошибка!"), 0);
    EXPECT_TRUE(r.Close());
}

namespace {

int CustomsSent(const Rig& r) { return CountOf(r.Dev(), "#!Perform command (7):"); }

// The monitor online, its polls in three seconds of calm and the custom
// commands it sent so far, and then a panel connected to it.
struct Online {
    Rig r;
    int calm = 0, customs = 0;
    explicit Online(const char* tag) : r(tag) {}
    void Start(PanelClient& panel) {
        ASSERT_EQ(r.Start(), "");
        ASSERT_TRUE(r.WaitLog(Up));
        calm = r.PollsIn(3000);
        customs = CustomsSent(r);
        ASSERT_TRUE(panel.Open(r.suffix, 20000));
        panel.WaitFor(mcStatus);
    }
};

// A custom command of Size data bytes, longer than any the monitor takes.
Bytes LongCustomCommand(std::size_t size) {
    Bytes command(1 + size, 0x51);
    command[0] = ccCustomCommand;
    return command;
}

}  // namespace

// A panel that floods the monitor with poll requests and sends a command
// longer than any it takes: no backlog of polls builds up, the statistics
// keep their cadence, and the long command never reaches the UPS.
TEST(PollExe, AFloodOfRequestsLeavesThePollsAndTheStatisticsTheirPeriods) {
    Online o("peFlood");
    PanelClient panel;
    ASSERT_NO_FATAL_FAILURE(o.Start(panel));
    Rig& r = o.r;
    const std::size_t statsBefore = r.Stats().size();

    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread flood([&] {
        while (!stop)
            if (panel.Send(mcPollNow)) ++sent;
    });
    EXPECT_TRUE(panel.Send(mcCommand, LongCustomCommand(300000)));
    const int flooded = r.PollsIn(5000);
    stop = true;
    flood.join();
    // Once the requests still in the pipe are read, no poll is left to run.
    ASSERT_TRUE(panel.Send(mcReload, {rkEvents}));
    ASSERT_TRUE(r.WaitLog("Применение настроек событий."));
    const int after = r.PollsIn(3000);

    EXPECT_GT(sent.load(), 100);
    // Each pipe tick may ask for one poll besides the timer's own.
    EXPECT_LE(flooded, 5 * (4 + 2) + 3);
    EXPECT_GE(flooded, 2) << "the flood did not hold the polls";
    // The timer's own polls, also when the calm count lost some to a busy machine.
    EXPECT_LE(after, std::max(o.calm, 3000 / 500) + 2) << "no polls were left queued";
    for (const Msg& m : panel.Received()) EXPECT_TRUE(m.code != mcAnswer && m.code != mcNoAnswer) << Describe({m});
    EXPECT_EQ(CustomsSent(r), o.customs) << "the long command went nowhere";

    // A record a second through the flood.  A busy machine may hold a tick
    // back for a few seconds; a flood that held the monitor's thread would
    // leave a gap as long as the flood and more.
    ASSERT_TRUE(WaitUntil([&] { return r.Stats().size() >= statsBefore + 8; }));
    const std::vector<TStatRec> stats = r.Stats();
    for (std::size_t i = statsBefore + 1; i < stats.size(); ++i)
        EXPECT_LT((stats[i].FTime - stats[i - 1].FTime) * 86400.0, 4.5) << "record " << i;
    EXPECT_TRUE(r.Close());
}

// One message of hundreds of megabytes: the monitor does not spend its ticks
// draining it.  Its client is cut off at once and the polls keep their
// period; the next panel is served as usual.
TEST(PollExe, AHugeMessageCutsItsClientOffAndThePollsKeepTheirPeriod) {
    Online o("peHuge");
    Rig& r = o.r;
    {
        PanelClient panel;
        ASSERT_NO_FATAL_FAILURE(o.Start(panel));
        panel.Send(mcCommand, LongCustomCommand(300 * 1000 * 1000));
        // Draining it took some ten seconds here, without a poll; ten polls
        // are due meanwhile, and a busy machine may lose a few.
        const int during = r.PollsIn(5000);
        EXPECT_GE(during, 3) << "calm: " << o.calm;
        EXPECT_TRUE(WaitUntil([&] { return panel.Broken(); }, 10000)) << "the client was cut off";
    }
    PanelClient next;
    ASSERT_TRUE(next.Open(r.suffix, 20000));
    EXPECT_FALSE(next.WaitFor(mcCommState).empty());
    EXPECT_EQ(CustomsSent(r), o.customs) << "the long command went nowhere";
    EXPECT_TRUE(r.Close());
}
