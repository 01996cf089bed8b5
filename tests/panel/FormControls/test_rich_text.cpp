// The rich text of the terminal file, as the form layer loads and saves it.
#include <gtest/gtest.h>

#include <richedit.h>

#include "base/Text.h"
#include "panel/Forms.h"
#include "tests/common/MonTestUtil.h"

namespace {

// Application is initialized once for the whole suite, before its first test creates any window.
class RichTextTest : public testing::Test {
protected:
    static void SetUpTestSuite() { Application.Initialize(); }
};

// If GetTempPathA fails, the zeroed buffer leaves the prefix empty and the path is relative.
std::string TempPath(const char* name) {
    char tmp[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, tmp);
    return std::string(tmp) + UniqueSuffix(name);
}

// A popup without WS_VISIBLE, so it is never shown; the window is destroyed when the struct goes
// out of scope.
struct RichEdit {
    HWND wnd = CreateWindowExW(0, L"RichEdit20W", L"", WS_POPUP | ES_MULTILINE, 0, 0, 200, 100, nullptr, nullptr,
                               nullptr, nullptr);
    ~RichEdit() { DestroyWindow(wnd); }
    std::wstring Text() const { return WindowTextW(wnd); }
    bool Modified() const { return SendMessageW(wnd, EM_GETMODIFY, 0, 0) != 0; }
};

}  // namespace

TEST_F(RichTextTest, RichTextRoundTripPlainTextAndFailures) {
    const std::string rtf = TempPath("rtf"), plain = TempPath("txt");
    {
        RichEdit a;
        // Puts the control in rich text mode before the text is set.
        SendMessageW(a.wnd, EM_SETTEXTMODE, TM_RICHTEXT, 0);
        SetWindowTextW(a.wnd, Cp1251ToWide("0A1B\r<нет ответа от UPS>").c_str());
        ASSERT_TRUE(SaveRichText(a.wnd, rtf));
        EXPECT_FALSE(a.Modified());
        EXPECT_EQ(ReadBytes(rtf).substr(0, 5), "{\\rtf");
        RichEdit b;
        ASSERT_TRUE(LoadRichText(b.wnd, rtf));
        EXPECT_EQ(b.Text(), a.Text());
        EXPECT_FALSE(b.Modified());
    }
    // Text that is no rich text comes in as plain 1251 text.
    WriteBytes(plain, "01 02\r\nтекст");
    RichEdit c;
    ASSERT_TRUE(LoadRichText(c.wnd, plain));
    // Only the first and last five bytes are compared, so how line breaks come back in between
    // does not matter.
    EXPECT_EQ(WideToCp1251(c.Text()).substr(0, 5), "01 02");
    EXPECT_EQ(WideToCp1251(c.Text()).substr(WideToCp1251(c.Text()).size() - 5), "текст");

    EXPECT_FALSE(LoadRichText(c.wnd, plain + ".missing"));
    char tmp[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, tmp);
    // The temp folder's own path names a directory, not a file.
    EXPECT_FALSE(SaveRichText(c.wnd, tmp)) << "a folder cannot be written as a file";
    DeleteFileA(rtf.c_str());
    DeleteFileA(plain.c_str());
}
