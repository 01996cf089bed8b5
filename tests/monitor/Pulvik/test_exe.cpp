// The real Pulvik.exe, without a UPS: started, closed, started twice, and
// started over damaged files.  Every test uses a suffix of its own, so the
// monitors of parallel tests and of a real installation never meet.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tests/common/AccessList.h"
#include "tests/common/MonTestUtil.h"
#include "tests/common/ProcessTestUtil.h"

namespace {

// A cold start of the monitor under a loaded Wine may take its time.
constexpr DWORD ExeWait = 30000;

const std::string Started = "Запуск...";
const std::string NotFound = "Устройство не найдено.";

bool LogHas(const std::string& path, std::size_t records) {
    const ParsedLog log = ParseLog(ReadBytes(path));
    return log.valid && log.records.size() >= records;
}

struct Folder {
    std::string suffix, path;
    explicit Folder(const char* tag) : suffix(UniqueSuffix(tag)), path(DataFolderOf(suffix)) {}
    ~Folder() { RemoveTree(path); }
    std::string Log() const { return path + "Pulvik.ups"; }
};

}  // namespace

TEST(Exe, RunsClosesOnWmCloseAndKeepsOneMonitorPerSuffix) {
    Folder a("exeA"), b("exeB");
    MonitorProcess first(a.suffix);
    ASSERT_TRUE(first.started);
    ASSERT_TRUE(WaitUntil([&] { return LogHas(a.Log(), 2); }, ExeWait)) << ParseLog(ReadBytes(a.Log())).problem;
    {
        const ParsedLog log = ParseLog(ReadBytes(a.Log()));
        ASSERT_EQ(Texts(log), (std::vector<std::string>{Started, NotFound}));
        EXPECT_EQ(log.records[0].FKind, lkInfo);
        EXPECT_EQ(log.records[1].FKind, lkError);
        EXPECT_EQ(SourceOf(log.records[1]), "(не найдено)");
    }
    EXPECT_EQ(ReadBytes(a.path + "Stat.ups"), Header(43, 2));

    // The same suffix again: ends at once and adds nothing.
    const std::string before = ReadBytes(a.Log());
    {
        MonitorProcess second(a.suffix);
        ASSERT_TRUE(second.started);
        ASSERT_TRUE(second.Ended(20000));
        EXPECT_EQ(second.ExitCode(), 0u);
    }
    EXPECT_EQ(ReadBytes(a.Log()), before);

    // Another suffix runs beside it, in its own folder.
    MonitorProcess other(b.suffix);
    ASSERT_TRUE(WaitUntil([&] { return LogHas(b.Log(), 2); }, ExeWait));
    EXPECT_FALSE(first.Ended(0));

    first.Close();
    ASSERT_TRUE(first.Ended(20000));
    EXPECT_EQ(first.ExitCode(), 0u);
    const ParsedLog log = ParseLog(ReadBytes(a.Log()));
    ASSERT_TRUE(log.valid) << log.problem;
    EXPECT_EQ(Texts(log), (std::vector<std::string>{Started, NotFound, "Завершение работы...", "Выход.", ""}));
    EXPECT_EQ(log.records.back().FKind, lkSeparator);
    EXPECT_FALSE(other.Ended(0)) << "closing one monitor leaves the other running";
    other.Close();
    ASSERT_TRUE(other.Ended(20000));
    EXPECT_EQ(Texts(ParseLog(ReadBytes(b.Log()))).size(), 5u);
}

TEST(Exe, DamagedListsAStatisticsFolderAndALockedLogDoNotStopIt) {
    Folder f("exeDamaged");
    ASSERT_TRUE(CreateDirectoryA(DataFolderOf("").c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CreateDirectoryA(f.path.c_str(), nullptr));
    std::mt19937 rng(7);
    std::string noise(3000, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    WriteBytes(f.path + "Events.ups", noise);
    WriteBytes(f.path + "Cmds.ups", Header(43, 1) + noise.substr(0, 107 + 60));
    ASSERT_TRUE(CreateDirectoryA((f.path + "Stat.ups").c_str(), nullptr));
    WriteBytes(f.path + "Pulvik.ini", "[Main]\r\nInterval=-1\r\nDevLog=C:\\no\\such\\folder\\dev.log\r\n");
    {
        MonitorProcess m(f.suffix);
        ASSERT_TRUE(WaitUntil([&] { return LogHas(f.Log(), 2); }, ExeWait));
        m.Close();
        ASSERT_TRUE(m.Ended(20000));
        EXPECT_EQ(m.ExitCode(), 0u);
        // The damaged event file and the statistics file that cannot be
        // opened are said; the command file's whole record is taken.
        EXPECT_EQ(
            Texts(ParseLog(ReadBytes(f.Log()))),
            (std::vector<std::string>{Started, "Не удалось прочесть файл \"Events.ups\", список событий не изменён.",
                                      "Не удалось открыть файл \"Stat.ups\" (ошибка 5).", NotFound,
                                      "Завершение работы...", "Выход.", ""}));
        EXPECT_TRUE(GetFileAttributesA((f.path + "Stat.ups").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    }

    // The log held by another process: the monitor runs on without it and
    // leaves its records as they are.
    const std::string before = ReadBytes(f.Log());
    HANDLE lock = CreateFileA(f.Log().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    {
        MonitorProcess m(f.suffix);
        ASSERT_TRUE(WaitUntil([&] { return !m.Windows().empty(); }, ExeWait));
        Sleep(300);
        EXPECT_FALSE(m.Ended(0));
        m.Close();
        ASSERT_TRUE(m.Ended(20000));
        EXPECT_EQ(m.ExitCode(), 0u);
    }
    CloseHandle(lock);
    EXPECT_EQ(ReadBytes(f.Log()), before);
}

TEST(Exe, OnAPlatformBeforeTheNtFamilyItShowsItsBoxAndEnds) {
    // Wine reports an older Windows for a program named in AppDefaults; a copy
    // of the monitor under a name of its own keeps the setting to this test.
    Folder f("exeOld");
    const std::string name = "PulvikOld_" + std::to_string(GetCurrentProcessId()) + ".exe";
    ASSERT_TRUE(CopyFileA((BinFolder() + "Pulvik.exe").c_str(), (BinFolder() + name).c_str(), FALSE));
    const std::string key = "Software\\Wine\\AppDefaults\\" + name;
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(k, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>("win98"), 6);
    RegCloseKey(k);
    struct Cleanup {
        std::string key, copy;
        ~Cleanup() {
            RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
            DeleteFileA(copy.c_str());
        }
    } cleanup{key, BinFolder() + name};
    {
        MonitorProcess m(f.suffix, name);
        ASSERT_TRUE(m.started);
        // The box, once it shows its texts (it exists a moment before).
        HWND box = nullptr;
        std::wstring caption, texts;
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (HWND h : TopWindowsOf(m.pi.dwProcessId, L"#32770")) {
                    box = h;
                    wchar_t t[128] = {};
                    GetWindowTextW(h, t, 128);
                    caption = t;
                    texts.clear();
                    EnumChildWindows(
                        h,
                        [](HWND c, LPARAM lp) -> BOOL {
                            wchar_t buf[512] = {};
                            GetWindowTextW(c, buf, 512);
                            *reinterpret_cast<std::wstring*>(lp) += std::wstring(buf) + L"|";
                            return TRUE;
                        },
                        reinterpret_cast<LPARAM>(&texts));
                }
                return !caption.empty() && texts.find(L"Windows 2000") != std::wstring::npos;
            },
            ExeWait));
        EXPECT_EQ(caption, L"Ошибка");
        EXPECT_NE(texts.find(L"Эта программа может работать только под управлением Windows 2000 или выше!"),
                  std::wstring::npos)
            << texts.size();
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(m.Ended(20000));
    }
    EXPECT_FALSE(FileThere(f.path)) << "it ends before its files";
}

// A data folder an older version left open to everyone, and a device log
// that leads out of it: the folder and its files become the user's, and the
// device log stays off with one record that says why.
TEST(Exe, TheDataFolderBecomesTheUsersAndADevLogOutsideItIsRefused) {
    Folder f("exeAccess");
    ASSERT_TRUE(CreateDirectoryA(DataFolderOf("").c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CreateDirectoryA(f.path.c_str(), nullptr));
    char windows[MAX_PATH] = {};
    GetSystemDirectoryA(windows, MAX_PATH);
    const std::string planted = std::string(windows) + "\\planted_" + f.suffix + ".txt";
    WriteBytes(f.path + "Pulvik.ini", "[Main]\r\nDevLog=" + planted + "\r\n");
    WriteBytes(f.path + "Events.ups", Header(43, 0));
    for (const std::string& p : {f.path, f.path + "Events.ups", f.path + "Pulvik.ini"}) {
        ASSERT_TRUE(OpenToEveryone(p)) << p;
        ASSERT_NE(OnlyOwnersWrite(ListOfFile(p)), "") << "the fixture shows " << p << " open";
    }

    MonitorProcess m(f.suffix);
    ASSERT_TRUE(WaitUntil([&] { return LogHas(f.Log(), 3); }, ExeWait));
    m.Close();
    ASSERT_TRUE(m.Ended(20000));
    EXPECT_FALSE(FileThere(planted));
    DeleteFileA(planted.c_str());
    const ParsedLog log = ParseLog(ReadBytes(f.Log()));
    ASSERT_GE(log.records.size(), 3u);
    EXPECT_EQ(Texts(log)[1], "Журнал устройства отключен, путь вне папки данных: " + planted);
    EXPECT_EQ(log.records[1].FKind, lkWarning);
    EXPECT_EQ(Texts(log)[2], NotFound);
    for (const std::string& p : {f.path, f.path + "Events.ups", f.path + "Pulvik.ini", f.Log(), f.path + "Stat.ups"})
        EXPECT_EQ(OnlyOwnersWrite(ListOfFile(p)), "") << p;
}
