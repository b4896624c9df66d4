/*
 * Gathers the texts of a played page as placed texts. PageTexts clears the list and PlayThrough
 * resets font, alignment and resolution before playing the page with no device, so the player
 * routes every record here. SetLogFont and SetTextAlign change the state the texts after them are
 * placed with; each text-drawing entry ends in Textout, which places the text and hands it to
 * AddText.
 */
#include "rtf/ivoxtext.h"

#include "host/devicecontext.h"

#include <cmath>

namespace ivo {

TIvoTextExportFilter::TIvoTextExportFilter(TComponent* AOwner) : TIvoGraphicExportFilter(AOwner)
{
    // False, so the player calls the drawing operations per record instead of drawing on a device.
    FIsGraphicExport = false;
}

void TIvoTextExportFilter::SetLogFont(TFont*, const TIvoLogFont& LogFont)
{
    FFont.Name = LogFont.Name;
    // A size of zero or below is taken as 10 points.
    FFont.Points = LogFont.Size > 0 ? LogFont.Size : 10;
    // Weights from 600 up count as bold.
    FFont.Bold = LogFont.Weight >= 600;
    FFont.Italic = LogFont.Italic != 0;
    FFont.Underline = LogFont.Underline != 0;
    FFont.StrikeOut = LogFont.StrikeOut != 0;
    FFont.Color = ColorToRGB(LogFont.Color);
}

void TIvoTextExportFilter::SetTextAlign(uint16_t Flags) { FAlign = Flags; }

// The line's top from the reference point the alignment flags name; the
// ascent is taken as four fifths of the line, as for the fonts reports use.
TIvoPlacedText TIvoTextExportFilter::Place(int X, int Y, const QString& Text) const
{
    TIvoPlacedText placed;
    placed.X = X;
    placed.Text = Text;
    placed.Font = FFont;
    // The line is 1.15 times the font size in pixels, at least 1: 10 points at 96 pixels per inch
    // is 13.33 × 1.15, rounded to 15.
    placed.Height = std::max(1, int(std::lround(FFont.Points * FResolution / 72.0 * 1.15)));
    // TA_CENTER includes TA_RIGHT's bit, so the whole centre value is tested first; without
    // either, the text stays left-anchored.
    if ((FAlign & TA_CENTER) == TA_CENTER)
        placed.Anchor = taCentre;
    else if (FAlign & TA_RIGHT)
        placed.Anchor = taRightEdge;
    // Y names the baseline, the bottom or the top: with a 15-pixel line and Y 100, the top is 88
    // for baseline, 85 for bottom, 100 otherwise.
    if ((FAlign & TA_BASELINE) == TA_BASELINE)
        placed.Top = Y - placed.Height * 4 / 5;
    else if (FAlign & TA_BOTTOM)
        placed.Top = Y - placed.Height;
    else
        placed.Top = Y;
    return placed;
}

void TIvoTextExportFilter::Textout(int X, int Y, const QString& Text)
{
    if (!Text.isEmpty())
        AddText(Place(X, Y, Text));
}

void TIvoTextExportFilter::PTextout(int X, int Y, const char16_t* Text, int Count)
{
    // A null text or a count of zero adds nothing.
    if (Text && Count > 0)
        Textout(X, Y, QString::fromUtf16(Text, Count));
}

void TIvoTextExportFilter::ExtTextout(int X, int Y, uint16_t, const TRect&, const char16_t* Text, uint16_t Count)
{
    if (Text && Count > 0)
        Textout(X, Y, QString::fromUtf16(Text, Count));
}

// Only the reference point places the text; the rectangle is not used.
void TIvoTextExportFilter::TextRect(const TRect&, int X, int Y, const QString& Text) { Textout(X, Y, Text); }

void TIvoTextExportFilter::TextJustify(const TRect&, int X, int Y, const QString& Text, bool, const TRect&)
{
    Textout(X, Y, Text);
}

void TIvoTextExportFilter::AddText(const TIvoPlacedText& Text) { FTexts.push_back(Text); }

void TIvoTextExportFilter::PlayThrough(TIvoIvoFile& File, int Page)
{
    // A file without a resolution is taken as 96 pixels per inch.
    FResolution = File.PixelsPerInchY() > 0 ? File.PixelsPerInchY() : 96;
    // Font and alignment left by an earlier page would otherwise apply to this page's first texts.
    FFont = TIvoTextFont();
    FAlign = 0;
    PlayPage(File, nullptr, Page);
}

TIvoPageTexts TIvoTextExportFilter::PageTexts(TIvoIvoFile& File, int Page)
{
    FTexts.clear();
    PlayThrough(File, Page);
    TIvoPageTexts texts;
    // Hands the gathered texts over and leaves FTexts empty.
    texts.swap(FTexts);
    return texts;
}

}  // namespace ivo
