#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shared/UPS_Files.h"
#include "tests/common/RecordTestUtil.h"

namespace {
// A fresh folder per test, removed afterwards.
class DataFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char tmp[MAX_PATH];
        GetTempPathA(MAX_PATH, tmp);
        dir = std::string(tmp) + "upsfiles" + std::to_string(GetCurrentProcessId()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
        CreateDirectoryA(dir.c_str(), nullptr);
    }
    void TearDown() override {
        DataFileWrite = ::WriteFile;
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((dir + "*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do DeleteFileA((dir + fd.cFileName).c_str());
            while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryA(dir.c_str());
    }

    static long long SizeOf(const std::string& path) {
        WIN32_FILE_ATTRIBUTE_DATA a;
        if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a)) return -1;
        return (static_cast<long long>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
    }

    // The monitor's way of holding its log: read-write, others may only read.
    static HANDLE OpenAsMonitor(const std::string& path) {
        return OpenDataFile(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    }

    std::string dir;
};

TLogRec Log(const char* text) { return LogRec(lkInfo, text, 45000.5, "(не найдено)"); }

TEventRec Event(uint32_t id) { return Rule(id, ekACFail, akPopup, "Питание от батареи"); }

// Short writers: the first `budget` bytes of all writes go out, then writes
// stop short, reporting what they did write.
DWORD budget;
BOOL WINAPI ShortWriter(HANDLE f, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED ov) {
    const DWORD n = size < budget ? size : budget;
    budget -= n;
    return ::WriteFile(f, data, n, written, ov);
}
BOOL WINAPI FailingWriter(HANDLE f, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED ov) {
    const DWORD n = size < budget ? size : budget;
    budget -= n;
    ::WriteFile(f, data, n, written, ov);
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}
}  // namespace

TEST_F(DataFiles, RewriteThenLoad) {
    const std::string path = dir + "Events.ups";
    const TEventArray list = {Event(1), Event(5), Event(3)};
    ASSERT_TRUE(RewriteDataFile(path, list));
    EXPECT_EQ(SizeOf(path), 10 + 3 * 211);

    TEventArray back = {Event(9)};
    ASSERT_TRUE(LoadDataFile(path, FILE_SHARE_READ, back));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(std::memcmp(back.data(), list.data(), 3 * sizeof(TEventRec)), 0);

    // An empty list leaves just the header, which loads as an empty list.
    ASSERT_TRUE(RewriteDataFile(path, TEventArray{}));
    EXPECT_EQ(SizeOf(path), 10);
    EXPECT_TRUE(LoadDataFile(path, FILE_SHARE_READ, back));
    EXPECT_TRUE(back.empty());

    // The commands reader does not take an event file; a missing file is no
    // list either, but a reader that must tell the two apart can.
    TCommandArray cmds;
    EXPECT_FALSE(LoadDataFile(path, FILE_SHARE_READ, cmds));
    EXPECT_FALSE(LoadDataFile(dir + "none.ups", FILE_SHARE_READ, cmds));
    EXPECT_EQ(ReadDataFile(path, FILE_SHARE_READ, cmds), drFailed);
    EXPECT_EQ(ReadDataFile(dir + "none.ups", FILE_SHARE_READ, cmds), drMissing);
    EXPECT_EQ(ReadDataFile(dir + "nofolder\\none.ups", FILE_SHARE_READ, cmds), drMissing);
    HANDLE writer = OpenDataFile(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_EQ(ReadDataFile(path, FILE_SHARE_READ, back), drFailed) << "held by a writer";
    CloseHandle(writer);
    EXPECT_EQ(ReadDataFile(path, FILE_SHARE_READ, back), drLoaded);
}

TEST_F(DataFiles, PartialLastRecordAndShortHeaderOnDisk) {
    const std::string path = dir + "Cmds.ups";
    TCommandArray cmds(3);
    for (uint32_t i = 0; i < 3; ++i) cmds[i].FId = i + 1;
    ASSERT_TRUE(RewriteDataFile(path, cmds));
    HANDLE f = OpenDataFile(path, GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    LARGE_INTEGER cut;
    cut.QuadPart = 10 + 2 * 107 + 53;
    SetFilePointerEx(f, cut, nullptr, FILE_BEGIN);
    SetEndOfFile(f);
    CloseHandle(f);

    TCommandArray back;
    ASSERT_TRUE(LoadDataFile(path, FILE_SHARE_READ, back));
    EXPECT_EQ(back.size(), 2u);

    f = OpenDataFile(path, GENERIC_WRITE, 0, OPEN_EXISTING);
    cut.QuadPart = 9;
    SetFilePointerEx(f, cut, nullptr, FILE_BEGIN);
    SetEndOfFile(f);
    CloseHandle(f);
    EXPECT_FALSE(LoadDataFile(path, FILE_SHARE_READ, back));
    f = OpenDataFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_FALSE(ReadFileHeader(f, fkCommands));
    CloseHandle(f);
}

// Files are read a block at a time: a list of several blocks comes back
// whole and in order, a partial record at its end left out.
TEST_F(DataFiles, ALongFileIsReadAcrossItsBlocks) {
    const std::string path = dir + "Events.ups";
    TEventArray list(10000);
    for (uint32_t i = 0; i < list.size(); ++i) list[i] = Event(i);
    ASSERT_TRUE(RewriteDataFile(path, list));
    HANDLE f = OpenDataFile(path, GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    const TEventRec extra = Event(77);
    ASSERT_TRUE(AppendRecord(f, &extra, 100));  // part of a record
    CloseHandle(f);

    TEventArray back;
    ASSERT_TRUE(LoadDataFile(path, FILE_SHARE_READ, back));
    ASSERT_EQ(back.size(), list.size());
    EXPECT_EQ(std::memcmp(back.data(), list.data(), list.size() * sizeof(TEventRec)), 0);
}

TEST_F(DataFiles, ARewriteThatFailsLeavesTheOldFileAsItWas) {
    const std::string path = dir + "Events.ups";
    const TEventArray list = {Event(1), Event(2)};
    ASSERT_TRUE(RewriteDataFile(path, list));
    const long long size = SizeOf(path);
    const TEventArray shorter = {Event(7)};
    // Short in the header, in the first record; failing outright.
    struct Case {
        TDataFileWriteFunc writer;
        DWORD bytes;
    };
    for (const Case c : {Case{ShortWriter, 4}, Case{ShortWriter, 10 + 100}, Case{FailingWriter, 50}}) {
        budget = c.bytes;
        DataFileWrite = c.writer;
        EXPECT_FALSE(RewriteDataFile(path, shorter)) << c.bytes;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
        DataFileWrite = ::WriteFile;
        TEventArray back;
        ASSERT_TRUE(LoadDataFile(path, FILE_SHARE_READ, back)) << c.bytes;
        EXPECT_EQ(SizeOf(path), size);
        EXPECT_EQ(std::memcmp(back.data(), list.data(), 2 * sizeof(TEventRec)), 0) << c.bytes;
        EXPECT_EQ(GetFileAttributesA((path + ".tmp").c_str()), INVALID_FILE_ATTRIBUTES) << "nothing left beside it";
    }

    // A file held open by a reader that shares nothing cannot be replaced: it
    // stays as it was, and a later rewrite replaces it whole.
    HANDLE holder = OpenDataFile(path, GENERIC_READ, 0, OPEN_EXISTING);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(RewriteDataFile(path, shorter));
    CloseHandle(holder);
    EXPECT_EQ(SizeOf(path), size);
    EXPECT_EQ(GetFileAttributesA((path + ".tmp").c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(RewriteDataFile(path, shorter));
    EXPECT_EQ(SizeOf(path), 10 + 211);
}

TEST_F(DataFiles, AppendClearAndShortAppend) {
    const std::string path = dir + "Pulvik.ups";
    ASSERT_TRUE(RewriteDataFile(path, std::vector<TLogRec>{}));
    HANDLE log = OpenAsMonitor(path);
    ASSERT_NE(log, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(ReadFileHeader(log, fkLog));

    TLogRec a = Log("Запуск..."), b = Log("Связь с UPS установлена");
    EXPECT_TRUE(AppendRecord(log, &a, sizeof a));
    EXPECT_TRUE(AppendRecord(log, &b, sizeof b));
    EXPECT_EQ(SizeOf(path), 10 + 2 * 211);

    // Part of a record, nothing at all, a failure after part: the file keeps
    // its length and ends with whole records.
    const std::pair<TDataFileWriteFunc, DWORD> shortWrites[] = {
        {ShortWriter, 100}, {ShortWriter, 0}, {FailingWriter, 37}};
    for (auto [writer, b2] : shortWrites) {
        budget = b2;
        DataFileWrite = writer;
        EXPECT_FALSE(AppendRecord(log, &a, sizeof a));
        DataFileWrite = ::WriteFile;
        EXPECT_EQ(SizeOf(path), 10 + 2 * 211);
    }

    // A partial record at the end (a power loss during an append) is cut off
    // before the next record goes out, so that one lands on its boundary.
    {
        LARGE_INTEGER end{};
        SetFilePointerEx(log, end, &end, FILE_END);
        const std::string partial(100, 'p');
        DWORD n = 0;
        ASSERT_TRUE(WriteFile(log, partial.data(), 100, &n, nullptr));
        EXPECT_TRUE(AppendRecord(log, &a, sizeof a));
        EXPECT_EQ(SizeOf(path), 10 + 3 * 211);
        ASSERT_TRUE(WriteFile(log, partial.data(), 100, &n, nullptr));
        EXPECT_TRUE(CutToWholeRecords(log, sizeof a));
        EXPECT_EQ(SizeOf(path), 10 + 3 * 211);
    }

    // Clearing keeps the header only; appending goes on after it.
    EXPECT_TRUE(ClearDataFile(log, fkLog));
    EXPECT_EQ(SizeOf(path), 10);
    EXPECT_TRUE(AppendRecord(log, &b, sizeof b));
    CloseHandle(log);

    std::vector<TLogRec> back;
    ASSERT_TRUE(LoadDataFile(path, FILE_SHARE_READ, back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].FText.Str(), "Связь с UPS установлена");

    // A clear whose header write is short reports the failure.
    log = OpenAsMonitor(path);
    budget = 3;
    DataFileWrite = ShortWriter;
    EXPECT_FALSE(ClearDataFile(log, fkLog));
    DataFileWrite = ::WriteFile;
    CloseHandle(log);
}

// The monitor holds its log open for writing and lets others only read it;
// the panel reads it while letting others read and write, and cannot write
// it; a reader that bars writers cannot open it at all.
TEST_F(DataFiles, SharingBetweenMonitorAndPanel) {
    const std::string path = dir + "Stat.ups";
    ASSERT_TRUE(RewriteDataFile(path, std::vector<TStatRec>{}));
    HANDLE stat = OpenAsMonitor(path);
    ASSERT_NE(stat, INVALID_HANDLE_VALUE);
    TStatRec r{};
    r.FTime = 45000.25;
    r.FStatus.FInpVoltage = 228;
    ASSERT_TRUE(AppendRecord(stat, &r, sizeof r));

    std::vector<TStatRec> seen;
    ASSERT_TRUE(LoadDataFile(path, FILE_SHARE_READ | FILE_SHARE_WRITE, seen));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].FStatus.FInpVoltage, 228);
    EXPECT_FALSE(LoadDataFile(path, FILE_SHARE_READ, seen));
    HANDLE writer = OpenDataFile(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    CloseHandle(stat);
}
