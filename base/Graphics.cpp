#include "base/Graphics.h"

#include "base/Text.h"

COLORREF ColorToRGB(TColor Color) {
    if (Color < 0) return GetSysColor(Color & 0xFF);
    return static_cast<COLORREF>(Color) & 0x00FFFFFF;
}

void TGraphicsObject::Changed() {
    if (OnChange) OnChange(this);
}

TCanvas::TCanvas() { FFont.OnChange = TNotifyEvent::Of<&TCanvas::FontChanged>(this); }

// The context goes back to its saved state before the pen, brush and font
// go, so that none of them is still selected into it.
TCanvas::~TCanvas() { SetHandle(nullptr); }

void TCanvas::SetHandle(HDC Value) {
    if (Value == FHandle) return;
    if (FHandle) RestoreDC(FHandle, FSavedState);
    FHandle = Value;
    FSavedState = Value ? SaveDC(Value) : 0;
    FPenSelected = FBrushSelected = FFontSelected = false;
}

void TCanvas::FontChanged(TObject*) { FFontStale = true; }

// Each Require makes the platform object anew only when the state it stands
// for changed, selects the new one before the old is deleted, and selects it
// into a context taken since.
void TCanvas::RequirePen() {
    const COLORREF rgb = ColorToRGB(FPen.Color());
    if (!FPenHandle.Valid() || rgb != FPenRGB || FPen.Width() != FPenWidth) {
        HPEN pen = CreatePen(PS_SOLID, FPen.Width(), rgb);
        if (!pen) return;
        if (FHandle) SelectObject(FHandle, pen);
        FPenHandle.Reset(pen);
        FPenRGB = rgb;
        FPenWidth = FPen.Width();
        FPenSelected = FHandle != nullptr;
    }
    if (!FPenSelected && FHandle) {
        SelectObject(FHandle, FPenHandle.Get());
        FPenSelected = true;
    }
}

void TCanvas::RequireBrush() {
    const COLORREF rgb = ColorToRGB(FBrush.Color());
    if (!FBrushHandle.Valid() || rgb != FBrushRGB) {
        HBRUSH brush = CreateSolidBrush(rgb);
        if (!brush) return;
        if (FHandle) SelectObject(FHandle, brush);
        FBrushHandle.Reset(brush);
        FBrushRGB = rgb;
        FBrushSelected = FHandle != nullptr;
    }
    if (!FBrushSelected && FHandle) {
        SelectObject(FHandle, FBrushHandle.Get());
        FBrushSelected = true;
    }
}

void TCanvas::RequireFont() {
    if (!FHandle) return;
    const int height = -MulDiv(FFont.Size(), GetDeviceCaps(FHandle, LOGPIXELSY), 72);
    if (!FFontHandle.Valid() || (FFontStale && (FFont.Name() != FFontName || height != FFontHeight))) {
        HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                 Cp1251ToWide(FFont.Name()).c_str());
        if (!font) return;
        SelectObject(FHandle, font);
        FFontHandle.Reset(font);
        FFontName = FFont.Name();
        FFontHeight = height;
        FFontSelected = true;
    }
    FFontStale = false;
    if (!FFontSelected) {
        SelectObject(FHandle, FFontHandle.Get());
        FFontSelected = true;
    }
}

void TCanvas::MoveTo(int X, int Y) {
    if (FHandle) MoveToEx(FHandle, X, Y, nullptr);
}

void TCanvas::LineTo(int X, int Y) {
    if (!FHandle) return;
    RequirePen();
    ::LineTo(FHandle, X, Y);
}

void TCanvas::FillRect(const RECT& Rect) {
    if (!FHandle || FBrush.Style() == bsClear) return;
    RequireBrush();
    ::FillRect(FHandle, &Rect, FBrushHandle.Get());
}

void TCanvas::TextOut(int X, int Y, const std::string& Text) {
    if (!FHandle) return;
    RequireFont();
    SetTextColor(FHandle, ColorToRGB(FFont.Color()));
    if (FBrush.Style() == bsClear) {
        SetBkMode(FHandle, TRANSPARENT);
    } else {
        SetBkMode(FHandle, OPAQUE);
        SetBkColor(FHandle, ColorToRGB(FBrush.Color()));
    }
    const std::wstring wide = Cp1251ToWide(Text);
    TextOutW(FHandle, X, Y, wide.c_str(), static_cast<int>(wide.size()));
}

SIZE TCanvas::TextExtent(const std::string& Text) {
    SIZE size{0, 0};
    if (!FHandle) return size;
    RequireFont();
    const std::wstring wide = Cp1251ToWide(Text);
    GetTextExtentPoint32W(FHandle, wide.c_str(), static_cast<int>(wide.size()), &size);
    return size;
}

int TCanvas::TextWidth(const std::string& Text) { return TextExtent(Text).cx; }

int TCanvas::TextHeight(const std::string& Text) { return TextExtent(Text).cy; }
