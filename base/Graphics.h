// A drawing surface over a device context: colours, pen, brush and font
// state, and the few drawing operations the panel's painted controls use.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "base/Classes.h"
#include "base/Handles.h"

// The class library's colour: the low byte red, then green, then blue; a
// value with the top byte set names a system colour (its low byte is the
// GetSysColor index).
using TColor = int32_t;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clInactiveCaption = clSystemColor | COLOR_INACTIVECAPTION;
constexpr TColor clWindow = clSystemColor | COLOR_WINDOW;
constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;

// The colour as the platform draws it now (system colours looked up).
COLORREF ColorToRGB(TColor Color);

// Pen, brush and font: plain state that tells its owner of each change.
class TGraphicsObject : public TObject {
public:
    TNotifyEvent OnChange;

protected:
    void Changed();
    template <class T> void Assign(T& field, const T& value) {
        if (field == value) return;
        field = value;
        Changed();
    }
};

class TPen : public TGraphicsObject {
public:
    TColor Color() const { return FColor; }
    void SetColor(TColor Value) { Assign(FColor, Value); }
    int Width() const { return FWidth; }
    void SetWidth(int Value) { Assign(FWidth, Value < 1 ? 1 : Value); }

private:
    TColor FColor = clBlack;
    int FWidth = 1;
};

enum TBrushStyle { bsSolid, bsClear };

class TBrush : public TGraphicsObject {
public:
    TColor Color() const { return FColor; }
    void SetColor(TColor Value) { Assign(FColor, Value); }
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle Value) { Assign(FStyle, Value); }

private:
    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
};

class TFont : public TGraphicsObject {
public:
    const std::string& Name() const { return FName; }
    void SetName(const std::string& Value) { Assign(FName, Value); }
    int Size() const { return FSize; }  // points
    void SetSize(int Value) { Assign(FSize, Value); }
    TColor Color() const { return FColor; }
    void SetColor(TColor Value) { Assign(FColor, Value); }

private:
    std::string FName = "MS Sans Serif";
    int FSize = 8;
    TColor FColor = clBlack;
};

// Draws only while it has a device context.  Taking one saves the context's
// state; letting it go restores it, so the canvas's pen, brush and font are
// never left selected in a context it no longer holds.
class TCanvas : public TObject {
public:
    TCanvas();
    ~TCanvas() override;

    HDC Handle() const { return FHandle; }
    void SetHandle(HDC Value);

    TPen& Pen() { return FPen; }
    TBrush& Brush() { return FBrush; }
    TFont& Font() { return FFont; }

    void MoveTo(int X, int Y);
    void LineTo(int X, int Y);
    void FillRect(const RECT& Rect);  // brush only; right and bottom edges excluded
    // Text in code page 1251, top-left at (X, Y), in the font's colour; with a
    // clear brush the background shows through.
    void TextOut(int X, int Y, const std::string& Text);
    int TextWidth(const std::string& Text);
    int TextHeight(const std::string& Text);

private:
    void FontChanged(TObject* Sender);
    void RequirePen();
    void RequireBrush();
    void RequireFont();
    SIZE TextExtent(const std::string& Text);

    HDC FHandle = nullptr;
    int FSavedState = 0;
    TPen FPen;
    TBrush FBrush;
    TFont FFont;

    // The platform objects of the current state, made on first use.
    TPenHandle FPenHandle;
    COLORREF FPenRGB = 0;
    int FPenWidth = 0;
    TBrushHandle FBrushHandle;
    COLORREF FBrushRGB = 0;
    TFontHandle FFontHandle;
    std::string FFontName;
    int FFontHeight = 0;
    bool FFontStale = true;
    // Selected into the context held now.
    bool FPenSelected = false, FBrushSelected = false, FFontSelected = false;
};
