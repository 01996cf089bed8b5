#include <gtest/gtest.h>

#include "shared/UPS_Proc.h"

TEST(Version, Text) { EXPECT_EQ(GetVersionText(), "0.43b"); }

TEST(Switches, SplittingAndMatching) {
    struct Case {
        const char* cmdLine;
        bool found;
        const char* value;
    };
    const Case cases[] = {
        {"Pulvik.exe /suffix:ups2", true, "ups2"},
        {"Pulvik.exe /SUFFIX=ups2", true, "ups2"},
        {"Pulvik.exe /Suffix:first /Suffix:second", true, "first"},
        {"Pulvik.exe /Suffix", true, ""},
        {"Pulvik.exe /Suffix:", true, ""},
        {"Pulvik.exe /Suffix=a:b", false, ""},  // the key is "/Suffix=a"
        {"Pulvik.exe /Suffix:a=b", true, "a=b"},
        {"Pulvik.exe /Suffix:C:\\dir\\", true, "C:\\dir\\"},
        {"Pulvik.exe \"/Suffix: two words\"", true, " two words"},
        {"Pulvik.exe /Suffix:\"two words\" /x", true, "two words"},
        {"Pulvik.exe /Suffix:\"\"", true, ""},
        {"Pulvik.exe\t/Suffix:tab", true, "tab"},
        {"\"C:\\Program Files\\Pulvik.exe\" /Suffix:x", true, "x"},
        {"/Suffix:self.exe /other", false, ""},  // the program itself is no argument
        {"Pulvik.exe /Suffixes:x", false, ""},
        {"Pulvik.exe :/Suffix", false, ""},  // a leading separator makes it all key
        {"Pulvik.exe =x /Suffix=y", true, "y"},
        {"Pulvik.exe", false, ""},
        {"", false, ""},
        {"Pulvik.exe \"\" /Suffix:z", true, "z"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = SplitCommandLine(c.cmdLine);
        if (!args.empty()) args.erase(args.begin());
        std::string value = "stale";
        EXPECT_EQ(FindSwitchIn(args, "/Suffix", value), c.found) << c.cmdLine;
        EXPECT_EQ(value, c.value) << c.cmdLine;
    }
}

TEST(Switches, ArgumentSplitting) {
    const std::vector<std::string> expected = {"C:\\My Tools\\Ravek.exe", "/Suffix: a b", "", "x\\", "tail"};
    EXPECT_EQ(SplitCommandLine("  \"C:\\My Tools\\Ravek.exe\"  \"/Suffix: a b\" \"\" x\\ ta\"\"il  "), expected);
    EXPECT_EQ(SplitCommandLine("a \"b c"), (std::vector<std::string>{"a", "b c"}));  // unclosed quote runs to the end
}
