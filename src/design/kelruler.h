#pragma once

// The designer's rulers: a horizontal one above the page and a column of
// vertical ones left of it, one beside each band, scaled in the page's unit
// and with a hair line that follows the mouse.

#include "host/controls.h"
#include "printing/kelutil.h"

#include <memory>
#include <vector>

namespace ivo {

class TKelRuler : public TCustomPanel {
    IVO_CLASS(TKelRuler, TCustomPanel)

public:
    explicit TKelRuler(TComponent* AOwner);
    ~TKelRuler() override;

    // Plain field access: setting them does not repaint.
    bool Vertical() const { return FVertical; }
    void SetVertical(bool Value) { FVertical = Value; }
    int32_t PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int32_t Value) { FPixelsPerInch = Value; }
    TKelUnits Units() const { return FUnits; }
    void SetUnits(TKelUnits Value) { FUnits = Value; }
    TKelUnitMaster* Um() const { return FUM.get(); }
    // Pixel offset of the scale's zero point (the page's scroll position).
    int32_t StartPixels() const { return FStartPixels; }
    void SetStartPixels(int32_t Value) { FStartPixels = Value; }
    bool ShowCrossHair() const { return FShowCrossHair; }
    void SetShowCrossHair(bool Value) { FShowCrossHair = Value; }
    // Position of the hair line along the ruler, in pixels.
    int32_t CrossHairPosition() const { return FCrossHairPosition; }
    void SetCrossHairPosition(int32_t Value) { FCrossHairPosition = Value; }

    // Moves the hair line to Position.
    void UpdateHair(int32_t Position);
    // The pixels of one major division: 1 inch, 10 millimetres or 1 centimetre.
    double MajorDivision() const;
    // The one-pixel rectangle of the hair line at Position.
    TRect HairRect(int32_t Position) const;

protected:
    void Paint() override;

private:
    bool FVertical = false;
    int32_t FPixelsPerInch;
    TKelUnits FUnits = unitInches;
    std::unique_ptr<TKelUnitMaster> FUM;
    int32_t FStartPixels = 0;
    bool FShowCrossHair = true;
    int32_t FCrossHairPosition = 0;
};

// The column of band rulers left of the page; its parent is the report.
class TKelRulerContainer : public TCustomPanel {
    IVO_CLASS(TKelRulerContainer, TCustomPanel)

public:
    explicit TKelRulerContainer(TComponent* AOwner);

    // Passed on to every ruler.
    void SetPixelsPerInch(int32_t Value);
    void SetUnits(TKelUnits Value);
    bool ShowCrossHair() const { return FShowCrossHair; }
    void SetShowCrossHair(bool Value) { FShowCrossHair = Value; }
    int32_t CrossHairPosition() const { return FCrossHairPosition; }

    const std::vector<TKelRuler*>& Rulers() const { return FRulers; }
    // One vertical ruler per band of the report's first page, beside it.
    void UpdateRulers();
    // Moves the hair line across the rulers; Position in container pixels.
    void UpdateHair(int32_t Position);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TKelRuler* RulerAt(int32_t Position) const;

    std::vector<TKelRuler*> FRulers;
    bool FShowCrossHair = true;
    int32_t FCrossHairPosition = 0;
    int32_t FPixelsPerInch;
    TKelUnits FUnits = unitInches;
};

}  // namespace ivo
