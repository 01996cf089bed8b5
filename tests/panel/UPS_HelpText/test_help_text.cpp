// The help contexts' anchors, the document's address, and the page text the
// help window shows.
#include <gtest/gtest.h>

#include <cstring>

#include "panel/UPS_HelpText.h"

TEST(HelpText, ContextsPickTheirAnchors) {
    EXPECT_EQ(HelpAnchor(0), "begin");
    EXPECT_EQ(HelpAnchor(65), "3diag");
    EXPECT_EQ(HelpAnchor(96), "2.2autohide");
    EXPECT_EQ(HelpAnchor(124), "2.3.2acheck_zero");
    // Outside the table: the document's beginning.
    EXPECT_EQ(HelpAnchor(-1), "begin");
    EXPECT_EQ(HelpAnchor(125), "begin");
    for (const char* a : HelpAnchors) EXPECT_LE(std::strlen(a), 30u);
}

TEST(HelpText, TheAddressHasSlashesAndEscapedBlanksOnly) {
    const std::string file = "C:\\Documents and Settings\\All Users\\Application Data\\Ravek\\DOC\\ravek.htm";
    const std::string address = HelpAddress(file, HelpAnchor(0));
    EXPECT_EQ(address,
              "file:///C:/Documents%20and%20Settings/All%20Users/Application%20Data/Ravek/DOC/ravek.htm#begin");
    // Nothing else is escaped.
    EXPECT_EQ(HelpAddress("C:\\a%b\\x#y.htm", "1"), "file:///C:/a%b/x#y.htm#1");

    std::string path, anchor, document;
    ASSERT_TRUE(AddressToFile(address, path, anchor));
    EXPECT_EQ(path, file);
    EXPECT_EQ(anchor, "begin");
    ASSERT_TRUE(StripAnchor(address, document));
    EXPECT_EQ(document, address.substr(0, address.find('#')));
    EXPECT_FALSE(StripAnchor(document, document));
    ASSERT_TRUE(AddressToFile("D:\\help\\page.htm", path, anchor));
    EXPECT_EQ(path, "D:\\help\\page.htm");
    EXPECT_EQ(anchor, "");
    EXPECT_FALSE(AddressToFile("https://ravek.example.org/#top", path, anchor));
}

TEST(HelpText, OnlyWebAndMailAddressesGoOutside) {
    for (const char* yes : {"http://ravek.example.org/", "HTTPS://ravek.example.org/a%20b#x", "mailto:a@example.org",
                            "MailTo:a@example.org?subject=UPS"})
        EXPECT_TRUE(IsWebAddress(yes)) << yes;
    for (const char* no : {"", "http", "file:///C:/x.htm", "C:\\Windows\\notepad.exe", "shell:startup",
                           "javascript:alert(1)", "ftp://host/", "ms-settings:display", "httpx://host/",
                           " http://host/", "http://host/ x", "http://host/\"a", "http://host/\tx", "mailto:a\x7F"})
        EXPECT_FALSE(IsWebAddress(no)) << no;
}

TEST(HelpText, PagesBecomeTextWithTheirAnchorsInPlace) {
    std::map<std::string, std::size_t> anchors;
    const std::string text = HtmlToText(
        "<html><head><title>Skip</title><style>p{}</style></head><body>"
        "<h1><a name=\"begin\">Start</a></h1><p>One &amp; <b>two</b>&nbsp;&lt;3&gt;</p>"
        "<!-- <a name=\"hidden\"> --><p id='2.2'>Second\n  line</p><ul><li>item</li></ul>"
        "<a name=x>tail",
        anchors);
    EXPECT_EQ(text, "Start\r\n\r\nOne & two <3>\r\n\r\nSecond line\r\n\r\n- item\r\n\r\ntail");
    ASSERT_EQ(anchors.size(), 3u);
    EXPECT_EQ(anchors.at("begin"), 0u);
    EXPECT_EQ(text.substr(anchors.at("2.2"), 6), "Second");
    EXPECT_EQ(text.substr(anchors.at("x")), "tail");
    // Damaged pages end where they end.
    EXPECT_EQ(HtmlToText("<p>open <a name=\"q", anchors), "open");
    EXPECT_EQ(HtmlToText("a &bogus; b &#65;", anchors), "a &bogus; b A");
}

// Blanks between the last word and an anchor are dropped at the next block's
// line break: the anchor still stands where the text after it begins.
TEST(HelpText, AnAnchorStandsAtTheTextThatFollowsIt) {
    std::string sixteen;
    for (int i = 0; i < 16; ++i) sixteen += "&nbsp;";
    const struct {
        const char* what;
        std::string html;
        const char* anchor;
        const char* follows;
    } cases[] = {
        {"blanks then a heading", "<p>Intro" + sixteen + "<a name=two></a><h2>Two</h2><p>Body of two", "two", "Two"},
        {"one blank", "<p>Intro&nbsp;<a name=two></a><h2>Two</h2>", "two", "Two"},
        {"white space", "<p>Intro   \n <a name=two></a>  <h2>Two</h2>", "two", "Two"},
        {"blank after the anchor", "<p>Intro<a name=two></a>&nbsp; <p>Two", "two", "Two"},
        {"inside a paragraph", "<p>Intro <a name=two></a>&nbsp;two words", "two", "two words"},
        {"an item", "<ul><li>one&nbsp;&nbsp;<li id=i2>two</ul>", "i2", "- two"},
        {"at the end", "<p>Intro&nbsp;&nbsp;<a name=end></a>", "end", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, std::size_t> anchors;
        const std::string text = HtmlToText(c.html, anchors);
        ASSERT_EQ(anchors.count(c.anchor), 1u) << text;
        const std::size_t at = anchors.at(c.anchor);
        ASSERT_LE(at, text.size());
        EXPECT_EQ(text.substr(at, std::strlen(c.follows)), c.follows) << text;
    }
}
