#include "labels/ivortfp.h"

#include "host/sysutils.h"
#include "output/ivofile.h"

#include <QCoreApplication>

#include <algorithm>

namespace ivo {

namespace {

constexpr int kTwipsPerInch = 1440;
// A line taller than the room is measured again with the trial bottom
// lowered in steps of this many twips.
constexpr int32_t kTrialStep = 140;
// Drawing lets the range's last line run this far below the rectangle.
constexpr int32_t kDrawOverhang = 5000;

int UsableResolution(int PixelsPerInch)
{
    return PixelsPerInch > 0 ? PixelsPerInch : 96;
}

}  // namespace

TIvoRtfDraw::TIvoRtfDraw() : FFont(std::make_unique<TFont>()) {}

TIvoRtfDraw::~TIvoRtfDraw() = default;

void TIvoRtfDraw::Reset()
{
    FPosition = 0;
    FOutRect = TRect{};
    FHandle = nullptr;
    FPixelsPerInchX = 0;
    FPixelsPerInchY = 0;
    FRangeStart = -1;
    FRangeEnd = -1;
    ClearPrintCount();
}

TRichEditDocument& TIvoRtfDraw::RichEdit()
{
    if (FRichEdit)
        return *FRichEdit;
    if (!FOwnDocument)
        FOwnDocument = std::make_unique<TRichEditDocument>();
    return *FOwnDocument;
}

void TIvoRtfDraw::LoadFromStream(TStream& Stream)
{
    if (const auto* memory = dynamic_cast<const TMemoryStream*>(&Stream)) {
        LoadFromBytes(memory->Data());
        return;
    }
    Stream.SetPosition(0);
    LoadFromBytes(Stream.ReadAll());
}

void TIvoRtfDraw::LoadFromBytes(const QByteArray& Bytes)
{
    FRichEdit = nullptr;
    RichEdit().Load(Bytes);
    FBytes = Bytes;
    FTextLength = -1;
    ClearPrintCount();
}

void TIvoRtfDraw::UseDocument(TRichEditDocument& Document)
{
    FRichEdit = &Document;
    FBytes.clear();
    FTextLength = -1;
    ClearPrintCount();
}

int32_t TIvoRtfDraw::TextLength()
{
    if (FTextLength < 0)
        FTextLength = RichEdit().TextLength();
    return FTextLength;
}

void TIvoRtfDraw::SetPosition(int32_t Value)
{
    FPosition = std::max(0, Value);
    ClearPrintCount();
}

void TIvoRtfDraw::SetOutRect(const TRect& Value)
{
    FOutRect = Value;
    ClearPrintCount();
}

void TIvoRtfDraw::SetPixelsPerInchX(int Value)
{
    FPixelsPerInchX = Value;
    ClearPrintCount();
}

void TIvoRtfDraw::SetPixelsPerInchY(int Value)
{
    FPixelsPerInchY = Value;
    ClearPrintCount();
}

void TIvoRtfDraw::SetRangeStart(int32_t Value)
{
    FRangeStart = Value;
    ClearPrintCount();
}

void TIvoRtfDraw::SetRangeEnd(int32_t Value)
{
    FRangeEnd = Value;
    ClearPrintCount();
}

void TIvoRtfDraw::SetFont(const TFont& Value)
{
    FFont->Assign(&Value);
    ClearPrintCount();
}

void TIvoRtfDraw::SetSetDefaultFont(bool Value)
{
    FSetDefaultFont = Value;
    ClearPrintCount();
}

void TIvoRtfDraw::ClearPrintCount()
{
    FPrintCount = 0;
    FHeight = 0;
    FMeasured = false;
}

int32_t TIvoRtfDraw::PrintCount()
{
    if (!FMeasured)
        SetCountHeight();
    return FPrintCount;
}

int32_t TIvoRtfDraw::Height()
{
    if (!FMeasured)
        SetCountHeight();
    return FHeight;
}

// --- Geometry ---

TRect TIvoRtfDraw::ScaleRect(const TRect& Rect) const
{
    const int ppiX = UsableResolution(FPixelsPerInchX);
    const int ppiY = UsableResolution(FPixelsPerInchY);
    TRect twips;
    twips.Left = MulDiv(Rect.Left, kTwipsPerInch, ppiX);
    twips.Top = MulDiv(Rect.Top, kTwipsPerInch, ppiY);
    twips.Right = twips.Left + MulDiv(Rect.Right - Rect.Left + 1, kTwipsPerInch, ppiX) - 1;
    twips.Bottom = twips.Top + MulDiv(Rect.Bottom - Rect.Top + 1, kTwipsPerInch, ppiY) - 1;
    return twips;
}

TRect TIvoRtfDraw::PScaleRect(const TRect& Rect) const
{
    return ScaleRect(Rect);
}

void TIvoRtfDraw::ApplyDefaultFont()
{
    // A document drawn before may have had another default.
    if (FSetDefaultFont)
        RichEdit().SetDefaultFont(*FFont);
    else
        RichEdit().UseDocumentDefaultFont();
}

int32_t TIvoRtfDraw::FirstCharacter() const
{
    return std::max(FPosition, FRangeStart);
}

// --- Measuring and drawing ---

void TIvoRtfDraw::SetCountHeight()
{
    ClearPrintCount();
    FMeasured = true;
    if (FPosition >= TextLength())
        return;
    ApplyDefaultFont();
    const TRect rect = ScaleRect(FOutRect);
    const int32_t start = FirstCharacter();
    const TRichEditRange laidOut = RichEdit().FormatRange(start, FRangeEnd, rect);
    int32_t next = laidOut.NextChar;
    int32_t bottom = laidOut.Bottom;
    if (bottom > rect.Bottom) {
        // A line taller than the room: lay out again with the bottom
        // lowered step by step until it is inside the rectangle.
        int32_t trial = bottom;
        while (trial > rect.Bottom) {
            trial -= kTrialStep;
            TRect lowered = rect;
            lowered.Bottom = trial;
            next = RichEdit().FormatRange(start, FRangeEnd, lowered).NextChar;
        }
        bottom = trial;
    }
    const int32_t height = MulDiv(bottom - rect.Top + 1, UsableResolution(FPixelsPerInchY), kTwipsPerInch);
    FHeight = std::max(0, std::min(height, FOutRect.Bottom - FOutRect.Top - 1));
    FPrintCount = std::max(0, next - start);
}

void TIvoRtfDraw::Print()
{
    if (!FHandle || FPosition >= TextLength())
        return;
    const int saved = FHandle->SaveDC();
    ApplyDefaultFont();
    TRect rect = PScaleRect(FOutRect);
    rect.Bottom += kDrawOverhang;
    const TRichEditRange drawn = RichEdit().DrawRange(FHandle, UsableResolution(FPixelsPerInchX),
                                                      UsableResolution(FPixelsPerInchY), FirstCharacter(),
                                                      FRangeEnd, rect);
    FPosition = drawn.NextChar;
    ClearPrintCount();
    FHandle->RestoreDC(saved);
}

// --- The drawing service of canvases and page players ---

void IvoPrintRichText(HDC DC, const TIvoRichTextRequest& Request)
{
    TIvoRtfDraw drawer;
    if (Request.Font)
        drawer.SetFont(*Request.Font);
    drawer.SetSetDefaultFont(Request.SetDefFont);
    drawer.SetRangeStart(Request.StartPos);
    drawer.SetRangeEnd(Request.EndPos);
    drawer.SetPixelsPerInchX(Request.PixelsPerInchX);
    drawer.SetPixelsPerInchY(Request.PixelsPerInchY);
    drawer.SetOutRect(Request.Rect);
    drawer.SetHandle(DC);
    if (Request.Document)
        drawer.UseDocument(*Request.Document);
    else
        drawer.LoadFromBytes(Request.RichText);
    drawer.Print();
}

namespace {

// Installed when the application object is made rather than when the
// library loads: the hook is a global of another source file, and globals
// of different files are set up in no fixed order. A drawer the application
// installed before is kept.
void InstallRichTextDrawer()
{
    if (!IvoDrawRichText)
        IvoDrawRichText = IvoPrintRichText;
}

Q_COREAPP_STARTUP_FUNCTION(InstallRichTextDrawer)

}  // namespace

}  // namespace ivo
