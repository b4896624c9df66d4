/*
 * Draws the designer's rulers. Each TKelRuler paints a scale in the page's unit with labelled tick
 * marks and a white hair line. TKelRulerContainer keeps one vertical ruler per band of the
 * report's first page and moves the hair line to whichever ruler is under the mouse. Ruler
 * settings are plain fields, so callers repaint or invalidate after changing them. The container
 * does its work only when its parent is the report, and Notification drops removed rulers from its
 * list.
 */
#include "design/kelruler.h"

#include "engine/kelrep.h"
#include "host/application.h"
#include "host/devicecontext.h"
#include "host/sysutils.h"

#include <cmath>

namespace ivo {

namespace {

// Rounds to the nearest pixel, with halves rounded away from zero.
int Nearest(double Value)
{
    return int(std::lround(Value));
}

// Ticks per major division: 8 for inches (eighths), 6 for millimetres and centimetres, and 5 for
// any other unit.
int Subdivisions(TKelUnits Units)
{
    switch (Units) {
    case unitInches: return 8;
    case unitMiliMeters: return 6;
    case unitCentiMeters: return 6;
    }
    return 5;
}

// The panel look shared by both ruler kinds: a lowered inner and a raised outer bevel one pixel
// wide, its own colour and no caption.
void MakeRulerPanel(TCustomPanel& Panel)
{
    Panel.SetBevelInner(bvLowered);
    Panel.SetBevelOuter(bvRaised);
    Panel.SetBevelWidth(1);
    Panel.SetParentColor(false);
    Panel.SetCaption(QString());
}

}  // namespace

// --- TKelRuler ---

TKelRuler::TKelRuler(TComponent* AOwner)
    : TCustomPanel(AOwner), FPixelsPerInch(TApplication::ScreenPixelsPerInch()), FUM(std::make_unique<TKelUnitMaster>())
{
    MakeRulerPanel(*this);
}

TKelRuler::~TKelRuler() = default;

double TKelRuler::MajorDivision() const
{
    // A zero from the unit master returns 0, which Paint treats as nothing to draw. At 96 pixels
    // per inch a centimetre (2.54 per inch) is about 37.8 pixels, and ten millimetres give the
    // same.
    const double perUnit = FUM->InTo(1.0, FUnits);
    if (perUnit == 0)
        return 0;
    const double major = FPixelsPerInch / perUnit;
    return FUnits == unitMiliMeters ? major * 10 : major;
}

TRect TKelRuler::HairRect(int32_t Position) const
{
    // A vertical hair is a one-pixel row at Position. A horizontal hair is a one-pixel column
    // shifted by FStartPixels, so Position 50 with StartPixels -120 is drawn at x=-70.
    if (FVertical)
        return Rect(0, Position, Width(), Position + 1);
    return Rect(Position + FStartPixels, 0, Position + FStartPixels + 1, Height());
}

void TKelRuler::UpdateHair(int32_t Position)
{
    // The line is drawn by Paint: moving it repaints the old and the new place.
    if (Position != FCrossHairPosition) {
        // A repeated position still repaints while the hair is shown; a repeat with the hair
        // hidden is skipped.
        FCrossHairPosition = Position;
        Invalidate();
    } else if (FShowCrossHair) {
        Invalidate();
    }
}

void TKelRuler::Paint()
{
    TCustomPanel::Paint();
    HDC dc = PaintDC();
    const double major = MajorDivision();
    // Without a device context or a positive division, only the panel itself is painted.
    if (!dc || major <= 0)
        return;
    const int q = Subdivisions(FUnits);
    dc->SelectObject(CreatePen(PS_SOLID, 1, clBlack));
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    font.SetSize(7);
    dc->SelectObject(CreateFontIndirect(font.LogFont()));
    dc->SetBkMode(TRANSPARENT);
    // Ticks cover the visible length plus the part scrolled off. For example, 400 wide,
    // StartPixels -120 and 96 pixels per inch give extent 520 and n = round(5.42) = 5, so labels 0
    // to 5 are drawn.
    const int extent = FVertical ? Height() + FStartPixels : std::abs(FStartPixels) + Width();
    const int n = Nearest(extent / major);
    for (int r = 0; r <= n; ++r) {
        // Millimetre labels count in tens (0, 10, 20) because one major division holds ten
        // millimetres.
        const QString label = QString::number(FUnits == unitMiliMeters ? r * 10 : r);
        if (FVertical)
            dc->TextOut(4, Nearest(r * major + 3 + FStartPixels), label);
        else
            dc->TextOut(Nearest(r * major + 3 + FStartPixels), 2, label);
        for (int i = 0; i <= q; ++i) {
            const double at = r * major + FStartPixels + major * i / q;
            if (FVertical) {
                // Each tick runs in from the far edge. Tick 0 crosses the whole ruler, the middle
                // tick (q/2) reaches halfway and the others a quarter; for inches, q is 8 and tick
                // 4 is the half-inch mark.
                const int xEnd = i == 0 ? 0 : i == q / 2 ? Width() / 2 : Width() - Width() / 4;
                dc->MoveTo(Width(), Nearest(at));
                dc->LineTo(xEnd, Nearest(at));
            } else {
                const int yEnd = i == 0 ? 0 : i == q / 2 ? Height() / 2 : Height() - Height() / 4;
                dc->MoveTo(Nearest(at), Height());
                dc->LineTo(Nearest(at), yEnd);
            }
        }
    }
    // The hair line is filled last so that it lies over the scale.
    if (FShowCrossHair)
        dc->FillRect(HairRect(FCrossHairPosition), CreateSolidBrush(clWhite));
}

// --- TKelRulerContainer ---

TKelRulerContainer::TKelRulerContainer(TComponent* AOwner)
    : TCustomPanel(AOwner), FPixelsPerInch(TApplication::ScreenPixelsPerInch())
{
    MakeRulerPanel(*this);
}

void TKelRulerContainer::SetPixelsPerInch(int32_t Value)
{
    // The value is kept as well, so rulers that UpdateRulers makes later start with the same
    // scale.
    FPixelsPerInch = Value;
    for (TKelRuler* ruler : FRulers)
        ruler->SetPixelsPerInch(Value);
}

void TKelRulerContainer::SetUnits(TKelUnits Value)
{
    FUnits = Value;
    for (TKelRuler* ruler : FRulers)
        ruler->SetUnits(Value);
}

void TKelRulerContainer::Notification(TComponent* AComponent, TOperation Operation)
{
    TCustomPanel::Notification(AComponent, Operation);
    // A removed ruler is taken out of FRulers so that no later call reaches it.
    if (Operation == opRemove)
        FRulers.erase(std::remove(FRulers.begin(), FRulers.end(), AComponent), FRulers.end());
}

void TKelRulerContainer::UpdateRulers()
{
    auto* report = dynamic_cast<TKelReport*>(Parent());
    // Needs the report as parent and a first page that has bands; otherwise the column is left
    // unchanged.
    if (!report || report->Pages().empty())
        return;
    TKelPage* page = report->Pages().front();
    if (page->Bands().empty())
        return;
    SetBounds(page->Left() - Width(), page->Top(), Width(), page->Height());
    const std::vector<TKelBand*>& bands = page->Bands();
    // The list grows or shrinks to the band count: new rulers take the container's current scale
    // and unit, and surplus rulers are freed from the end.
    while (FRulers.size() < bands.size()) {
        auto* ruler = new TKelRuler(this);
        ruler->SetParent(this);
        ruler->SetPixelsPerInch(FPixelsPerInch);
        ruler->SetUnits(FUnits);
        FRulers.push_back(ruler);
    }
    while (FRulers.size() > bands.size()) {
        TKelRuler* last = FRulers.back();
        FRulers.pop_back();
        last->Free();
    }
    const int border = page->BorderStyle() == bsSingle ? 2 : 0;
    // Bands stand in the page's contents: the page's scroll position moves them.
    const int scrolled = page->VertScrollBar()->Position();
    for (size_t i = 0; i < bands.size(); ++i) {
        TKelRuler* ruler = FRulers[i];
        ruler->SetVertical(true);
        // For example, a band top of 300 with scroll 100 and a single border places the ruler at
        // 202. A ruler starting below the column is hidden, and one running past its bottom is
        // clipped to end a pixel before it.
        const int top = bands[i]->Top() - scrolled + border;
        int height = bands[i]->Height();
        if (top > Height()) {
            ruler->SetBounds(0, top, Width(), height);
            ruler->Hide();
        } else {
            if (top + height > Height())
                height = Height() - top - 1;
            ruler->SetBounds(0, top, Width(), height);
            ruler->Show();
        }
        ruler->Invalidate();
    }
}

TKelRuler* TKelRulerContainer::RulerAt(int32_t Position) const
{
    // Position is in container pixels and both ends of a ruler count; null means no ruler is
    // there.
    TKelRuler* found = nullptr;
    // When rulers touch, the later one wins.
    for (TKelRuler* ruler : FRulers)
        if (ruler->Top() <= Position && Position <= ruler->Top() + ruler->Height())
            found = ruler;
    return found;
}

void TKelRulerContainer::UpdateHair(int32_t Position)
{
    // The old ruler loses the hair when the mouse moves onto another ruler or off all of them. The
    // new ruler gets Position relative to its top, so 250 over a ruler at 202 gives 48.
    TKelRuler* old = RulerAt(FCrossHairPosition);
    TKelRuler* now = RulerAt(Position);
    if (old && old != now) {
        old->SetShowCrossHair(false);
        old->UpdateHair(-1);
    }
    if (now) {
        now->SetShowCrossHair(true);
        now->UpdateHair(Position - now->Top());
    }
    FCrossHairPosition = Position;
}

}  // namespace ivo
