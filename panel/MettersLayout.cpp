#include "panel/MettersLayout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "shared/UPS_Types.h"

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double ArcStart = 5 * Pi / 8;  // Max, right of the top
constexpr double ArcEnd = 11 * Pi / 8;   // Min, left of the top
constexpr double ArcSpan = 3 * Pi / 4;

std::string WithSeparator(std::string text, std::string_view separator) {
    const std::size_t p = text.find('.');
    if (p != std::string::npos) text.replace(p, 1, separator);
    return text;
}

bool IsDigitPlaceholder(char c) { return c == '0' || c == '#'; }

}  // namespace

int Trunc(double X) {
    constexpr int Limit = 1 << 30;
    if (std::isnan(X)) return 0;
    if (X >= Limit) return Limit;
    if (X <= -Limit) return -Limit;
    return static_cast<int>(X);
}

std::string FormatFloat(std::string_view Pattern, double Value, std::string_view DecimalSeparator) {
    if (Pattern.empty() || !std::isfinite(Value) || std::fabs(Value) >= 1e18)
        return WithSeparator(FloatToStr(Value, DotFormatSettings), DecimalSeparator);
    const std::size_t first = Pattern.find_first_of("0#.");
    if (first == std::string_view::npos) return std::string(Pattern);
    const std::size_t last = Pattern.find_last_of("0#.");
    const std::string_view body = Pattern.substr(first, last - first + 1);
    const std::size_t point = body.find('.');
    const std::string_view intPart = body.substr(0, point);
    const std::string_view fracPart = point == std::string_view::npos ? std::string_view() : body.substr(point + 1);

    // Digits the integer part always shows: from its first 0 on.
    std::size_t minInt = 0;
    const std::size_t firstZero = intPart.find('0');
    if (firstZero != std::string_view::npos)
        minInt = static_cast<std::size_t>(
            std::count_if(intPart.begin() + static_cast<std::ptrdiff_t>(firstZero), intPart.end(), IsDigitPlaceholder));
    // Fraction digits: up to the last placeholder, always up to the last 0.
    std::size_t maxFrac = 0, minFrac = 0;
    for (char c : fracPart) {
        if (!IsDigitPlaceholder(c)) continue;
        ++maxFrac;
        if (c == '0') minFrac = maxFrac;
    }

    // The value's decimal text of 15 significant digits, rounded as text, so
    // that 0.05 and 0.15 (stored as a little less) show as 0.1 and 0.2 under
    // "0.0", as a number typed or stored with that many digits reads.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(Value), std::chars_format::scientific, 14);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    const int exp = std::atoi(std::string(sci.substr(e + 1)).c_str());
    std::string ip, fp;
    if (exp >= 0) {
        const std::size_t whole = static_cast<std::size_t>(exp) + 1;
        if (digits.size() < whole) digits.append(whole - digits.size(), '0');
        ip = digits.substr(0, whole);
        fp = digits.substr(whole);
    } else {
        ip = "0";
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
            ip = digits.substr(0, digits.size() - fp.size());
            fp = digits.substr(digits.size() - fp.size());
        }
    }
    while (fp.size() > minFrac && fp.back() == '0') fp.pop_back();
    if (fp.size() < minFrac) fp.append(minFrac - fp.size(), '0');
    const bool zero = ip.find_first_not_of('0') == std::string::npos && fp.find_first_not_of('0') == std::string::npos;
    ip.erase(0, std::min(ip.find_first_not_of('0'), ip.size()));
    if (ip.size() < minInt) ip.insert(0, minInt - ip.size(), '0');

    std::string out;
    if (Value < 0 && !zero) out += '-';
    out += Pattern.substr(0, first);
    out += ip;
    if (!fp.empty()) {
        out += DecimalSeparator;
        out += fp;
    }
    out += Pattern.substr(last + 1);
    return out;
}

TArcLayout::TArcLayout(int AWidth, int AHeight)
    : W(AWidth), H(AHeight), Cx(AWidth / 2), Rx(AWidth - AWidth / 2), Ry(AHeight - AHeight / 10),
      M(std::min(AWidth, AHeight) / 20) {}

TPoint TArcLayout::At(double Theta, double A, double B, double Y0) const {
    return {Trunc(std::sin(Theta) * A + Cx), Trunc(std::cos(Theta) * B + Y0)};
}

std::vector<TSegment> TArcLayout::Chords() const {
    std::vector<TSegment> out;
    if (Rx <= 0) return out;
    const double step = 3.0 / Rx;
    double theta = ArcStart;
    do {
        const double next = theta + step;
        out.push_back({At(theta, Rx, Ry, H), At(next, Rx, Ry, H)});
        theta = next;
    } while (theta < ArcEnd);
    return out;
}

std::vector<TArcLayout::TTick> TArcLayout::Ticks(int LabelsCount, double Min, double Max) const {
    std::vector<TTick> out;
    EachTick(LabelsCount, Min, Max, [&](const TTick& t) { out.push_back(t); });
    return out;
}

void TArcLayout::EachTick(int LabelsCount, double Min, double Max,
                          const std::function<void(const TTick&)>& Visit) const {
    if (LabelsCount < 1) return;
    const double angleStep = ArcSpan / LabelsCount;
    const double valueStep = (Max - Min) / LabelsCount;
    double theta = ArcStart, value = Max;
    // Counted, not compared against the end angle: the summed steps can pass
    // the end by a rounding error and would lose the label of Min.
    for (long long k = 0; k <= LabelsCount; ++k) {
        const TPoint inner{Trunc(std::sin(theta) * 0.9 * Rx + Cx), Trunc(std::cos(theta) * 0.9 * Ry + H - 0.1 * M)};
        Visit({{At(theta, Rx, Ry, H), inner}, value});
        value -= valueStep;
        theta += angleStep;
    }
}

TPoint TArcLayout::Tip(double Min, double Max, double Value) const {
    double v = Value;
    if (v > Max) v = Max;
    if (!(v >= Min)) v = Min;  // also NaN
    const double theta = ArcEnd - ArcSpan * (v - Min) / (Max - Min);
    return At(theta, 1.05 * Rx, 1.05 * Ry, H);
}

TReedLayout::TReedLayout(int AWidth, int AHeight)
    : W(AWidth), H(AHeight), Mx(AWidth / 20), My(AHeight / 10), Span(AWidth - 2 * (AWidth / 20)) {}

TRect TReedLayout::Bar() const { return {Mx / 2, Trunc(0.4 * H), Span + Mx + Mx / 2, Trunc(0.7 * H)}; }

std::vector<TReedLayout::TTick> TReedLayout::Ticks(int LabelsCount, double Min, double Max) const {
    std::vector<TTick> out;
    if (LabelsCount < 1) return out;
    const int pstep = Trunc(static_cast<double>(Span) / LabelsCount);
    if (pstep < 1) return out;
    const double valueStep = (Max - Min) / LabelsCount;
    const int top = Trunc(0.7 * H);
    double value = Min;
    for (int x = Mx; x <= Span + Mx; x += pstep) {
        out.push_back({x, top, top + My, value});
        value += valueStep;
    }
    return out;
}

std::vector<bool> TReedLayout::SpacedLabels(const std::vector<TTick>& Ticks, const std::vector<int>& Widths, int Gap) {
    std::vector<bool> shown(Ticks.size(), false);
    bool any = false;
    long long lastRight = 0;
    for (std::size_t i = 0; i < Ticks.size() && i < Widths.size(); ++i) {
        // Where the drawing puts the text: its left edge half its width
        // before the tick.
        const long long left = static_cast<long long>(Ticks[i].X) - Widths[i] / 2;
        if (any && left < lastRight + Gap) continue;
        shown[i] = any = true;
        lastRight = left + Widths[i];
    }
    return shown;
}

std::vector<TRect> TReedLayout::Reeds(double Min, double Max, double Value) const {
    const double range = Max - Min;
    const int n = std::fmod(std::trunc(range), 2.0) != 0 ? 21 : 20;
    const int hh = Trunc(0.3 * H);
    const double pitch = static_cast<double>(Span) / n;
    const int full = Trunc(0.8 * hh);
    const double step = range / n;
    const double yc = 0.4 * H + hh / 2.0;
    double x = Mx / 2.0, o = 0;
    std::vector<TRect> out;
    // Counted, like the arc's labels: summed steps can pass the range's end
    // by a rounding error and drop the reed of Max.
    for (int k = 0; k <= n; ++k) {
        const double d = std::fabs(Min + o - Value);
        int length = d < step / 2 ? full : d < 1.5 * step ? full / 2 : d < 2.5 * step ? full / 4 : 1;
        if (length < 1) length = 1;
        out.push_back({Trunc(x), Trunc(yc - length / 2.0), Trunc(x + pitch - 1), Trunc(length / 2.0 + yc)});
        o += step;
        x += pitch;
    }
    return out;
}
