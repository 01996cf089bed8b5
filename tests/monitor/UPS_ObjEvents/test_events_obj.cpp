// The monitor's event rules in this process: which rules each trigger runs,
// in which order, and what the eight actions do and log when they fail.
#include <gtest/gtest.h>

#include "monitor/UPS_Rules.h"
#include "monitor/UPS_RulesWin.h"
#include "tests/common/TrayEventsMon.h"

namespace {

// Texts the monitor logs when an action fails; the tests compare the records against them word for
// word.
const std::string PowerOffFailed = "Не удалось завершить работу системы.";
const std::string HibernateFailed = "Не удалось перевести систему в хибернейт.";
const std::string BothFailed = "Не удалось завершить работу системы после неудачной попытки перевода в хибернейт.";
const std::string ExecFailed = "Не удалось выполнить команду ОС.";
const std::string CommandFailed = "Не удалось выполнить команду UPS.";

// A monitor with its data folder and log open and the seams in place.
struct Events : ::testing::Test {
    SeamHook seams;
    MonitorFolder f{"ev"};
    TTrayMon m{f.suffix};
    void SetUp() override {
        ASSERT_TRUE(m.CreateDataFolder(m.Folder()));
        // The log is opened for every test because the assertions read back the records it writes.
        m.OpenLog();
    }
    void TearDown() override { m.CloseLog(); }
    std::vector<std::string> Texts() { return LogTexts(m); }

    // The log texts with each power call put where it happened.
    std::vector<std::pair<std::size_t, std::string>> powerAt;
    void NotePowerCalls() {
        // The record count when the call happens shows which logged texts came before it; Timeline
        // uses it to place the call.
        gSeams.onPower = [this](const std::string& call) { powerAt.emplace_back(LogRecords(m).size(), call); };
    }
    std::vector<std::string> Timeline() {
        std::vector<std::string> texts = Texts(), all;
        std::size_t p = 0;
        // i runs up to texts.size() inclusive, so power calls made after the last record still
        // land at the end.
        for (std::size_t i = 0; i <= texts.size(); ++i) {
            while (p < powerAt.size() && powerAt[p].first == i) all.push_back(powerAt[p++].second);
            if (i < texts.size()) all.push_back(texts[i]);
        }
        return all;
    }
};

using Strings = std::vector<std::string>;

}  // namespace

TEST_F(Events, TheTestRequestRunsTheLastRuleWithTheIdWhateverItsFlagsAndKind) {
    TEventRec disabled = Rule(5, ekBattLow, akMessage, "disabled");
    disabled.FEnabled = 0;
    // A disabled rule with a nonzero reserved word still runs on a test request.
    disabled.FReserved = 7;
    // A kind outside the enumeration still runs, so the test request looks only at the identifier.
    TEventRec odd = Rule(6, static_cast<TEventKind>(99), akMessage, "kind out of range");
    m.Events() = {Rule(4, ekStart, akMessage, "earlier 4"), disabled, odd, Rule(4, ekExit, akMessage, "later 4")};
    // Suspension blocks the rules run by a poll, not test requests, as the three records below
    // show.
    m.SetEventsSuspended(true);  // suspends polls only
    m.TestEvent(5);
    m.TestEvent(6);
    // Two rules carry id 4 and only "later 4" is logged, so the last one in the list wins.
    m.TestEvent(4);
    m.TestEvent(77);  // no such rule: nothing
    EXPECT_EQ(Texts(), (Strings{"disabled", "kind out of range", "later 4"}));
    // A message action logs its text as a user record.
    EXPECT_EQ(LogRecords(m).at(0).FKind, lkUser);
}

TEST_F(Events, TriggerRulesRunEnabledRulesOfTheirKindInListOrderWhateverTheReservedWord) {
    TEventRec reservedOnline = Rule(1, ekOnline, akMessage, "online reserved");
    reservedOnline.FReserved = 1;
    TEventRec disabledOnline = Rule(2, ekOnline, akMessage, "online disabled");
    disabledOnline.FEnabled = 0;
    TEventRec anyTrueByte = Rule(5, ekOnline, akMessage, "online enabled 2");
    // Any nonzero FEnabled byte counts as enabled, not only 1.
    anyTrueByte.FEnabled = 2;
    m.Events() = {reservedOnline, disabledOnline, Rule(3, ekOffline, akMessage, "offline"),
                  Rule(4, ekOnline, akMessage, "online plain"), anyTrueByte};
    // Link kinds such as ekOnline run while suspended, unlike the rules a poll runs.
    m.SetEventsSuspended(true);  // link rules run all the same
    m.RunEvents(ekOnline);
    m.RunEvents(ekStart);  // no rule of that kind
    // The reserved rule runs here but is skipped in a poll (next test); ekStart finds no rule and
    // adds nothing.
    EXPECT_EQ(Texts(), (Strings{"online reserved", "online plain", "online enabled 2"}));
}

TEST_F(Events, APollRunsTheFiringRulesInListOrderAroundPowerActions) {
    TEventRec reserved = Rule(3, ekBattLow, akMessage, "reserved transition");
    // Unlike link rules, poll rules with a nonzero reserved word are skipped, as the missing
    // "reserved" texts show.
    reserved.FReserved = 1;
    TEventRec reservedExpr = Rule(11, ekExpression, akMessage, "reserved expression", "%LOAD > 80");
    reservedExpr.FReserved = 1;
    TEventRec disabled = Rule(4, ekBattLow, akMessage, "disabled");
    disabled.FEnabled = 0;
    m.Events() = {
        Rule(1, ekBattLow, akMessage, "1 battery low"),
        Rule(2, ekExpression, akMessage, "2 load above 80", "%LOAD > 80"),
        reserved,
        reservedExpr,
        disabled,
        Rule(5, ekBattLow, akPowerOff),
        Rule(6, ekUnBattLow, akMessage, "not fired"),
        Rule(7, ekOnline, akMessage, "link kind: not a poll's"),
        Rule(12, ekStart, akMessage, "start kind: not a poll's"),
        Rule(8, ekExpression, akMessage, "8 charge below the output", "%CHARGE < $OUTPUT"),
        Rule(9, ekBattLow, akHibernateOff),
        Rule(10, ekBattLow, akMessage, "10 last"),
    };
    TStatusRec old{};
    old.FLoad = 75;
    old.FCharge = 35;
    // The output reads 30, so rule 8's expression is false before (charge 35) and true now (charge
    // 25).
    old.FOutVoltage = 30;
    TStatusRec now = old;
    // Load goes from 75 to 85, so "%LOAD > 80" turns from false to true, and rule 2 fires on that
    // change.
    now.FLoad = 85;
    now.FCharge = 25;
    now.FFlags = FlagBit(sfBattLow);
    m.Status() = now;
    // Rule 9 hibernates then powers off; the suspend fails and the exit succeeds, so nothing is
    // logged for it and the timeline shows suspend then exit:12.
    gSeams.suspendResult = FALSE;  // hibernation fails and the power-off after it succeeds: no record
    NotePowerCalls();
    // The rules run in list order, and each power action runs at its own place among the messages,
    // as the exit and suspend entries in the timeline show.
    m.RunStatusEvents(old, StatusTransitions(old.FFlags, now.FFlags));
    EXPECT_EQ(Timeline(), (Strings{"1 battery low", "2 load above 80", "exit:8", "8 charge below the output", "suspend",
                                   "exit:12", "10 last"}));

    // The same status again: no edge, nothing runs.
    m.RunStatusEvents(now, StatusTransitions(now.FFlags, now.FFlags));
    // The expressions were already true in the old status, so they do not fire again; the count
    // stays at the four earlier records.
    EXPECT_EQ(Texts().size(), 4u);
    EXPECT_EQ(gSeams.power.size(), 3u);

    // Suspended: the same edges run nothing.
    m.SetEventsSuspended(true);
    // Suspension stops poll rules even when the edges are the same ones that fired before.
    m.RunStatusEvents(old, StatusTransitions(old.FFlags, now.FFlags));
    EXPECT_EQ(Texts().size(), 4u);
    EXPECT_EQ(gSeams.power.size(), 3u);
}

TEST_F(Events, PowerActionsCallThePlatformAndRecordTheirFailures) {
    struct Case {
        TActionKind action;
        BOOLEAN suspend;
        BOOL exit;
        Strings calls;
        Strings records;
    } cases[] = {
        {akPowerOff, TRUE, TRUE, {"exit:8"}, {}},
        {akPowerOff, TRUE, FALSE, {"exit:8"}, {PowerOffFailed}},
        {akForcePowerOff, TRUE, TRUE, {"exit:12"}, {}},
        {akForcePowerOff, TRUE, FALSE, {"exit:12"}, {PowerOffFailed}},
        {akHibernate, TRUE, TRUE, {"suspend"}, {}},
        {akHibernate, FALSE, TRUE, {"suspend"}, {HibernateFailed}},
        {akHibernateOff, TRUE, FALSE, {"suspend"}, {}},
        {akHibernateOff, FALSE, TRUE, {"suspend", "exit:12"}, {}},
        {akHibernateOff, FALSE, FALSE, {"suspend", "exit:12"}, {BothFailed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << int(c.action) << " suspend " << int(c.suspend) << " exit "
                                        << c.exit);
        // Log and call list are cleared so that each case sees only its own records and calls.
        m.ResetLog();
        gSeams.power.clear();
        gSeams.suspendResult = c.suspend;
        gSeams.exitResult = c.exit;
        m.PerformAction(Rule(1, ekStart, c.action));
        EXPECT_EQ(gSeams.power, c.calls);
        EXPECT_EQ(Texts(), c.records);
        // Failures of power actions are logged as error records.
        for (const auto& r : LogRecords(m)) EXPECT_EQ(r.FKind, lkError);
    }
    // An action beyond the table does nothing.
    gSeams.power.clear();
    m.ResetLog();
    // 8 and 255 fall outside the action kinds in use, and nothing is called or logged for them.
    m.PerformAction(Rule(1, ekStart, static_cast<TActionKind>(8), "x"));
    m.PerformAction(Rule(1, ekStart, static_cast<TActionKind>(255), "x"));
    EXPECT_TRUE(gSeams.power.empty());
    EXPECT_TRUE(Texts().empty());
}

TEST_F(Events, TheCommandActionRunsTheLastStoredCommandWithTheId) {
    // Two commands carry id 3; the later one, with custom data, is the one expected to run.
    m.Commands() = {Command(3, ccTest), Command(7, ccPowerOff, "", "01 2a"), Command(3, ccCustomCommand, "", "0A0b 0c"),
                    Command(9, ccCustomCommand, "", "0G"), Command(0, ccBeepOn)};
    struct Case {
        std::string parameter;
        bool result;                // of the UPS exchange
        std::vector<uint8_t> sent;  // the data bytes of the exchange
        int code;                   // -1: no exchange
        Strings records;
    } cases[] = {
        {"7", true, {0x01, 0x2A}, ccPowerOff, {}},
        {"3", true, {0x0A, 0x0B, 0x0C}, ccCustomCommand, {}},  // the later of two
        {" +7 ", false, {0x01, 0x2A}, ccPowerOff, {CommandFailed}},
        {"42", true, {}, -1, {}},          // no such command: silent
        {"-3", true, {}, -1, {}},          // a negative number names none
        {"4294967299", true, {}, -1, {}},  // beyond the identifiers
        {"abc", true, {}, ccBeepOn, {}},   // no number: identifier 0
        {"", true, {}, ccBeepOn, {}},
        {"9", true, {}, -1, {CommandFailed}},  // no hexadecimal data: nothing sent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("parameter \"" + c.parameter + "\"");
        m.ResetLog();
        m.Executed.clear();
        m.ExecuteResult = c.result;
        m.PerformAction(Rule(1, ekStart, akCommand, c.parameter));
        if (c.code < 0) {
            EXPECT_TRUE(m.Executed.empty());
        } else {
            ASSERT_EQ(m.Executed.size(), 1u);
            EXPECT_EQ(m.Executed[0].code, c.code);
            EXPECT_EQ(m.Executed[0].data, c.sent);
        }
        EXPECT_EQ(Texts(), c.records);
    }
}

TEST_F(Events, TextActionsPutTheCurrentValuesIn) {
    m.Status().FCharge = 85;
    m.Status().FLoad = 42.25f;
    // The battery time is held in days, so 750/86400 is 750 seconds.
    m.Status().FBattTime = 750.0 / 86400;  // 12 minutes 30 seconds
    const TUserLocale locale = GetUserLocale();
    const std::string sep = locale.DecimalSeparator;
    // Macros that start with $ and are written in capitals are expanded; "$charge" in small
    // letters stays as it is.
    m.PerformAction(Rule(1, ekStart, akMessage, "Заряд $CHARGE%, нагрузка $LOAD, $charge, $ACFTIME"));
    // 85 becomes "85" + separator + "0" and 42.25 becomes "42" + separator + "3": one decimal
    // place, with the user's decimal separator.
    const std::string expect = "Заряд 85" + sep + "0%, нагрузка 42" + sep + "3, $charge, " +
                               ExpandMacros("$ACFTIME", true, m.Status(), locale);
    EXPECT_EQ(Texts(), (Strings{expect}));
    EXPECT_EQ(LogRecords(m).at(0).FKind, lkUser);

    // A text that grows beyond the record is cut, not refused.
    m.ResetLog();
    m.Status().FInpVoltage = 1e30f;
    std::string many;
    // Sixteen $INPUT macros at 1e30 expand to more than 255 characters.
    for (int i = 0; i < 16; ++i) many += "$INPUT";
    const std::string grown = ExpandMacros(many, true, m.Status(), locale);
    ASSERT_GT(grown.size(), 255u);
    m.PerformAction(Rule(1, ekStart, akMessage, many));
    // The logged text is the first 150 characters of the expansion.
    EXPECT_EQ(Texts(), (Strings{grown.substr(0, 150)}));
}

TEST_F(Events, TheProgramActionStartsTheProgramOrRecordsTheFailure) {
    // A program that cannot be started logs an error record instead of throwing.
    m.PerformAction(Rule(1, ekStart, akExec, "\"C:\\no such folder\\no such program.exe\" /x"));
    // An empty command line fails the same way.
    m.PerformAction(Rule(2, ekStart, akExec, ""));
    EXPECT_EQ(Texts(), (Strings{ExecFailed, ExecFailed}));
    EXPECT_EQ(LogRecords(m).at(0).FKind, lkError);

    // A real program with expanded parameters: cmd writes the charge into a file.
    m.ResetLog();
    m.Status().FCharge = 85;
    const std::string out = m.Folder() + "exec.txt";
    m.PerformAction(Rule(3, ekStart, akExec, "cmd.exe /c echo $CHARGE>\"" + out + "\""));
    EXPECT_TRUE(Texts().empty());
    std::string written;
    // The program runs apart from the monitor, so the file is polled every 50 ms for up to 10
    // seconds.
    for (int i = 0; i < 200 && written.empty(); ++i) {
        Sleep(50);
        written = ReadBytes(out);
    }
    EXPECT_EQ(written.substr(0, 4), "85" + GetUserLocale().DecimalSeparator + "0");
}

TEST_F(Events, ThePopupActionShowsTheExpandedTextAsABalloon) {
    m.AddTrayIcon();
    m.Status().FCharge = 85;
    m.PerformAction(Rule(1, ekStart, akPopup, "Заряд $CHARGE"));
    // AddTrayIcon makes the first notify call, so the balloon is the second, an NIM_MODIFY.
    ASSERT_EQ(gSeams.notify.size(), 2u);
    EXPECT_EQ(gSeams.notify[1].message, DWORD(NIM_MODIFY));
    EXPECT_EQ(std::string(gSeams.notify[1].data.szInfo), "Заряд 85" + GetUserLocale().DecimalSeparator + "0");
    // The balloon writes nothing to the log.
    EXPECT_TRUE(Texts().empty());
    m.RemoveTrayIcon();
}
