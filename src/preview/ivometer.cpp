/*
 * Paints the meter on its paint box: the background, framed in black for a single border, then a
 * bar in the meter colour across the part done, then the centred percentage in the control's font.
 * The bar and the text both come from Fraction, which holds Progress inside Min..Max, so
 * out-of-range values never draw past the frame.
 */
#include "preview/ivometer.h"

#include "host/devicecontext.h"
#include "host/formatting.h"
#include "host/windows.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace ivo {

TIvoMeter::TIvoMeter(TComponent* AOwner) : TPaintBox(AOwner)
{
    SetBounds(0, 0, 100, 20);
}

double TIvoMeter::Fraction() const
{
    // An empty or reversed range (Max not above Min) gives 0 instead of dividing by zero or by a
    // negative. With Min 0, Max 200 and Progress 50, the result is 0.25.
    if (FProgress <= FMin || FMax <= FMin)
        return 0.0;
    if (FProgress >= FMax)
        return 1.0;
    return double(FProgress - FMin) / double(FMax - FMin);
}

QString TIvoMeter::PercentText() const
{
    // The number is formatted with three significant digits and one decimal, so 0.25 shows as
    // "25.0%".
    return FloatToStrF(Fraction() * 100.0, ffNumber, 3, 1) + QLatin1Char('%');
}

void TIvoMeter::Paint()
{
    QPainter* painter = PaintDC()->Painter();
    const auto qcolor = [](TColor Color) {
        const TColor rgb = ScreenColorToRGB(Color);
        return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
    };
    const QRect whole(0, 0, Width(), Height());
    if (FBorderStyle == bsSingle) {
        painter->setPen(Qt::black);
        painter->setBrush(qcolor(FBackGroundColor));
        // With a one-pixel pen, Qt's drawRect covers one pixel more than the rectangle, so
        // shrinking it by one keeps the frame inside Width × Height.
        painter->drawRect(whole.adjusted(0, 0, -1, -1));
    } else {
        painter->fillRect(whole, qcolor(FBackGroundColor));
    }
    const double fraction = Fraction();
    if (FProgress > FMin && FStyle == msHorizontal) {
        // The bar runs from x = 1 to right − 1, inside the frame. With Width 100 and fraction 0.5,
        // right is 49, so the bar covers x 1 to 48. At fraction 1 it covers 1 to 98, stopping
        // before the frame at 99.
        const int right = int(std::lround(Width() * fraction)) - 1;
        painter->fillRect(QRect(QPoint(1, 1), QPoint(right - 1, Height() - 2)), qcolor(FMeterColor));
    }
    if (FShowText) {
        const QFont font = LogFontToQFont(Font()->LogFont());
        painter->setFont(font);
        painter->setPen(qcolor(Font()->Color()));
        painter->setBackgroundMode(Qt::TransparentMode);
        const QString text = PercentText();
        const QFontMetrics metrics(font);
        const int x = Width() / 2 - metrics.horizontalAdvance(text) / 2;
        // This is the bottom of a text line centred vertically. With Height 20 and a text height
        // of 14, it is 17; subtracting a descent of 3 puts the baseline at 14.
        const int top = (metrics.height() + Height()) / 2;
        painter->drawText(x, top - metrics.descent(), text);
    }
}

}  // namespace ivo
