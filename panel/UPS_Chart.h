// A small chart control of our own for the statistics diagram: one chart,
// line series over point numbers, a value axis at the left and an axis of
// point numbers at the bottom, both with the ranges the program sets (no
// automatic scaling, no zooming, no legend, no title).  Drawn with GDI in a
// child window of the class "TChart", or on any context with PaintTo.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A fast line: Y values at the X values 0, 1, 2, ... in one colour.
class TChartSeries {
public:
    explicit TChartSeries(COLORREF Color) : FColor(Color) {}
    COLORREF Color() const { return FColor; }
    int Count() const { return static_cast<int>(FY.size()); }
    void Clear() { FY.clear(); }
    void AddY(double Y) { FY.push_back(Y); }
    double YValue(int Index) const { return FY.at(static_cast<std::size_t>(Index)); }
    void SetYValue(int Index, double Y) { FY.at(static_cast<std::size_t>(Index)) = Y; }
    double MaxYValue() const;  // 0 without points

private:
    COLORREF FColor;
    std::vector<double> FY;
};

struct TChartAxis {
    double Minimum = 0, Maximum = 0;
};

class TChart {
public:
    TChart();
    ~TChart();
    TChart(const TChart&) = delete;
    TChart& operator=(const TChart&) = delete;

    // Makes the control's window on Parent at the given client rectangle.
    void CreateWnd(HWND Parent, const RECT& Bounds);
    HWND Handle() const { return FHandle; }
    void SetBounds(const RECT& Bounds);
    // Draws again after a change of axes or series.
    void Invalidate();

    TChartAxis BottomAxis, LeftAxis;
    std::vector<TChartSeries> Series;

    // The whole chart into Rect of DC.
    void PaintTo(HDC DC, const RECT& Rect) const;

private:
    static LRESULT CALLBACK WndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
    HWND FHandle = nullptr;
};

// The axis's marks: a round step for a range drawn over Pixels, so that marks
// lie at least MinGap pixels apart.  The steps are 1, 2 and 5 times a power
// of ten, never below MinStep.
double AxisStep(double Minimum, double Maximum, int Pixels, int MinGap, double MinStep);
