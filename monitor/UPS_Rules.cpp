#include "monitor/UPS_Rules.h"

#include <cmath>
#include <cstdio>

#include "base/NumberText.h"
#include "base/SysUtils.h"

namespace {

// Of the operator and the threshold only this many characters count.
constexpr std::size_t MaxTokenLength = 50;
constexpr long long MSecsPerDay = 86400000;

bool IsBlank(char c) { return c == ' '; }

// Index in ParamNames of the name that Text begins with at From, or -1.
int ParamIndexAt(std::string_view Text, std::size_t From) {
    if (From > Text.size()) return -1;
    std::string_view rest = Text.substr(From);
    for (std::size_t i = 0; i < ParamNames.size(); ++i)
        if (rest.starts_with(ParamNames[i])) return static_cast<int>(i);
    return -1;
}

// The first Count words of Text, a run of blanks separating two words.
std::vector<std::string_view> FirstWords(std::string_view Text, std::size_t Count) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (words.size() < Count) {
        while (i < Text.size() && IsBlank(Text[i])) ++i;
        if (i == Text.size()) break;
        std::size_t end = i;
        while (end < Text.size() && !IsBlank(Text[end])) ++end;
        words.push_back(Text.substr(i, end - i));
        i = end;
    }
    return words;
}

bool ParseExprOp(std::string_view Text, TExprOp& Op) {
    for (std::size_t i = 0; i < ExprOpTexts.size(); ++i)
        if (Text == ExprOpTexts[i]) {
            Op = static_cast<TExprOp>(i);
            return true;
        }
    return false;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string DefaultLongTime(const TTimeOfDay& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u:%02u:%02u", unsigned{t.Hour}, unsigned{t.Minute}, unsigned{t.Second});
    return buf;
}

}  // namespace

double ParamValue(const TStatusRec& Status, std::size_t Index) {
    switch (Index) {
    case 0: return Status.FInpVoltage;
    case 1: return Status.FOutVoltage;
    case 2: return Status.FInFrequency;
    case 3: return Status.FOutFrequency;
    case 4: return Status.FLoad;
    case 5: return Status.FCharge;
    case 6: return Status.FBattTime;
    default: throw ERangeError();
    }
}

float ToSingle(double Value) {
    // Half an ulp above the largest single: from here on the rounding goes to infinity.
    constexpr double overflow = 0x1.ffffffp127;
    if (Value >= overflow) return HUGE_VALF;
    if (Value <= -overflow) return -HUGE_VALF;
    return static_cast<float>(Value);
}

uint16_t StatusTransitions(TStatusFlags Old, TStatusFlags New) {
    uint16_t fired = 0;
    auto mark = [&fired](TEventKind kind, bool on) {
        if (on) fired = static_cast<uint16_t>(fired | 1u << kind);
    };
    auto rising = [&](TStatusFlag f) { return !HasFlag(Old, f) && HasFlag(New, f); };
    auto falling = [&](TStatusFlag f) { return HasFlag(Old, f) && !HasFlag(New, f); };
    mark(ekACFail, rising(sfACFail) && !HasFlag(New, sfTest));
    mark(ekUnACFail, falling(sfACFail) && !HasFlag(Old, sfTest));
    static constexpr struct {
        TEventKind rise;
        TStatusFlag flag;
    } pairs[] = {{ekBattLow, sfBattLow}, {ekAVR, sfAVR},       {ekBoost, sfBoost},    {ekBack, sfBack},
                 {ekFail, sfFail},       {ekOver, sfOverload}, {ekBedBatt, sfBedBatt}};
    for (const auto& p : pairs) {
        mark(p.rise, rising(p.flag));
        mark(static_cast<TEventKind>(p.rise + 1), falling(p.flag));
    }
    return fired;
}

bool CompareValues(TExprOp Op, float Value, float Threshold) {
    switch (Op) {
    case eoEqual: return Value == Threshold;
    case eoGreater: return Value > Threshold;
    case eoGreaterEqual: return Value >= Threshold;
    case eoLess: return Value < Threshold;
    case eoLessEqual: return Value <= Threshold;
    case eoNotEqual: return Value != Threshold;
    }
    return false;
}

bool EvalExpression(const TStatusRec& Old, const TStatusRec& New, std::string_view Expression) {
    if (Expression.empty()) return false;

    // An expression on no known quantity compares 0 for both statuses.
    float oldValue = 0, newValue = 0;
    const int index = Expression.front() == '%' ? ParamIndexAt(Expression, 1) : -1;
    if (index >= 0) {
        oldValue = ToSingle(ParamValue(Old, static_cast<std::size_t>(index)));
        newValue = ToSingle(ParamValue(New, static_cast<std::size_t>(index)));
    }

    // The first word is the quantity, already read from the very start.
    const auto words = FirstWords(Expression, 3);
    TExprOp op;
    if (words.size() < 2 || !ParseExprOp(words[1].substr(0, MaxTokenLength), op)) return false;
    float threshold = 0;
    if (words.size() >= 3)
        threshold = ToSingle(StrToFloatDef(words[2].substr(0, MaxTokenLength), 0, DotFormatSettings));

    return !CompareValues(op, oldValue, threshold) && CompareValues(op, newValue, threshold);
}

TTimeOfDay DayFractionToTime(double Days) {
    if (!std::isfinite(Days)) return {0, 0, 0, 0};
    const double magnitude = std::fabs(Days);
    long long ms = std::llround((magnitude - std::floor(magnitude)) * MSecsPerDay);
    if (ms >= MSecsPerDay) ms = 0;  // rounded up to the next midnight
    return {static_cast<uint16_t>(ms / 3600000), static_cast<uint16_t>(ms / 60000 % 60),
            static_cast<uint16_t>(ms / 1000 % 60), static_cast<uint16_t>(ms % 1000)};
}

std::string ExpandMacros(std::string_view Text, bool Formatted, const TStatusRec& Status, const TUserLocale& Locale) {
    std::string out(Text);
    for (std::size_t i = 0; i < ParamNames.size(); ++i) {
        const std::string macro = std::string("$").append(ParamNames[i]);
        std::size_t at = out.find(macro);
        if (at == std::string::npos) continue;

        const double value = ParamValue(Status, i);
        std::string valueText;
        if (!Formatted) {
            valueText = FloatToStr(value, DotFormatSettings);
        } else if (ParamNames[i] == "ACFTIME") {
            const TTimeOfDay time = DayFractionToTime(value);
            if (Locale.LongTime) valueText = Locale.LongTime(time);
            if (valueText.empty()) valueText = DefaultLongTime(time);
        } else {
            valueText = FormatOneDecimal(static_cast<float>(value), Locale.DecimalSeparator);
        }

        for (; at != std::string::npos; at = out.find(macro, at + valueText.size()))
            out.replace(at, macro.size(), valueText);
    }
    return out;
}

void SplitCommandLine(std::string_view CommandLine, std::string& Program, std::string& Parameters) {
    std::string_view line = CommandLine;
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    Program.clear();
    Parameters.clear();
    if (line.empty()) return;

    const bool quoted = line.front() == '"';
    const std::size_t start = quoted ? 1 : 0;
    const std::size_t close = quoted ? line.find('"', 1) : line.find(' ');
    if (close == std::string_view::npos) {
        Program = TrimBlanks(line.substr(start));
    } else {
        Program = TrimBlanks(line.substr(start, close - start));
        Parameters = TrimBlanks(line.substr(close + 1));
    }
}

bool HexTextToBytes(std::string_view Text, std::vector<uint8_t>& Bytes) {
    std::string digits;
    for (char c : Text)
        if (!IsBlank(c)) digits += c;

    Bytes.assign(digits.size() / 2, 0);
    for (std::size_t k = 0; k < Bytes.size(); ++k) {
        const int high = HexDigit(digits[2 * k]), low = HexDigit(digits[2 * k + 1]);
        if (high < 0 || low < 0) return false;
        Bytes[k] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}
