// Reading the panel's own templates: pixels, font and texts, and a template
// the program does not have.
#include <gtest/gtest.h>

#include "base/Text.h"
#include "panel/Forms.h"
#include "resources/RavekForms.h"

TEST(FormTemplates, TemplatesAreReadWithTheirPixelsFontAndTexts) {
    const TFormTemplate main = LoadFormTemplate(IDD_MainForm);
    // Class names compare without regard to case; windres writes them in upper case.
    EXPECT_EQ(_wcsicmp(main.ClassName.c_str(), L"TMainForm"), 0);
    EXPECT_EQ(main.Title, L"Ravek");
    EXPECT_EQ(std::vector<int>({main.X, main.Y, main.Width, main.Height}), std::vector<int>({193, 108, 481, 255}));
    EXPECT_EQ(main.Font.Name, L"MS Sans Serif");
    EXPECT_EQ(main.Font.Height, -11);
    EXPECT_EQ(main.Font.Charset, RUSSIAN_CHARSET);
    ASSERT_EQ(main.Items.size(), 2u);
    EXPECT_EQ(_wcsicmp(main.Items[0].ClassName.c_str(), WC_TABCONTROLW), 0);
    EXPECT_EQ(_wcsicmp(main.Items[1].ClassName.c_str(), L"Static"), 0);

    const TFormTemplate about = LoadFormTemplate(IDD_tsAbout);
    EXPECT_EQ(WideToCp1251(about.Title), "О программе");
    EXPECT_EQ(WideToCp1251(about.Items.at(4).Title), "Последняя версия этой программы доступна на");
    EXPECT_THROW(LoadFormTemplate(4242), Exception);
}
