// The panel's analogue instruments: custom-painted controls that show a
// number on a scale.  TArcMetter is a pointer instrument, TRezMetter a
// vibrating-reed frequency meter.
//
// A gauge lives on a parent window, at its bounds in the parent's client
// area, in one of two ways:
//   - with a window of its own (the default): a child window of the class
//     named after the gauge ("TArcMetter", "TRezMetter") that paints itself;
//   - without: it paints straight on the parent's client area, and the
//     parent's WM_PAINT calls PaintTo(dc, Left(), Top()).
// PaintTo also paints on any other context, a memory bitmap for instance.
#pragma once

#include <windows.h>

#include <string>

#include "base/Graphics.h"

class TAnalogMetter : public TObject {
public:
    ~TAnalogMetter() override;

    // Null: no parent; the gauge then never paints by itself.  Raises
    // Exception when its own window cannot be made.
    void SetParent(HWND AParent, bool OwnWindow = true);
    HWND Parent() const { return FParent; }
    HWND Handle() const { return FHandle; }  // its own window, or null

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    // The parent's whole client area.
    void AlignToParent();

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);

    // Paints at once where the gauge lives; does nothing without a parent.
    void Repaint();
    // Paints the gauge with its top-left corner at (X, Y) of the context.
    void PaintTo(HDC DC, int X, int Y);

    double Min() const { return FMin; }
    double Max() const { return FMax; }
    double Value() const { return FValue; }
    int LabelsCount() const { return FLabelsCount; }
    const std::string& LabelsFormat() const { return FLabelsFormat; }
    const std::string& ValueFormat() const { return FValueFormat; }
    const std::string& MetterType() const { return FMetterType; }
    const std::string& SubType() const { return FSubType; }
    TColor ScaleColor() const { return FScaleColor; }
    TColor BackColor() const { return FBackColor; }
    TColor LabelColor() const { return FLabelColor; }
    TColor ValueColor() const { return FValueColor; }
    // The canvas's own font: its changes repaint the gauge.
    TFont* Font() { return &FCanvas.Font(); }
    TCanvas* Canvas() { return &FCanvas; }

    // Every setter ignores a value that breaks its rule or equals the present
    // one; an accepted value repaints the gauge.  Min stays below Max.
    void SetMin(double AMin);
    void SetMax(double AMax);
    // Both ends at once: the way to move a range past its other end.
    void SetRange(double AMin, double AMax);
    void SetValue(double AValue);    // any value, also outside the scale
    void SetLabelsCount(int Count);  // at least 1
    void SetLabelsFormat(const std::string& Pattern);
    void SetValueFormat(const std::string& Pattern);
    void SetMetterType(const std::string& Text);
    void SetSubType(const std::string& Text);
    void SetScaleColor(TColor Color);
    void SetBackColor(TColor Color);
    void SetLabelColor(TColor Color);
    void SetValueColor(TColor Color);

protected:
    explicit TAnalogMetter(const wchar_t* WindowClass);

    virtual void Paint();
    virtual void DrawBackground() = 0;
    virtual void DrawScale() = 0;
    virtual void DrawValue() = 0;

    // Shown only by the gauges that have a pointer.
    TColor PointerColor() const { return FPointerColor; }
    void SetPointerColor(TColor Color);

    // Steps both gauges share.
    void FillBackground();
    // MetterType at (X, Y), SubType as far from the right edge.
    void DrawCaptions(int X, int Y);
    std::string FormatNumber(const std::string& Pattern, double Number) const;

    template <class T> void Change(T& Field, const T& New) {
        if (Field == New) return;
        Field = New;
        Repaint();
    }

private:
    static LRESULT CALLBACK WndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
    void FontChanged(TObject* Sender);
    void DestroyOwnWindow();

    const wchar_t* FWindowClass;
    TCanvas FCanvas;
    HWND FParent = nullptr;
    HWND FHandle = nullptr;
    int FLeft = 0, FTop = 0, FWidth = 100, FHeight = 50;
    bool FEnabled = true;
    std::string FDecimalSeparator;  // of the user's locale, read at each paint

    double FMin = 0, FMax = 100, FValue = 0;
    std::string FLabelsFormat = "0", FValueFormat = "0.0";
    std::string FMetterType = "M", FSubType = "x1";
    int FLabelsCount = 10;
    TColor FScaleColor = clBlack, FBackColor = clWhite, FLabelColor = clBlue, FValueColor = clRed,
           FPointerColor = clBlack;

    bool FPainting = false;
    TNotifyEvent FSavedFontChange;
};

class TArcMetter : public TAnalogMetter {
public:
    TArcMetter();
    using TAnalogMetter::PointerColor;
    using TAnalogMetter::SetPointerColor;

protected:
    void DrawBackground() override;
    void DrawScale() override;
    void DrawValue() override;
};

class TRezMetter : public TAnalogMetter {
public:
    TRezMetter();
    TColor BarColor() const { return FBarColor; }
    void SetBarColor(TColor Color) { Change(FBarColor, Color); }

protected:
    void DrawBackground() override;
    void DrawScale() override;
    void DrawValue() override;

private:
    TColor FBarColor = clSilver;
};
