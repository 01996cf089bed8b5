/*
 * Turns doubles into text and back without the C locale. FloatToStr and FormatFloat both start
 * from std::to_chars scientific text of 15 significant digits, split it into a digit string and a
 * decimal exponent, and lay those out in fixed or exponent form. TryStrToFloat checks the text by
 * hand and rebuilds it with a dot for std::from_chars. It then sorts an out-of-range result into
 * overflow, which is refused, or underflow, which gives zero. StoredNumberText writes with the dot
 * settings and reads its own text back to confirm it parses.
 */
#include "base/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {
constexpr int GeneralPrecision = 15;
// Fixed notation for decimal exponents -5 .. 14 (0.00001 <= |v| < 1E15).
constexpr int FixedExpLow = -5;
// 14: a value rounding to 1E15 would need 16 digits in fixed form, so it switches to the exponent.
constexpr int FixedExpHigh = GeneralPrecision - 1;

// Replaces only the first '.', the one point that general-format text can hold.
std::string WithSeparator(std::string text, std::string_view separator) {
    const std::size_t p = text.find('.');
    if (p != std::string::npos) text.replace(p, 1, separator);
    return text;
}

bool IsDigitPlaceholder(char c) { return c == '0' || c == '#'; }

}  // namespace

std::string FloatToStr(double Value, const TFormatSettings& Settings) {
    if (std::isnan(Value)) return "NAN";
    if (std::isinf(Value)) return Value > 0 ? "INF" : "-INF";
    if (Value == 0) return "0";

    // Scientific form with 15 significant digits, correctly rounded and
    // independent of the C locale: "-d.dddddddddddddde-XX".
    char buf[64];
    // A precision of 14 after the point gives 15 significant digits. For example, 0.1 becomes
    // "1.00000000000000e-01".
    auto res = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::scientific, GeneralPrecision - 1);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));

    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    // atoi reads the exponent's sign and leading zeros, so "e-01" gives -1 and "e+20" gives 20.
    int exp = std::atoi(std::string(sci.substr(e + 1)).c_str());
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int n = static_cast<int>(digits.size());

    // 123.45 gives digits "12345" and exp 2, so whole is 3 and the text is "123.45". 1E14 gives
    // digits "1" padded with 14 zeros. 0.00012 gives exp -4, so the text is "0." followed by three
    // zeros and "12".
    if (exp >= FixedExpLow && exp <= FixedExpHigh) {
        if (exp >= 0) {
            const int whole = exp + 1;
            out.append(digits, 0, static_cast<std::size_t>(std::min(n, whole)));
            if (n < whole) out.append(static_cast<std::size_t>(whole - n), '0');
            if (n > whole) {
                out += Settings.DecimalSeparator;
                out.append(digits, static_cast<std::size_t>(whole));
            }
        } else {
            out += '0';
            out += Settings.DecimalSeparator;
            out.append(static_cast<std::size_t>(-exp - 1), '0');
            out += digits;
        }
    } else {
        // 1.5E20 gives digits "15" and exp 20, so the text is "1.5E20". std::to_string writes "-6"
        // or "20" with no plus sign and no padding.
        out += digits[0];
        if (n > 1) {
            out += Settings.DecimalSeparator;
            out.append(digits, 1);
        }
        out += 'E';
        out += std::to_string(exp);
    }
    return out;
}

bool TryStrToFloat(std::string_view Text, double& Value, const TFormatSettings& Settings) {
    std::size_t i = 0, end = Text.size();
    while (i < end && Text[i] == ' ') ++i;
    while (end > i && Text[end - 1] == ' ') --end;
    // Bounded by end, so trimmed trailing blanks never count as digits.
    auto isDigit = [&](std::size_t k) { return k < end && Text[k] >= '0' && Text[k] <= '9'; };

    // Rebuilt in the one form from_chars reads: no '+', '.' as separator.
    std::string norm;
    bool negative = false;
    // The sign is consumed here. A '+' is dropped because from_chars reads no leading plus.
    if (i < end && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
    if (negative) norm += '-';

    // The decimal exponent of the leading digit, to tell overflow from
    // underflow when the value is out of range.
    long long intDigits = 0, leadZeros = 0;
    bool seenNonZero = false, anyDigit = false;
    for (; isDigit(i); ++i) {
        anyDigit = true;
        norm += Text[i];
        if (Text[i] != '0') seenNonZero = true;
        // intDigits counts integer digits from the first non-zero one on. leadZeros counts the
        // fraction's zeros before the first non-zero digit when the integer part was all zeros.
        // For example, "00123.4" gives intDigits 3, and "0.0005" gives leadZeros 3.
        if (seenNonZero) ++intDigits;
    }
    // Only Settings.DecimalSeparator is accepted. Under the dot settings "1,5" stops at the comma
    // and fails at the check for end.
    if (i < end && Text[i] == Settings.DecimalSeparator) {
        norm += '.';
        for (++i; isDigit(i); ++i) {
            anyDigit = true;
            norm += Text[i];
            if (Text[i] != '0') seenNonZero = true;
            if (!seenNonZero) ++leadZeros;
        }
    }
    // A sign or a separator alone, or an exponent with no mantissa such as "E5", is no number.
    if (!anyDigit) return false;

    long long exp = 0;
    if (i < end && (Text[i] == 'E' || Text[i] == 'e')) {
        norm += 'e';
        ++i;
        bool expNeg = false;
        if (i < end && (Text[i] == '+' || Text[i] == '-')) expNeg = Text[i++] == '-';
        if (expNeg) norm += '-';
        // "1E" and "1E+" are refused: the exponent needs digits.
        if (!isDigit(i)) return false;
        for (; isDigit(i); ++i) {
            norm += Text[i];
            // Exponent digits still go into norm, but the running value stops growing near 1E9, so
            // a long exponent cannot overflow exp.
            if (exp < 1000000000) exp = exp * 10 + (Text[i] - '0');
        }
        if (expNeg) exp = -exp;
    }
    if (i != end) return false;

    double v = 0;
    auto res = std::from_chars(norm.data(), norm.data() + norm.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // The decimal exponent of the leading digit decides. "1e400" gives 1 + 400 = 401, which is
        // overflow and refused. "1e-400" gives 1 - 400 = -399, and "0.0001e-400" gives -3 - 400,
        // both of which are underflow and read as zero, keeping the sign.
        const long long magnitude = (intDigits > 0 ? intDigits : -leadZeros) + exp;
        if (magnitude > 0) return false;
        v = negative ? -0.0 : 0.0;
    } else if (res.ec != std::errc() || res.ptr != norm.data() + norm.size()) {
        return false;
    }
    Value = v;
    return true;
}

double StrToFloatDef(std::string_view Text, double Default, const TFormatSettings& Settings) {
    double v;
    return TryStrToFloat(Text, v, Settings) ? v : Default;
}

std::string FormatFloat(std::string_view Pattern, double Value, std::string_view DecimalSeparator) {
    // Beyond 1E18 the general format is used, with its dot swapped for the given separator.
    if (Pattern.empty() || !std::isfinite(Value) || std::fabs(Value) >= 1e18)
        return WithSeparator(FloatToStr(Value, DotFormatSettings), DecimalSeparator);
    const std::size_t first = Pattern.find_first_of("0#.");
    // A pattern with no 0, # or point is returned as it stands, without the value.
    if (first == std::string_view::npos) return std::string(Pattern);
    const std::size_t last = Pattern.find_last_of("0#.");
    const std::string_view body = Pattern.substr(first, last - first + 1);
    const std::size_t point = body.find('.');
    const std::string_view intPart = body.substr(0, point);
    const std::string_view fracPart = point == std::string_view::npos ? std::string_view() : body.substr(point + 1);

    // Digits the integer part always shows: from its first 0 on.
    std::size_t minInt = 0;
    // "#00" gives minInt 2. A '#' after the first 0 also counts, so "0#" gives 2.
    const std::size_t firstZero = intPart.find('0');
    if (firstZero != std::string_view::npos)
        minInt = static_cast<std::size_t>(
            std::count_if(intPart.begin() + static_cast<std::ptrdiff_t>(firstZero), intPart.end(), IsDigitPlaceholder));
    // Fraction digits: up to the last placeholder, always up to the last 0.
    std::size_t maxFrac = 0, minFrac = 0;
    // ".0#0#" gives maxFrac 4 and minFrac 3. "0.##" gives maxFrac 2 and minFrac 0.
    for (char c : fracPart) {
        if (!IsDigitPlaceholder(c)) continue;
        ++maxFrac;
        if (c == '0') minFrac = maxFrac;
    }

    // The value's decimal text of 15 significant digits, rounded as text, so
    // that 0.05 and 0.15 (stored as a little less) show as 0.1 and 0.2 under
    // "0.0", as a number typed or stored with that many digits reads.
    char buf[64];
    // The magnitude is formatted, so the rounding below is half away from zero; the sign is added
    // at the end.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(Value), std::chars_format::scientific, 14);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    const int exp = std::atoi(std::string(sci.substr(e + 1)).c_str());
    std::string ip, fp;
    // 2.5 gives ip "2" and fp "5" followed by zeros, and under "0" it rounds up to "3".
    if (exp >= 0) {
        const std::size_t whole = static_cast<std::size_t>(exp) + 1;
        if (digits.size() < whole) digits.append(whole - digits.size(), '0');
        ip = digits.substr(0, whole);
        fp = digits.substr(whole);
    } else {
        ip = "0";
        // 0.05 gives exp -2, so fp is "0" + "5000…". Under "0.0" the digit after maxFrac is '5',
        // so 0.05 rounds up to "0.1".
        fp = std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
    }
    if (fp.size() > maxFrac) {
        const bool up = fp[maxFrac] >= '5';
        fp.resize(maxFrac);
        if (up) {
            std::string digits = ip + fp;
            std::size_t i = digits.size();
            while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
            if (i == 0)
                digits.insert(digits.begin(), '1');
            else
                ++digits[i - 1];
            // fp keeps its length, so any extra digit from the carry lands in ip.
            ip = digits.substr(0, digits.size() - fp.size());
            fp = digits.substr(digits.size() - fp.size());
        }
    }
    while (fp.size() > minFrac && fp.back() == '0') fp.pop_back();
    if (fp.size() < minFrac) fp.append(minFrac - fp.size(), '0');
    // Tested before the leading zeros are stripped, so -0.04 under "0.0" gives "0.0" with no sign.
    const bool zero = ip.find_first_not_of('0') == std::string::npos && fp.find_first_not_of('0') == std::string::npos;
    // An all-zero ip is erased entirely. Under "#.##", 0.5 becomes ".5" because minInt is 0.
    ip.erase(0, std::min(ip.find_first_not_of('0'), ip.size()));
    if (ip.size() < minInt) ip.insert(0, minInt - ip.size(), '0');

    std::string out;
    if (Value < 0 && !zero) out += '-';
    out += Pattern.substr(0, first);
    out += ip;
    // The separator appears only with fraction digits, so "0.#" with 2 gives "2".
    if (!fp.empty()) {
        out += DecimalSeparator;
        out += fp;
    }
    out += Pattern.substr(last + 1);
    return out;
}

std::string FormatOneDecimal(double Value, std::string_view DecimalSeparator) {
    return FormatFloat("0.0", Value, DecimalSeparator);
}

bool StoredNumberText(double Value, std::string& Text) {
    // Text is set even when the result is false. For example, the largest Double writes as
    // "1.79769313486232E308", whose magnitude of 309 makes TryStrToFloat refuse it. "INF" and
    // "NAN" have no digits and are refused too.
    Text = FloatToStr(Value, DotFormatSettings);
    double back = 0;
    return TryStrToFloat(Text, back, DotFormatSettings);
}
