// The help's text work without a window: the anchors of the help contexts,
// the address of the help document at an anchor, addresses back to files,
// and the page's readable text with the places of its anchors.  No platform
// call here.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

constexpr int HelpContextCount = 125;
extern const std::array<const char*, HelpContextCount> HelpAnchors;

// The anchor of a help context; a context the table has no entry for opens
// the document at its beginning, as context 0 does.
std::string HelpAnchor(int HelpContext);

// "file:///" + path + "#" + anchor, every backslash as "/" and every blank
// as "%20"; nothing else is changed.
std::string HelpAddress(const std::string& FilePath, const std::string& Anchor);

// The address without its anchor: everything from the first "#" on removed;
// false when it has no "#".
bool StripAnchor(const std::string& Address, std::string& Document);

// A local file and an anchor from an address: "file:" addresses with their
// "/" as "\" and their %XX escapes decoded, or a plain path.  False for
// addresses of other schemes (http:, mailto:, ...).
bool AddressToFile(const std::string& Address, std::string& Path, std::string& Anchor);

// Addresses that may go to the user's own programs: "http:", "https:" and
// "mailto:" (in any case), with no blank, control character or double quote
// that could break out of the command line the shell builds for them.
bool IsWebAddress(const std::string& Address);

// The readable text of an HTML page: tags dropped, block tags as line breaks
// ("\r\n"), the common character entities decoded, script, style and title
// left out.  Anchors gets the text offset of every "name" or "id" attribute.
std::string HtmlToText(std::string_view Html, std::map<std::string, std::size_t>& Anchors);
