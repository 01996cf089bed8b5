// The monitor's files: data folder, log, statistics, device log, lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "base/Text.h"
#include "shared/UPS_Files.h"
#include "tests/common/TestMon.h"

namespace {

std::string Record(std::size_t size, char fill) { return std::string(size, fill); }

// A monitor object whose data folder exists.
struct FilesFixture : ::testing::Test {
    MonitorFolder f{"files"};
    TTestMon m{f.suffix};
    void SetUp() override { ASSERT_TRUE(m.CreateDataFolder(m.Folder())); }
    std::string Log() { return ReadBytes(m.LogFile()); }
};

// Writes at most gShortWrite bytes of a write (of those of gShortSize bytes,
// when that is set) and reports what it wrote: a disk that fills up in the
// middle of a record.
DWORD gShortWrite = 0, gShortSize = 0;
BOOL WINAPI ShortWrite(HANDLE h, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED) {
    const DWORD n = size < gShortWrite || (gShortSize && size != gShortSize) ? size : gShortWrite;
    WriteFile(h, data, n, written, nullptr);
    if (n > 0) return TRUE;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}
struct WriteHook {
    TDataFileWriteFunc saved = DataFileWrite;
    explicit WriteHook(DWORD n, DWORD onlySize = 0) {
        gShortWrite = n;
        gShortSize = onlySize;
        DataFileWrite = ShortWrite;
    }
    ~WriteHook() { DataFileWrite = saved; }
};

BOOL FailingRead(HANDLE, void*, DWORD, DWORD* read) {
    *read = 0;
    SetLastError(ERROR_LOCK_VIOLATION);
    return FALSE;
}
struct ReadHook {
    TMonitorReadFile saved = MonitorReadFile;
    ReadHook() { MonitorReadFile = FailingRead; }
    ~ReadHook() { MonitorReadFile = saved; }
};

}  // namespace

TEST_F(FilesFixture, DataFolderIsMadeWithEveryMissingParent) {
    EXPECT_TRUE(m.CreateDataFolder(m.Folder() + "a\\b\\c\\"));
    EXPECT_TRUE(FileThere(m.Folder() + "a\\b\\c"));
    WriteBytes(m.Folder() + "file", "x");
    EXPECT_FALSE(m.CreateDataFolder(m.Folder() + "file\\sub\\"));
}

TEST_F(FilesFixture, LogHeaderIsAcceptedOrTheFileSetAsideForAFreshOne) {
    const std::string oldRecord = Record(sizeof(TLogRec), 'r');
    struct Case {
        const char* what;
        std::string start;  // file contents before the start
        bool kept;
    };
    const Case cases[] = {
        {"version 43", Header(43) + oldRecord, true},
        {"version 42", Header(42) + oldRecord, true},
        {"version 0", Header(0) + oldRecord, true},
        {"version 44", Header(44) + oldRecord, false},
        {"version 43 + 256", Header(43 + 256) + oldRecord, false},
        {"revision 1", Header(43, 3, 1) + oldRecord, false},
        {"revision 3", Header(43, 3, 3) + oldRecord, false},
        {"statistics kind", Header(43, 2) + oldRecord, false},
        {"events kind", Header(43, 0) + oldRecord, false},
        {"six letters, no zero", Header(43, 3, 2, "Raveks") + oldRecord, false},
        {"zero after the third letter", Header(43, 3, 2, std::string("Rav\0k", 5)) + oldRecord, false},
        {"other letter case", Header(43, 3, 2, "RAVEK") + oldRecord, false},
        {"9 bytes", Header(43).substr(0, 9), false},
        {"header alone, rejected", Header(44), false},
        {"empty", "", false},
        {"missing", "<none>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA(m.LogFile().c_str());
        DeleteFileA((m.LogFile() + ".bad1").c_str());
        if (std::string(c.start) != "<none>") WriteBytes(m.LogFile(), c.start);
        m.OpenLog();
        ASSERT_TRUE(m.LogOpen());
        m.AddLog("Проверка", lkInfo);
        m.CloseLog();
        const std::string after = Log();
        if (c.kept) {
            EXPECT_EQ(after.size(), c.start.size() + sizeof(TLogRec));
            EXPECT_EQ(after.substr(0, c.start.size()), c.start);
            continue;
        }
        const ParsedLog log = ParseLog(after);
        ASSERT_TRUE(log.valid) << log.problem;
        // Nothing but a header to lose: started afresh in place.  Anything
        // more is kept under another name, and the fresh log says where.
        if (c.start.size() <= 10) {
            EXPECT_EQ(Texts(log), std::vector<std::string>{"Проверка"});
            EXPECT_FALSE(FileThere(m.LogFile() + ".bad1"));
            continue;
        }
        EXPECT_EQ(ReadBytes(m.LogFile() + ".bad1"), c.start);
        EXPECT_EQ(
            Texts(log),
            (std::vector<std::string>{
                "Файл \"Pulvik.ups\" не распознан и сохранён как \"Pulvik.ups.bad1\", начат новый файл.", "Проверка"}));
        EXPECT_EQ(log.records[0].FKind, lkWarning);
    }

    // Statistics the same way; a second rejected file takes the next free name.
    const std::string stat = Header(43, 2) + Record(sizeof(TStatRec), 's');
    WriteBytes(m.StatisticsFile() + ".bad1", "taken");
    for (const char* name : {".bad2", ".bad3"}) {
        WriteBytes(m.StatisticsFile(), Header(43, 3) + stat.substr(10));
        m.OpenStatistics();
        EXPECT_TRUE(m.StatOpen());
        m.CloseStatistics();
        EXPECT_EQ(ReadBytes(m.StatisticsFile()), Header(43, 2));
        EXPECT_EQ(ReadBytes(m.StatisticsFile() + name), Header(43, 3) + stat.substr(10));
    }
    EXPECT_EQ(ReadBytes(m.StatisticsFile() + ".bad1"), "taken");
}

// A power loss during an append leaves part of a record at the end: it goes
// when the file is opened, so the records after it stay readable.
TEST_F(FilesFixture, APartialLastRecordIsCutOffAtOpen) {
    const std::string good = Header(43) + Record(sizeof(TLogRec), 0);
    WriteBytes(m.LogFile(), good + Record(100, 'p'));
    m.OpenLog();
    EXPECT_EQ(Log(), good) << "cut at once, before any record";
    m.AddLog("danach", lkInfo);
    m.CloseLog();
    const std::string after = Log();
    ASSERT_EQ(after.size(), good.size() + sizeof(TLogRec));
    TLogRec last;
    std::memcpy(&last, after.data() + good.size(), sizeof last);
    EXPECT_EQ(TextOf(last), "danach");

    const std::string stat = Header(43, 2) + Record(2 * sizeof(TStatRec), 0);
    WriteBytes(m.StatisticsFile(), stat + Record(49, 'p'));
    m.OpenStatistics();
    m.CloseStatistics();
    EXPECT_EQ(ReadBytes(m.StatisticsFile()), stat);
}

TEST_F(FilesFixture, LogRecordsAreWholeZeroFilledAndCut) {
    m.OpenLog();
    m.AddLog(std::string(255, 'x'), lkUser);
    m.AddLog("", lkSeparator);
    m.CloseLog();
    const ParsedLog log = ParseLog(Log());
    ASSERT_TRUE(log.valid) << log.problem;  // also checks the zero fill after each string
    ASSERT_EQ(log.records.size(), 2u);
    EXPECT_EQ(TextOf(log.records[0]), std::string(150, 'x'));
    EXPECT_EQ(log.records[0].FKind, lkUser);
    EXPECT_EQ(SourceOf(log.records[1]), "(не найдено)");
}

// A disk that fills up: the partial record is undone, the trouble is said
// once, and the next record tries again, with the ones that did not get in.
TEST_F(FilesFixture, AFailedAppendIsUndoneSaidOnceAndTriedAgainAtTheNextRecord) {
    for (DWORD partial : {100u, 0u}) {
        SCOPED_TRACE(partial);
        DeleteFileA(m.LogFile().c_str());
        m.OpenLog();
        m.AddLog("eins", lkInfo);
        const std::string before = Log();
        {
            WriteHook hook(partial);
            m.AddLog("zwei", lkInfo);
            m.AddLog("drei", lkInfo);
            EXPECT_EQ(Log(), before) << "whole records only";
        }
        m.AddLog("vier", lkInfo);
        m.CloseLog();
        const ParsedLog log = ParseLog(Log());
        ASSERT_TRUE(log.valid) << log.problem;
        EXPECT_EQ(Texts(log),
                  (std::vector<std::string>{"eins", "zwei", "Не удалось записать файл \"Pulvik.ups\" (ошибка 112).",
                                            "drei", "vier"}));
        EXPECT_EQ(log.records[2].FKind, lkError);
    }

    // The statistics file the same way, and only while the link is online;
    // its trouble is told in the log.
    DeleteFileA(m.LogFile().c_str());
    m.OpenLog();
    m.OpenStatistics();
    ASSERT_TRUE(m.StatOpen());
    m.WriteStatistics();
    EXPECT_EQ(ReadBytes(m.StatisticsFile()).size(), 10u) << "not online: no record";
    m.SetCommStateForTest(csOnline);
    TStatusRec st{};
    st.FCharge = 87.5f;
    m.SetStatusForTest(st);
    m.WriteStatistics();
    const std::string one = ReadBytes(m.StatisticsFile());
    ASSERT_EQ(one.size(), 10u + sizeof(TStatRec));
    EXPECT_EQ(one.substr(0, 10), Header(43, 2));
    TStatRec rec;
    std::memcpy(&rec, one.data() + 10, sizeof rec);
    EXPECT_EQ(rec.FStatus.FCharge, 87.5f);
    EXPECT_NEAR(rec.FTime, NowDays(), 1.0 / 24);
    {
        WriteHook hook(7, sizeof(TStatRec));
        m.WriteStatistics();
        m.WriteStatistics();
        m.AddLog("Protokoll", lkInfo);  // the log itself has room
    }
    EXPECT_EQ(ReadBytes(m.StatisticsFile()), one);
    EXPECT_EQ(Texts(ParseLog(Log())),
              (std::vector<std::string>{"Не удалось записать файл \"Stat.ups\" (ошибка 112).", "Protokoll"}));
    m.WriteStatistics();
    EXPECT_EQ(ReadBytes(m.StatisticsFile()).size(), 10u + 4 * sizeof(TStatRec)) << "the two that waited, then this one";
    {
        WriteHook hook(0, sizeof(TStatRec));
        m.WriteStatistics();
    }
    m.WriteStatistics();
    m.CloseStatistics();
    m.CloseLog();
    const std::vector<std::string> texts = Texts(ParseLog(Log()));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Не удалось записать файл \"Stat.ups\" (ошибка 112)."), 2)
        << "said again for a new stretch of trouble";
}

std::string Numbered(int i) {
    std::string text = "r";
    text += std::to_string(i);
    return text;
}

// More records than the backlog keeps while the disk is full: the ones it
// cannot keep are counted in one record where they are missing, and the
// record that comes when there is room again still gets in, after the rest.
TEST_F(FilesFixture, RecordsBeyondTheBacklogAreCountedAndTheNextOneStillGetsIn) {
    for (int made : {300, 255}) {
        SCOPED_TRACE(made);
        DeleteFileA(m.LogFile().c_str());
        m.OpenLog();
        {
            WriteHook hook(0);
            for (int i = 0; i < made; ++i) m.AddLog(Numbered(i), lkUser);
        }
        m.AddLog("room again", lkInfo);
        m.AddLog("next", lkInfo);
        m.CloseLog();
        const ParsedLog log = ParseLog(Log());
        ASSERT_TRUE(log.valid) << log.problem;
        std::vector<std::string> expected;
        // The first record, then the trouble it met; 256 in all waited.
        const int kept = std::min(made, 255);
        for (int i = 0; i < kept; ++i) expected.push_back(Numbered(i));
        expected.insert(expected.begin() + 1, "Не удалось записать файл \"Pulvik.ups\" (ошибка 112).");
        if (made > kept) {
            std::string lost = "Записи журнала, которые не удалось записать в файл \"Pulvik.ups\": ";
            lost += std::to_string(made - kept);
            expected.push_back(lost + ".");
        }
        expected.push_back("room again");
        expected.push_back("next");
        EXPECT_EQ(Texts(log), expected);
    }
}

TEST_F(FilesFixture, ClearingTheLogLeavesItsHeaderAndAppendingGoesOn) {
    m.OpenLog();
    for (int i = 0; i < 3; ++i) m.AddLog("old", lkInfo);
    EXPECT_TRUE(m.ResetLog());
    EXPECT_EQ(Log(), Header(43));
    m.AddLog("new", lkInfo);
    EXPECT_EQ(Texts(ParseLog(Log())), std::vector<std::string>{"new"});
    m.CloseLog();
    EXPECT_FALSE(m.ResetLog()) << "closed: the records on disk stay";
    EXPECT_EQ(Texts(ParseLog(Log())), std::vector<std::string>{"new"});
}

TEST_F(FilesFixture, ALogThatIsAFolderOrLockedIsLeftAloneAndTriedAgain) {
    // A folder in the place of the log.
    ASSERT_TRUE(CreateDirectoryA(m.LogFile().c_str(), nullptr));
    m.OpenLog();
    EXPECT_FALSE(m.LogOpen());
    m.AddLog("lost?", lkInfo);
    EXPECT_TRUE(GetFileAttributesA(m.LogFile().c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    RemoveDirectoryA(m.LogFile().c_str());
    m.AddLog("da", lkInfo);
    EXPECT_TRUE(m.LogOpen());
    m.CloseLog();
    {
        const ParsedLog log = ParseLog(Log());
        ASSERT_TRUE(log.valid) << log.problem;
        EXPECT_EQ(Texts(log),
                  (std::vector<std::string>{"Не удалось открыть файл \"Pulvik.ups\" (ошибка 5).", "lost?", "da"}));
    }

    // Held by another writer without sharing: untouched until it is free.
    const std::string good = Header(43) + Record(sizeof(TLogRec), 0);
    WriteBytes(m.LogFile(), good);
    HANDLE other =
        CreateFileA(m.LogFile().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    m.OpenLog();
    EXPECT_FALSE(m.LogOpen());
    m.AddLog("wartet", lkInfo);
    CloseHandle(other);
    EXPECT_EQ(Log(), good);
    m.AddLog("frei", lkInfo);
    m.CloseLog();
    EXPECT_EQ(Log().size(), good.size() + 3 * sizeof(TLogRec)) << "the note, the waiting record, this one";

    // Opened, but its header cannot be read (a region lock of another
    // process): unreadable is not damaged, the records stay.
    WriteBytes(m.LogFile(), good);
    {
        ReadHook hook;
        m.OpenLog();
        EXPECT_FALSE(m.LogOpen());
    }
    m.CloseLog();
    EXPECT_EQ(Log(), good);
}

TEST_F(FilesFixture, DeviceLogHasSessionLinesAndEscapedPieces) {
    m.SetDevLogFile("");
    m.OpenDevLog();
    EXPECT_FALSE(m.DevLogOpen());
    m.WriteDevLog("nothing\r", false);

    m.SetDevLogFile("dev.log");
    const std::string path = m.Folder() + "dev.log";
    for (int run = 0; run < 2; ++run) {
        m.OpenDevLog();
        ASSERT_TRUE(m.DevLogOpen());
        m.WriteDevLog(std::string("A\x01\x02"
                                  "B\r"),
                      false);
        m.WriteDevLog(">>", false);
        m.WriteDevLog("!?No answer or data receive error\r", true);
        m.WriteDevLog(std::string("A\r\n\r"), false);
        m.CloseDevLog();
        EXPECT_FALSE(m.DevLogOpen());
    }
    const std::string text = ReadBytes(path);
    // Two sessions, the second after an empty line; no line feeds anywhere.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const std::string body = "A[$0102]B\r>>\r!?No answer or data receive error\rA[$0D0A]\r";
    std::size_t p = 0;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const std::string start = "\r=== Device log session [";
        ASSERT_EQ(text.compare(p, start.size(), start), 0) << text.substr(p);
        p = text.find("] ===\r", p);
        ASSERT_NE(p, std::string::npos);
        p += 6;
        ASSERT_EQ(text.compare(p, body.size(), body), 0) << text.substr(p);
        p += body.size();
        const std::string end = "=== End log session [";
        ASSERT_EQ(text.compare(p, end.size(), end), 0) << text.substr(p);
        p = text.find("] ===\r", p) + 6;
    }
    EXPECT_EQ(p, text.size());
}

TEST_F(FilesFixture, EventAndCommandListsTakeWholeRecordsOfAcceptedFilesAsTheyAre) {
    std::mt19937 rng(20240611);
    auto randomBytes = [&](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(rng());
        return s;
    };
    const std::string absurd = randomBytes(3 * sizeof(TEventRec));
    struct Case {
        const char* what;
        std::string bytes;  // "<none>" = no file
        std::size_t events;
    };
    const Case cases[] = {
        {"three and a partial one", Header(43, 0) + absurd + randomBytes(100), 3},
        {"header only", Header(43, 0), 0},
        {"no file", "<none>", 0},
        {"bad header", Header(44, 0) + absurd, 0},
        {"command header", Header(43, 1) + absurd, 0},
        {"random bytes", randomBytes(5000), 0},
        {"truncated header", Header(43, 0).substr(0, 7), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA(m.EventsFile().c_str());
        m.LoadEvents();  // no file: no list, whatever came before
        ASSERT_TRUE(m.Events().empty());
        if (c.bytes != "<none>") WriteBytes(m.EventsFile(), c.bytes);
        m.LoadEvents();
        ASSERT_EQ(m.Events().size(), c.events);
        if (c.events) {
            EXPECT_EQ(std::memcmp(m.Events().data(), absurd.data(), absurd.size()), 0);
        }
    }

    // A file that is there but cannot be read leaves the list as it was, and
    // the log names the file; a missing one is no list at all.
    m.OpenLog();
    WriteBytes(m.EventsFile(), Header(43, 0) + absurd);
    m.LoadEvents();
    ASSERT_EQ(m.Events().size(), 3u);
    HANDLE writer =
        CreateFileA(m.EventsFile().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    m.LoadEvents();
    EXPECT_EQ(m.Events().size(), 3u) << "held by a writer";
    CloseHandle(writer);
    WriteBytes(m.EventsFile(), Header(44, 0) + absurd.substr(0, sizeof(TEventRec)));
    m.LoadEvents();
    EXPECT_EQ(m.Events().size(), 3u) << "damaged header";
    WriteBytes(m.EventsFile(), Header(43, 0) + absurd.substr(0, sizeof(TEventRec)));
    m.LoadEvents();
    EXPECT_EQ(m.Events().size(), 1u);

    const std::string cmds = randomBytes(2 * sizeof(TCommandRec));
    WriteBytes(m.CommandsFile(), Header(43, 1) + cmds + randomBytes(50));
    m.LoadCommands();
    ASSERT_EQ(m.Commands().size(), 2u);
    EXPECT_EQ(std::memcmp(m.Commands().data(), cmds.data(), cmds.size()), 0);
    WriteBytes(m.CommandsFile(), Header(43, 0) + cmds);
    m.LoadCommands();
    EXPECT_EQ(m.Commands().size(), 2u) << "an event file in its place";
    DeleteFileA(m.CommandsFile().c_str());
    m.LoadCommands();
    EXPECT_TRUE(m.Commands().empty());
    m.CloseLog();
    EXPECT_EQ(Texts(ParseLog(Log())),
              (std::vector<std::string>{"Не удалось прочесть файл \"Events.ups\", список событий не изменён.",
                                        "Не удалось прочесть файл \"Events.ups\", список событий не изменён.",
                                        "Не удалось прочесть файл \"Cmds.ups\", список команд не изменён."}));
}

TEST(Files, ACyrillicSuffixAndDeviceLogNameTheirFilesWhateverTheCodePage) {
    // The tests do not run in code page 1251: narrow calls would have made
    // the folder and files under the same bytes read as other letters.
    MonitorFolder f("Кириллица");
    TTestMon m(f.suffix);
    ASSERT_TRUE(m.CreateDataFolder(m.Folder()));
    WriteBytes(f.folder + "Pulvik.ini", "[Main]\r\nDevLog=Журнал устройства.txt\r\n");
    ASSERT_TRUE(m.Init(false));
    m.AddLog("запись", lkInfo);
    m.Deinit(false);
    const std::wstring folder = Cp1251ToWide(f.folder);
    ASSERT_NE(folder.find(L"\\t_Кириллица_"), std::wstring::npos);
    EXPECT_NE(GetFileAttributesW((folder + L"Pulvik.ups").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesW((folder + L"Журнал устройства.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    const std::vector<std::string> texts = Texts(ParseLog(ReadBytes(f.folder + "Pulvik.ups")));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "запись"), texts.end());
}

TEST(Files, ADataFolderThatCannotBeMadeIsSaidAndTriedAgainAtTheNextRecord) {
    MonitorFolder f("nofolder");
    // A file where the data folder should be: it can be neither found nor made.
    std::string folder = f.folder;
    folder.pop_back();
    CreateDirectoryA(DataFolderOf("").c_str(), nullptr);
    WriteBytes(folder, "in the way");
    TTestMon m(f.suffix);
    ASSERT_TRUE(m.Init(false));
    EXPECT_FALSE(m.LogOpen());
    m.AddLog("nowhere yet", lkInfo);
    m.OpenStatistics();
    EXPECT_FALSE(m.StatOpen());
    EXPECT_EQ(ReadBytes(folder), "in the way");

    // Out of the way: the next record makes the folder and the log, which
    // gets what waited for it.
    DeleteFileA(folder.c_str());
    m.AddLog("here", lkInfo);
    EXPECT_TRUE(m.LogOpen());
    m.Deinit(false);
    const ParsedLog log = ParseLog(ReadBytes(f.folder + "Pulvik.ups"));
    ASSERT_TRUE(log.valid) << log.problem;
    const std::vector<std::string> texts = Texts(log);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].rfind("Не удалось создать папку данных \"" + f.folder + "\" (ошибка ", 0), 0u) << texts[0];
    EXPECT_EQ(log.records[0].FKind, lkError);
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 1, texts.end()),
              (std::vector<std::string>{"nowhere yet", "here", ""}));
}
