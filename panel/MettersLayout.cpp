/*
 * Computes the gauges' geometry in pixels from their size and scale, with no drawing. The arc
 * layout turns angles into points on an ellipse about the middle of the bottom edge; the reed
 * layout splits a bar into ticks and reeds. Every real coordinate passes through Trunc.
 */
#include "panel/MettersLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;
// Angles put sin on x and cos on y, with y growing down: π points straight up from the centre, so
// 5π/8 lies right of the top and 11π/8 left; ArcSpan is ArcEnd minus ArcStart.
constexpr double ArcStart = 5 * Pi / 8;  // Max, right of the top
constexpr double ArcEnd = 11 * Pi / 8;   // Min, left of the top
constexpr double ArcSpan = 3 * Pi / 4;

}  // namespace

int Trunc(double X) {
    constexpr int Limit = 1 << 30;
    if (std::isnan(X)) return 0;
    if (X >= Limit) return Limit;
    if (X <= -Limit) return -Limit;
    return static_cast<int>(X);
}

// For 100 by 50: Cx 50, Rx 50, Ry 45, M 2. An odd width of 101 gives Cx 50 and Rx 51.
TArcLayout::TArcLayout(int AWidth, int AHeight)
    : W(AWidth), H(AHeight), Cx(AWidth / 2), Rx(AWidth - AWidth / 2), Ry(AHeight - AHeight / 10),
      M(std::min(AWidth, AHeight) / 20) {}

TPoint TArcLayout::At(double Theta, double A, double B, double Y0) const {
    return {Trunc(std::sin(Theta) * A + Cx), Trunc(std::cos(Theta) * B + Y0)};
}

std::vector<TSegment> TArcLayout::Chords() const {
    std::vector<TSegment> out;
    if (Rx <= 0) return out;
    // 3 / Rx radians is about three pixels along the horizontal radius: with Rx 50, 0.06 radians
    // and 40 chords for the span. The do-while makes at least one chord, and the last may end up
    // to one step past ArcEnd.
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
    // With 10 labels on 0..100: 11 ticks valued 100, 90, down to 0, each 3π/40 further left. The
    // counter is long long so that k <= LabelsCount also ends for INT_MAX.
    double theta = ArcStart, value = Max;
    // Counted, not compared against the end angle: the summed steps can pass
    // the end by a rounding error and would lose the label of Min.
    for (long long k = 0; k <= LabelsCount; ++k) {
        // The inner end lies at 0.9 of both radii, about a centre raised by a tenth of the margin.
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
    // Min maps to ArcEnd, Max to ArcStart: with 0..100 and Value 25, theta is 11π/8 minus 3π/16,
    // that is 19π/16. Needs Max above Min.
    const double theta = ArcEnd - ArcSpan * (v - Min) / (Max - Min);
    return At(theta, 1.05 * Rx, 1.05 * Ry, H);
}

// For 150 by 50: Mx 7, My 5, Span 136, and Bar gives (3, 20, 146, 35).
TReedLayout::TReedLayout(int AWidth, int AHeight)
    : W(AWidth), H(AHeight), Mx(AWidth / 20), My(AHeight / 10), Span(AWidth - 2 * (AWidth / 20)) {}

TRect TReedLayout::Bar() const { return {Mx / 2, Trunc(0.4 * H), Span + Mx + Mx / 2, Trunc(0.7 * H)}; }

std::vector<TReedLayout::TTick> TReedLayout::Ticks(int LabelsCount, double Min, double Max) const {
    std::vector<TTick> out;
    if (LabelsCount < 1) return out;
    // Truncated: Span 136 with 10 labels gives 13 pixels and 11 ticks at x = 7, 20, up to 137,
    // short of the scale's end at 143.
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
    // The first label is always drawn. Ticks at 20, 33 and 46 with 14-pixel labels: 13 to 27 is
    // drawn, 26 is within 27 + 2 and is skipped, 39 is drawn. The loop stops at the shorter
    // vector; 64-bit sums cannot overflow.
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
    // n divisions and n + 1 reeds: 45..55 has range 10, so 20 divisions of 0.5; a range of 9 gives
    // 21.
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
        // For 45..55 at 50 with H 50: hh 15, full 12. The reed at 50 is 12 tall, those at 49.5 and
        // 50.5 are 6, those at 49 and 51 are 3, the rest 1.
        int length = d < step / 2 ? full : d < 1.5 * step ? full / 2 : d < 2.5 * step ? full / 4 : 1;
        // A small height makes full / 4 zero; each reed keeps at least one pixel.
        if (length < 1) length = 1;
        // Centred on yc, the middle of the bar; each reed is one pixel narrower than its pitch.
        out.push_back({Trunc(x), Trunc(yc - length / 2.0), Trunc(x + pitch - 1), Trunc(length / 2.0 + yc)});
        o += step;
        x += pitch;
    }
    return out;
}
