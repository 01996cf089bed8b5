/*
 * Splits a command line into arguments and looks switches up among them, and builds the version
 * text. SplitCommandLine's output, minus the program itself, is what FindSwitchIn expects.
 */
#include "shared/UPS_Proc.h"

#include "base/SysUtils.h"
#include "shared/UPS_Types.h"

namespace {
// Every byte up to the space, control characters included, separates; the cast keeps bytes above
// 127 from counting as separators.
bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

std::string GetVersionText() { return std::to_string(VersionMajor) + "." + std::to_string(FileVersion) + "b"; }

std::vector<std::string> SplitCommandLine(std::string_view CmdLine) {
    std::vector<std::string> args;
    std::size_t i = 0;
    const std::size_t n = CmdLine.size();
    for (;;) {
        while (i < n && IsSeparator(CmdLine[i])) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        // A quote toggles grouping anywhere in an argument: a"b c"d becomes the one argument ab
        // cd.
        for (; i < n && (quoted || !IsSeparator(CmdLine[i])); ++i) {
            if (CmdLine[i] == '"')
                quoted = !quoted;
            else
                arg += CmdLine[i];
        }
        // An argument of only quotes, such as "", still yields an empty element.
        args.push_back(std::move(arg));
    }
    return args;
}

bool FindSwitchIn(const std::vector<std::string>& Args, std::string_view Name, std::string& Value) {
    Value.clear();
    const std::string name = UpperCaseAscii(Name);
    for (const std::string& arg : Args) {
        std::size_t p = arg.find(':');
        if (p == std::string::npos) p = arg.find('=');
        // p is 0-based here: a separator in the first place counts as none.
        const bool hasKey = p != std::string::npos && p > 0;
        const std::string_view key = hasKey ? std::string_view(arg).substr(0, p) : std::string_view(arg);
        if (UpperCaseAscii(key) == name) {
            // ":" is looked for before "=", so "/A=b:c" has the key "/A=b" and the value "c".
            Value = hasKey ? arg.substr(p + 1) : std::string();
            return true;
        }
    }
    return false;
}
