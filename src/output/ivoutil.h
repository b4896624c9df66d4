#pragma once

// Drawing routines on a device context: graphics, shading, check marks,
// arcs and polygons, justified text, coordinate mapping and the device
// queries. Every routine leaves the device's selected objects as it found
// them. Rectangles passed to these routines include their Right and Bottom.

#include "host/devicecontext.h"
#include "host/images.h"
#include "host/types.h"

#include <QString>

#include <cstdint>

#pragma GCC visibility push(default)
namespace ivo {

enum TIvoShadePercent : uint8_t { spNone, spVeryDark, spDark, spMedDark, spMedium, spMedLight, spLight };
enum TIvoCheckStyle : uint8_t { acsCross, acsCheck };
enum TIvoDrawType : uint8_t { dtArc, dtChord, dtPie };
enum TIvoPolyType : uint8_t { ptPolygon, ptPolyLine };

// The 8 × 8 pattern of a shade, top row first, most significant bit
// leftmost; a set bit shows the background colour. A value outside
// spVeryDark..spLight gives the spMedium pattern.
const uint8_t (&IvoShadePattern(TIvoShadePercent Shade))[8];

// A graphic at (X, Y): bitmaps and other pictures at their pixel size,
// metafiles stretched to their size; the device state is kept.
void IvoDrawBitMap(HDC DC, int X, int Y, const TGraphic* Graphic);
// The graphic stretched into Rect (Right and Bottom excluded, as a canvas takes it).
void IvoStretchDrawBitMap(HDC DC, const TRect& Rect, const TGraphic* Graphic);
// Fills Rect with the shade's pattern in the text and background colours.
void IvoShadeRect(HDC DC, const TRect& Rect, TIvoShadePercent Shade);
// A cross or a check mark inside Rect with a solid pen of Thickness pixels.
void IvoDrawCheckBox(HDC DC, const TRect& Rect, TIvoCheckStyle CheckStyle, TColor Color, int Thickness);
void IvoDrawShapeType(HDC DC, TIvoDrawType DrawType, int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4,
                      int Y4);
void IvoPolyDrawType(HDC DC, TIvoPolyType PolyType, const TPoint* Points, int Count);

// One line of justified text: a line with inner spaces that does not end a
// paragraph is stretched from X to Rect.Right; any other line is drawn with
// normal spacing where the device's alignment puts it, kept inside FullRect.
// A centred alignment is turned into left alignment on the device.
void IvoTextJustify(HDC DC, const TRect& Rect, int X, int Y, const QString& Text, bool EndParagraph,
                    const TRect& FullRect);
// Draws Text from (X, Y) character by character, spreading Width less the
// text's width over its inner spaces (the first spaces met get them).
void IvoSetTextJustify(HDC DC, int X, int Y, const QString& Text, int Width);
// Number of spaces of Text that are neither leading nor trailing.
int IvoInnerSpaces(const QString& Text);

// Anisotropic mapping: window (WindowX, WindowY) onto the viewport scaled
// by the percentages; nothing more when that is 1:1 at 100 %.
void IvoScale(HDC DC, int WindowX, int WindowY, int ViewX, int ViewY, int PercentX, int PercentY);
// Viewport origin at (X, Y) given in pixels at FromPPIX × FromPPIY.
void IvoSetOrigin(HDC DC, int FromPPIX, int FromPPIY, int X, int Y);
// Rect (inclusive) from FromPPI pixels to device pixels at the percentages.
TRect IvoScaleRect(HDC DC, int FromPPIX, int FromPPIY, const TRect& Rect, int PercentX, int PercentY);

bool IvoIsScreen(HDC DC);
// Logical pixels per inch (X, Y).
TPoint IvoGetResolution(HDC DC);
// Sheet size in device pixels (X = width, Y = height).
TPoint IvoGetPhysicalSize(HDC DC);
TPoint IvoGetPhysicalOffset(HDC DC);
TPoint IvoGetPrintableSize(HDC DC);
// At the physical offset with the printable size (Right and Bottom excluded).
TRect IvoGetPrintableArea(HDC DC);
// The device's object description query.
bool IvoGetObject(const HGDIOBJ& Object, TLogFont& LogFont);
bool IvoGetObject(const HGDIOBJ& Object, TLogPen& LogPen);
bool IvoGetObject(const HGDIOBJ& Object, TLogBrush& LogBrush);

}  // namespace ivo
#pragma GCC visibility pop
