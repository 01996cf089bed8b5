// Where the gauges' parts go for a given size and scale, and the number
// patterns of their texts.  No platform call: the drawing unit asks this one
// for coordinates and only measures and draws text itself.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TPoint {
    int X = 0, Y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TRect&) const = default;
};

struct TSegment {
    TPoint A, B;
    bool operator==(const TSegment&) const = default;
};

// A real coordinate to a pixel: truncated towards zero.  NaN gives 0 and
// values far outside any screen are pinned, so no conversion is undefined
// whatever a caller stored in the scale.
int Trunc(double X);

// The pointer gauge: an elliptical arc over the bottom edge from the value Max
// at 5π/8 (right) to Min at 11π/8 (left), the centre in the middle of the
// bottom edge.
class TArcLayout {
public:
    TArcLayout(int AWidth, int AHeight);

    int W, H, Cx, Rx, Ry, M;

    // The point at angle Theta on the ellipse with the radii A and B about (Cx, Y0).
    TPoint At(double Theta, double A, double B, double Y0) const;
    // The arc as chords of about three pixels; none when the gauge has no width.
    std::vector<TSegment> Chords() const;

    struct TTick {
        TSegment Line;  // from the arc inwards; the label hangs under Line.B
        double Value;
    };
    // LabelsCount + 1 ticks from Max (right) to Min (left), handed over one
    // by one: the count is the caller's and nothing is kept of them.
    void EachTick(int LabelsCount, double Min, double Max, const std::function<void(const TTick&)>& Visit) const;
    std::vector<TTick> Ticks(int LabelsCount, double Min, double Max) const;

    TPoint Foot() const { return {Cx, H - M}; }
    // The pointer's tip just outside the arc; the value is held to the scale.
    TPoint Tip(double Min, double Max, double Value) const;
};

// The reed frequency meter: a bar across the middle, reeds on it, ticks and
// labels under it.
class TReedLayout {
public:
    TReedLayout(int AWidth, int AHeight);

    int W, H, Mx, My, Span;

    TRect Bar() const;

    struct TTick {
        int X, Top, Bottom;  // the label's top is at Bottom
        double Value;
    };
    // From Min at the left margin, one tick per whole-pixel step of
    // Span / LabelsCount while it fits; none when a step has no pixel.
    std::vector<TTick> Ticks(int LabelsCount, double Min, double Max) const;

    // Of labels centred on the ticks (Widths in tick order), which are drawn:
    // from the left, each one that stands at least Gap pixels clear of the
    // last one drawn.  A font too wide for the divisions leaves labels out
    // instead of running their numbers together; the ticks all stay.
    static std::vector<bool> SpacedLabels(const std::vector<TTick>& Ticks, const std::vector<int>& Widths, int Gap);

    // 21 reeds when the whole part of the range is even, 22 when odd; the one
    // nearest Value is tallest, its next two neighbours on each side shorter.
    std::vector<TRect> Reeds(double Min, double Max, double Value) const;
};
