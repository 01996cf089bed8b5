// A masked edit on one of the panel's forms: digits in their places, the
// field read with spaces, deleting and pasting.
#include <gtest/gtest.h>

#include <cstring>

#include "panel/Forms.h"
#include "resources/RavekForms.h"

namespace {

// The diagram's template as a plain form, its time field masked.
class TTimeField : public TForm {
public:
    TTimeField() : TForm(IDD_DiagForm) {
        Create(nullptr);
        SetItemMask(IDC_meStartTime, "!90:00;1;_");
    }
    HWND Edit() const { return Item(IDC_meStartTime); }
    // What the control shows, past the mask's own text.
    std::wstring Shown() const {
        wchar_t line[16] = {15};
        return std::wstring(
            line, static_cast<std::size_t>(SendMessageW(Edit(), EM_GETLINE, 0, reinterpret_cast<LPARAM>(line))));
    }
    void Keys(const std::wstring& keys) const {
        for (wchar_t k : keys) SendMessageW(Edit(), WM_CHAR, k, 0);
    }
    void Caret(WPARAM from, LPARAM to) const { SendMessageW(Edit(), EM_SETSEL, from, to); }
};

class FormMasksTest : public testing::Test {
protected:
    static void SetUpTestSuite() { Application.Initialize(); }
};

}  // namespace

TEST_F(FormMasksTest, AMaskedEditTakesDigitsInItsPlacesAndReadsWithSpaces) {
    wchar_t sep[8] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, sep, 8);
    const std::string s(1, static_cast<char>(sep[0]));
    TTimeField f;
    f.SetItemText(IDC_meStartTime, "  :  ");
    EXPECT_EQ(f.ItemText(IDC_meStartTime), "  " + s + "  ");
    EXPECT_EQ(f.Shown(), L"__" + std::wstring(1, sep[0]) + L"__");

    f.Caret(0, 0);
    f.Keys(L"14x35");  // the letter beeps and goes nowhere
    EXPECT_EQ(f.ItemText(IDC_meStartTime), "14" + s + "35");
    f.Keys(L"\b");
    EXPECT_EQ(f.ItemText(IDC_meStartTime), "14" + s + "3 ");
    f.Caret(0, 0);
    SendMessageW(f.Edit(), WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(f.ItemText(IDC_meStartTime), " 4" + s + "3 ");
    EXPECT_EQ(SendMessageW(f.Edit(), WM_GETTEXTLENGTH, 0, 0), 5);

    // Pasted over the whole field: its digits in turn.
    ASSERT_TRUE(OpenClipboard(f.Handle()));
    EmptyClipboard();
    const wchar_t text[] = L"09.15";
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
    memcpy(GlobalLock(mem), text, sizeof text);
    GlobalUnlock(mem);
    SetClipboardData(CF_UNICODETEXT, mem);
    CloseClipboard();
    f.Caret(0, -1);
    SendMessageW(f.Edit(), WM_PASTE, 0, 0);
    EXPECT_EQ(f.ItemText(IDC_meStartTime), "09" + s + "15");
}
