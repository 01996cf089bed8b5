#include "panel/UPS_HelpText.h"

#include <cctype>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/SysUtils.h"

// clang-format off
const std::array<const char*, HelpContextCount> HelpAnchors{
    "begin", "new", "1", "2", "2gen", "2list", "2hung_up", "2panel", "2.2", "2.2gen",
    "2.2interval", "2.2autosave", "2.2correct", "2.2apply", "2.2hint", "2.2ontop", "2.2autorun", "2.3", "2.3.1", "2.3.1new",
    "2.3.1del", "2.3.1edit", "2.3.1calc", "2.3.1calc_list", "2.3.1.1", "2.3.1.1description", "2.3.1.1type", "2.3.1.1summ", "2.3.2", "2.3.2list",
    "2.3.2new", "2.3.2del", "2.3.2edit", "2.3.2check", "2.3.2check_list", "2.3.2check_days", "2.3.2check_names", "2.3.2.1", "2.3.2.1description", "2.3.2.1scores",
    "2.3.2.1connections", "2.3.2.1price", "2.3.2.1time", "2.3.2.1day", "2.3.2.1free", "2.3.2.1interval", "2.3.2.1phone", "2.4", "2.4list", "2.4del",
    "2.4new", "2.4edit", "2.4dialog", "2.4dialog_date", "2.4dialog_mean", "2.5", "2.5list", "2.5new", "2.5edit", "2.5del",
    "2.5dialog", "2.5dialog_scores", "2.5dialog_tm", "3", "3list", "3diag", "3table", "3total", "3.1", "3.1diag",
    "3.1connections", "3.1list", "3.1checkbox", "3.1menu", "3.2", "3.2.3", "3.2.3range", "3.2.3show", "3.2.3del", "3.2.3print",
    "3.2.3table", "3.2.2", "3.2.2pwd", "3.2.4", "3.2.4options", "3.2.4table", "3.2.1", "4", "5", "5.1",
    "5.2", "5.3", "5.4", "6", "7", "8", "2.2autohide", "2.6", "2.6new", "2.6delete",
    "2.6edit", "2.6test", "2.6.1conn", "2.6.1type", "2.6.1file", "2.6.1param", "2.6.1folder", "2.6.1open", "2.3.2.1conn_price", "2.3.2.1time_price",
    "2.3.2.1events", "2.3.2.1port_open", "2.3.2.1dialing", "2.3.2.1connected", "2.3.2.1login", "2.3.2.1cb_wait", "2.3.2.1cb_connect", "2.3.2.1cb_login", "2.3.2.1ip_link", "2.3.2autocheck",
    "2.3.2acheck_wnd_conn", "2.3.2acheck_wnd_sub", "2.3.2acheck_start", "2.3.2acheck_multi", "2.3.2acheck_zero"};
// clang-format on

std::string HelpAnchor(int HelpContext) {
    // A context below 0 or at or above HelpContextCount falls back to the first anchor instead of
    // indexing past the table.
    if (HelpContext < 0 || HelpContext >= HelpContextCount) HelpContext = 0;
    return HelpAnchors[static_cast<std::size_t>(HelpContext)];
}

std::string HelpAddress(const std::string& FilePath, const std::string& Anchor) {
    const std::string raw = "file:///" + FilePath + "#" + Anchor;
    std::string out;
    for (char c : raw) {
        if (c == '\\')
            out += '/';
        else if (c == ' ')
            out += "%20";
        else
            out += c;
    }
    return out;
}

// Only the first '#' counts. Without one, Document is left untouched and false is returned, so "to
// the contents" does nothing on a page shown without an anchor.
bool StripAnchor(const std::string& Address, std::string& Document) {
    const std::size_t hash = Address.find('#');
    if (hash == std::string::npos) return false;
    Document = Address.substr(0, hash);
    return true;
}

namespace {

// Only s is lowered, so every prefix passed here must already be in lower case.
bool StartsNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// A '%' is decoded only when two more characters follow it and HexDigit accepts both. For example
// "a%20b" gives "a b", while "%zz" and a trailing "%4" stay as they are.
std::string Unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

}  // namespace

bool AddressToFile(const std::string& Address, std::string& Path, std::string& Anchor) {
    std::string_view a = Address;
    Anchor.clear();
    const std::size_t hash = a.find('#');
    if (hash != std::string_view::npos) {
        Anchor = std::string(a.substr(hash + 1));
        a = a.substr(0, hash);
    }
    // Every leading slash is dropped after "file:", however many there are, and only this branch
    // is percent-decoded.
    if (StartsNoCase(a, "file:")) {
        a.remove_prefix(5);
        while (!a.empty() && a.front() == '/') a.remove_prefix(1);
        Path = Unescape(a);
    } else {
        // Other schemes: letters, digits, "+-." and then ":", longer than a
        // drive letter.
        const std::size_t colon = a.find(':');
        if (colon != std::string_view::npos && colon > 1) {
            bool scheme = true;
            for (std::size_t i = 0; i < colon; ++i)
                if (!std::isalnum(static_cast<unsigned char>(a[i])) && a[i] != '+' && a[i] != '-' && a[i] != '.')
                    scheme = false;
            if (scheme) return false;
        }
        // No colon, or a character other than letters, digits and "+-." before it: the address is
        // taken as a plain path, with no decoding.
        Path = std::string(a);
    }
    // Both branches end with backslash separators, so the path can be handed to ReadWholeFile.
    for (char& c : Path)
        if (c == '/') c = '\\';
    return true;
}

// Only http, https and mailto pass, and only when no character is a control character, a blank,
// '"' or DEL. Bytes from 128 up pass because the comparison is unsigned.
bool IsWebAddress(const std::string& Address) {
    if (!StartsNoCase(Address, "http:") && !StartsNoCase(Address, "https:") && !StartsNoCase(Address, "mailto:"))
        return false;
    for (char c : Address)
        if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\x7F') return false;
    return true;
}

namespace {

// The value of attribute Name in the inside of a tag, or nothing.
bool Attribute(std::string_view Tag, std::string_view Name, std::string& Value) {
    // Scans key[=value] pairs in order. A quoted value runs to its matching quote, or to the end
    // when unclosed. An unquoted value runs to the next blank. A key with no '=' matches with an
    // empty value.
    std::size_t i = 0;
    while (i < Tag.size()) {
        while (i < Tag.size() && std::isspace(static_cast<unsigned char>(Tag[i]))) ++i;
        const std::size_t start = i;
        while (i < Tag.size() && !std::isspace(static_cast<unsigned char>(Tag[i])) && Tag[i] != '=') ++i;
        const std::string_view key = Tag.substr(start, i - start);
        while (i < Tag.size() && std::isspace(static_cast<unsigned char>(Tag[i]))) ++i;
        std::string value;
        if (i < Tag.size() && Tag[i] == '=') {
            ++i;
            while (i < Tag.size() && std::isspace(static_cast<unsigned char>(Tag[i]))) ++i;
            if (i < Tag.size() && (Tag[i] == '"' || Tag[i] == '\'')) {
                const char q = Tag[i++];
                const std::size_t end = Tag.find(q, i);
                value = std::string(Tag.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
                i = end == std::string_view::npos ? Tag.size() : end + 1;
            } else {
                const std::size_t vs = i;
                while (i < Tag.size() && !std::isspace(static_cast<unsigned char>(Tag[i]))) ++i;
                value = std::string(Tag.substr(vs, i - vs));
            }
        }
        // The equal lengths plus the prefix test make a whole, case-insensitive match; Name must
        // be lower case. The first matching attribute wins.
        if (key.size() == Name.size() && StartsNoCase(key, Name)) {
            Value = value;
            return true;
        }
        // Guards against a pass that consumed nothing, so the scan always ends.
        if (i == start) ++i;
    }
    return false;
}

// Numeric references give one byte only for values 1 to 127, and "?" otherwise. For example "#65"
// gives "A" and "#x410" gives "?". Names match exactly and case-sensitively. An unknown name gives
// an empty string, and the caller then keeps the '&' as text.
std::string Entity(std::string_view Name) {
    if (StartsNoCase(Name, "#x") && Name.size() > 2) {
        const long v = std::strtol(std::string(Name.substr(2)).c_str(), nullptr, 16);
        return v > 0 && v < 128 ? std::string(1, static_cast<char>(v)) : "?";
    }
    if (!Name.empty() && Name[0] == '#') {
        const long v = std::strtol(std::string(Name.substr(1)).c_str(), nullptr, 10);
        return v > 0 && v < 128 ? std::string(1, static_cast<char>(v)) : "?";
    }
    static const std::pair<const char*, const char*> named[] = {
        {"amp", "&"},      {"lt", "<"},       {"gt", ">"},      {"quot", "\""},    {"apos", "'"},    {"nbsp", " "},
        {"laquo", "\xAB"}, {"raquo", "\xBB"}, {"copy", "\xA9"}, {"mdash", "\x97"}, {"ndash", "\x96"}};
    for (const auto& [n, v] : named)
        if (Name == n) return v;
    return {};
}

}  // namespace

// Anchors receives byte offsets into the returned text, each pointing at the first visible
// character after the anchor's tag. The first occurrence of a name is kept, because emplace
// ignores duplicates.
std::string HtmlToText(std::string_view Html, std::map<std::string, std::size_t>& Anchors) {
    std::string out;
    Anchors.clear();
    bool space = false;  // a blank is pending between words
    std::string hidden;  // the element whose content is left out
    // Anchors wait for the text that follows them: blanks and line breaks
    // between an anchor and that text may still be added or dropped.
    std::vector<std::string> pending;
    // Pending anchors are placed only when text with a non-blank character arrives, or on the
    // empty flush at the end. Example: for `<li><a name="x">Hi`, the "- " of the item comes first,
    // then "x" gets the offset of "H".
    auto emit = [&](std::string_view text) {
        if (text.find_first_not_of(' ') != std::string_view::npos || text.empty()) {
            for (const std::string& name : pending) Anchors.emplace(name, out.size());
            pending.clear();
        }
        out += text;
    };
    // Trailing blanks are dropped and existing CR-LF pairs are counted, so breaks do not stack.
    // For example "</p><p>" yields two breaks, not four. Nothing is added at the very start of the
    // text.
    auto newline = [&](int count) {
        while (!out.empty() && out.back() == ' ') out.pop_back();
        int have = 0;
        for (std::size_t k = out.size(); k >= 2 && out.compare(k - 2, 2, "\r\n") == 0; k -= 2) ++have;
        if (out.empty()) return;
        for (; have < count; ++have) out += "\r\n";
        space = false;
    };
    std::size_t i = 0;
    while (i < Html.size()) {
        const char c = Html[i];
        if (c == '<') {
            // An unclosed comment hides the rest of the page.
            if (Html.compare(i, 4, "<!--") == 0) {
                const std::size_t end = Html.find("-->", i + 4);
                i = end == std::string_view::npos ? Html.size() : end + 3;
                continue;
            }
            // An unclosed tag swallows everything to the end.
            const std::size_t end = Html.find('>', i + 1);
            const std::string_view tag =
                Html.substr(i + 1, (end == std::string_view::npos ? Html.size() : end) - i - 1);
            i = end == std::string_view::npos ? Html.size() : end + 1;
            const bool closing = !tag.empty() && tag[0] == '/';
            // The name is the run of letters and digits after an optional '/'. For example "h1
            // class=x" gives "h1", and "!DOCTYPE" gives an empty name that matches nothing.
            std::size_t ns = closing ? 1 : 0, ne = ns;
            while (ne < tag.size() && std::isalnum(static_cast<unsigned char>(tag[ne]))) ++ne;
            std::string name(tag.substr(ns, ne - ns));
            for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            // Inside script, style or title, every tag is ignored except the closing tag of that
            // same element.
            if (!hidden.empty()) {
                if (closing && name == hidden) hidden.clear();
                continue;
            }
            if (!closing && (name == "script" || name == "style" || name == "title")) {
                hidden = name;
                continue;
            }
            static const char* const paragraphs[] = {"p",  "h1",    "h2", "h3", "h4", "h5",
                                                     "h6", "table", "ul", "ol", "hr"};
            static const char* const lines[] = {"br", "div", "li", "tr", "dt", "dd", "blockquote", "pre"};
            bool block = false;
            // Opening and closing tags both break the line, so "text</p>more" also gets its blank
            // line.
            for (const char* p : paragraphs)
                if (name == p) {
                    newline(2);
                    block = true;
                }
            for (const char* l : lines)
                if (name == l) {
                    newline(1);
                    block = true;
                }
            // Table cells are separated by a single blank rather than a line break.
            if (!block && (name == "td" || name == "th") && !closing) space = true;
            if (!closing) {
                std::string anchor;
                // Attributes are searched after the name only, with name tried before id; closing
                // tags record no anchor.
                if (Attribute(tag.substr(ne), "name", anchor) || Attribute(tag.substr(ne), "id", anchor))
                    pending.push_back(anchor);
            }
            if (!closing && name == "li") emit("- ");
            continue;
        }
        if (!hidden.empty()) {
            ++i;
            continue;
        }
        if (c == '&') {
            const std::size_t semi = Html.find(';', i + 1);
            // The ';' must lie within 10 characters of the '&'; otherwise the '&' is copied like
            // any other character.
            if (semi != std::string_view::npos && semi - i <= 10) {
                const std::string text = Entity(Html.substr(i + 1, semi - i - 1));
                if (!text.empty()) {
                    if (space && !out.empty()) out += ' ';
                    space = false;
                    emit(text);
                    i = semi + 1;
                    continue;
                }
            }
        }
        // Each run of whitespace becomes at most one blank. It is written only before the next
        // visible character, and not at the start of a line.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            space = true;
        } else {
            if (space && !out.empty() && out.back() != '\n') out += ' ';
            space = false;
            emit(std::string_view(&c, 1));
        }
        ++i;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // Flushes anchors that no text followed, giving them the length of the finished text as their
    // offset.
    emit({});
    return out;
}
