/*
 * Declares the meter control. Every setter stores its value through Change, which repaints only
 * when the value differs. The defaults are a red bar on white with a single border, a range of 0
 * to 100 and the text shown. No setter orders Min, Max and Progress against each other; Fraction
 * clamps them when the meter paints.
 */
#pragma once

// A progress bar painted on its parent's window.

#include "host/stdctrls.h"

#pragma GCC visibility push(default)
namespace ivo {

// Horizontal is the only style, and Paint draws the bar only for it.
enum TIvoMeterStyle : uint8_t { msHorizontal };

class TIvoMeter : public TPaintBox {
    IVO_CLASS(TIvoMeter, TPaintBox)

public:
    explicit TIvoMeter(TComponent* AOwner);

    TColor MeterColor() const { return FMeterColor; }
    void SetMeterColor(TColor Value) { Change(FMeterColor, Value); }
    TColor BackGroundColor() const { return FBackGroundColor; }
    void SetBackGroundColor(TColor Value) { Change(FBackGroundColor, Value); }
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value) { Change(FBorderStyle, Value); }
    TIvoMeterStyle Style() const { return FStyle; }
    void SetStyle(TIvoMeterStyle Value) { Change(FStyle, Value); }
    int Min() const { return FMin; }
    // Min may be set above Max or Progress; the meter then shows 0 % rather than failing.
    void SetMin(int Value) { Change(FMin, Value); }
    int Max() const { return FMax; }
    void SetMax(int Value) { Change(FMax, Value); }
    int Progress() const { return FProgress; }
    void SetProgress(int Value) { Change(FProgress, Value); }
    bool ShowText() const { return FShowText; }
    void SetShowText(bool Value) { Change(FShowText, Value); }

    // The part done, 0 to 1.
    double Fraction() const;
    // The text shown: the percentage with one decimal ("42.0%").
    QString PercentText() const;

protected:
    void Paint() override;

private:
    // Change compares before it assigns, so setting the current value again causes no repaint. T
    // must support == and assignment.
    template <class T>
    void Change(T& Field, T Value)
    {
        if (Field == Value)
            return;
        Field = Value;
        Invalidate();
    }

    TColor FMeterColor = clRed;
    TColor FBackGroundColor = clWhite;
    TBorderStyle FBorderStyle = bsSingle;
    TIvoMeterStyle FStyle = msHorizontal;
    int FMin = 0;
    int FMax = 100;
    // Progress is stored unclamped: a value below Min shows as 0 % and a value above Max as 100 %.
    int FProgress = 0;
    bool FShowText = true;
};

}  // namespace ivo
#pragma GCC visibility pop
