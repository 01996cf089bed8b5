#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <utility>

#include "base/Handles.h"

namespace {

// Opened with no sharing: while a handle to it is open, another open fails.
HANDLE OpenAlone(const std::string& Path) {
    return CreateFileA(Path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

}  // namespace

// An empty owner holds what its opening call reports on failure, and the
// handle it holds is really closed once, by whichever owner holds it last.
TEST(Handles, FileHandleClosesWhereItsLastOwnerLetsGo) {
    EXPECT_EQ(TFileHandle().Get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(TKernelHandle().Get(), nullptr);
    EXPECT_FALSE(TFileHandle(nullptr).Valid());
    EXPECT_FALSE(TKernelHandle(INVALID_HANDLE_VALUE).Valid());

    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    const std::string path = std::string(dir) + "pvbase_handles_" + std::to_string(GetCurrentProcessId()) + ".tmp";
    TFileHandle last;
    {
        TFileHandle first(OpenAlone(path));
        ASSERT_TRUE(first.Valid());
        last = std::move(first);
    }
    // The first owner is gone; the file is still held by the second.
    EXPECT_EQ(OpenAlone(path), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    last.Reset();
    TFileHandle again(OpenAlone(path));
    EXPECT_TRUE(again.Valid());
}
