// The poll of the monitor object in this process, over an exchange that
// answers from a script: the link state through failed reads, reconnection
// and a missing device; the records and rules of the transitions of one poll.
#include <gtest/gtest.h>

#include <deque>

#include "monitor/Pulvik.h"
#include "monitor/UPS_Decode.h"
#include "tests/common/MonTestUtil.h"
#include "tests/common/PollTestUtil.h"
#include "tests/common/TestMon.h"  // MonitorFolder

namespace {

class TScriptMon : public TMonApp {
public:
    using TMonApp::TMonApp;

    bool FakeOpened = true;
    bool GetOpened() override { return FakeOpened; }

    // Each exchange takes the next answer: a packet in hexadecimal, or "" for
    // an exchange that fails.  None left: it fails.
    std::deque<std::string> Answers;
    bool Execute(TCommandCode Code, const void*, uint32_t, void* OutBuf, uint32_t, uint32_t*) override {
        if (Answers.empty()) return false;
        const std::string hex = Answers.front();
        Answers.pop_front();
        if (hex.empty()) return false;
        uint8_t packet[UPSPacketSize] = {};
        for (std::size_t i = 0; i < UPSPacketSize; ++i)
            packet[i] = uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
        if (Code == ccUPSInfo) DecodeUPSInfo(packet, *static_cast<TUPSInfoRec*>(OutBuf));
        if (Code == ccStatus) DecodeStatus(packet, *static_cast<TStatusRec*>(OutBuf));
        return true;
    }

    TEventArray& Events() { return FEvents; }
    void SetEventsSuspended(bool v) { FEventsSuspended = v; }
    const TStatusRec& Status() const { return FStatus; }
};

class PollObj : public ::testing::Test {
protected:
    MonitorFolder f{"poll"};
    TScriptMon m{f.suffix};
    std::size_t seen = 0;

    void SetUp() override {
        ASSERT_TRUE(m.CreateDataFolder(f.folder));
        m.OpenLog();
    }
    void TearDown() override { m.CloseLog(); }

    // One poll with this answer; the log records it added.
    std::vector<std::string> Poll(const std::string& answer) {
        m.Answers = {answer};
        m.Poll();
        EXPECT_TRUE(m.Answers.empty()) << "one exchange per poll";
        const auto texts = Texts(ParseLog(ReadBytes(m.LogFile())));
        std::vector<std::string> added(texts.begin() + std::min(seen, texts.size()), texts.end());
        seen = texts.size();
        return added;
    }
};

const std::string Ok = DefaultStatus;
const std::string Fail = "";
const std::string Up = "Связь с UPS успешно установлена.";
const std::string Down = "Нет связи с UPS!";
const std::string Gone = "Устройство не найдено.";
using Lines = std::vector<std::string>;

}  // namespace

TEST_F(PollObj, TheLinkDropsAfterMaxNoAnswerFailedReadsAndTheCountOutlivesAReconnection) {
    struct Step {
        bool opened;
        std::string answer;
        Lines records;
        TCommState state;
    };
    const Step steps[] = {
        {true, Fail, {Down}, csOffline},  // from device-not-found, a failed identification
        {true, Fail, {}, csOffline},      // and while offline, silent
        {true, Ok, {Up}, csOnline},
        {true, Ok, {}, csOnline},
        {true, Fail, {}, csOnline},
        {true, Fail, {}, csOnline},
        {true, Fail, {}, csOnline},
        {true, Fail, {Down}, csOffline},  // the fourth in a row
        {true, Ok, {Up}, csOnline},
        {true, Fail, {Down}, csOffline},  // the count was not reset by the reconnection
        {true, Ok, {Up}, csOnline},
        {true, Ok, {}, csOnline},  // a good read resets it
        {true, Fail, {}, csOnline},
        {true, Fail, {}, csOnline},
        {true, Fail, {}, csOnline},
        {false, "-", {Gone}, csDeviceFail},  // no exchange without a device
        {false, "-", {}, csDeviceFail},
        {true, Ok, {Up}, csOnline},
        {true, Fail, {}, csOnline},  // the missing device reset the count
    };
    int i = 0;
    for (const Step& s : steps) {
        m.FakeOpened = s.opened;
        const std::string answer = s.answer == "-" ? "" : s.answer;
        if (s.answer == "-") {
            m.Poll();
            const auto texts = Texts(ParseLog(ReadBytes(m.LogFile())));
            EXPECT_EQ(Lines(texts.begin() + seen, texts.end()), s.records) << "step " << i;
            seen = texts.size();
        } else {
            EXPECT_EQ(Poll(answer), s.records) << "step " << i;
        }
        EXPECT_EQ(m.CommState(), s.state) << "step " << i;
        ++i;
    }

    m.SetMaxNoAnswer(0);
    EXPECT_EQ(Poll(Fail), Lines{Down}) << "with MaxNoAnswer 0 the first failure";
}

TEST_F(PollObj, OnePollRecordsItsTransitionsInTableOrderThenRunsTheRulesInListOrder) {
    // The rules listed from the last kind to the first, and one on the charge.
    for (int k = ekUnBedBatt; k >= ekACFail; --k)
        m.Events().push_back(LogRule(100 + k, TEventKind(k), "rule " + std::to_string(k)));
    m.Events().push_back(LogRule(116, ekExpression, "charge $CHARGE", "%CHARGE < 90"));

    ASSERT_EQ(Poll(Ok), Lines{Up});
    EXPECT_EQ(Poll(Ok), Lines{}) << "the first status read: no flag, charge 100";
    EXPECT_EQ(Poll(StatusHex(0x3B, 0x03)), (Lines{"Сбой питающей сети.", "Батарея разряжена до минимального уровня.",
                                                  "Режим повышения напряжения питающей сети.", "Сбой UPS.",
                                                  "UPS перегружен.", "Батарея нуждается в замене.", "rule 14",
                                                  "rule 12", "rule 10", "rule 6", "rule 4", "rule 2", "rule 0"}));
    // The charge alone: no transition record, the charge rule once.
    EXPECT_EQ(Poll(StatusHex(0x3B, 0x03, 0xAF)), Lines{"charge 86.3"});
    EXPECT_EQ(Poll(StatusHex(0x3B, 0x03, 0xAF)), Lines{});
    EXPECT_EQ(Poll(StatusHex(0x3B, 0x03, 0xA0)), Lines{}) << "still below the threshold";

    // With events suspended the records are still written.
    m.SetEventsSuspended(true);
    EXPECT_EQ(Poll(StatusHex(0x08, 0x00)),
              (Lines{"Работа питающей сети возобновлена.", "Минимальный заряд батареи восстановлен.",
                     "Напряжение питающей сети повысилось до нормы.", "Режим понижения напряжения питающей сети.",
                     "Работа UPS восстановлена.", "Нагрузка на UPS понизилась до нормы.", "Батарея в норме."}));
    m.SetEventsSuspended(false);
    // A self-test raising and dropping the mains flag is neither recorded nor run.
    EXPECT_EQ(Poll(StatusHex(0x09, 0x04)), Lines{});
    EXPECT_EQ(Poll(StatusHex(0x08, 0x04)), Lines{});
    EXPECT_EQ(Poll(StatusHex(0x00, 0x00)),
              (Lines{"Напряжение питающей сети понизилось до нормы.", "rule 9", "rule 5"}));
}
