#pragma once

// What the filters that keep text as text share: the texts of each played
// page with their places, alignment and fonts, gathered from the records the
// player routes to the filter. The spreadsheet and HTML filters are built on
// it.

#include "rtf/ivoxdev.h"

#include <QString>

#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

enum TIvoTextAnchor : uint8_t { taLeftEdge, taCentre, taRightEdge };

// The font a text was recorded in.
struct TIvoTextFont {
    QString Name;
    double Points = 10;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    TColor Color = clBlack;     // resolved to RGB

    bool operator==(const TIvoTextFont&) const = default;
};

// One text drawn on a page, in pixels at the resolution it was played at.
struct TIvoPlacedText {
    int X = 0;                  // the anchor: left edge, centre or right edge
    int Top = 0;                // the top of its line
    int Height = 0;             // the line's height
    TIvoTextAnchor Anchor = taLeftEdge;
    QString Text;
    TIvoTextFont Font;
};

using TIvoPageTexts = std::vector<TIvoPlacedText>;

// A filter that plays the pages through itself (never on a device) and
// gathers their texts. Descendants turn them into their format; they may
// override the other drawing operations as well.
class TIvoTextExportFilter : public TIvoGraphicExportFilter {
    IVO_CLASS(TIvoTextExportFilter, TIvoGraphicExportFilter)

public:
    explicit TIvoTextExportFilter(TComponent* AOwner);

    void SetLogFont(TFont* Font, const TIvoLogFont& LogFont) override;
    void SetTextAlign(uint16_t Flags) override;
    void Textout(int X, int Y, const QString& Text) override;
    void PTextout(int X, int Y, const char16_t* Text, int Count) override;
    void ExtTextout(int X, int Y, uint16_t Options, const TRect& Rect, const char16_t* Text, uint16_t Count) override;
    void TextRect(const TRect& Rect, int X, int Y, const QString& Text) override;
    void TextJustify(const TRect& Rect, int X, int Y, const QString& Text, bool EndParagraph,
                     const TRect& FullRect) override;

protected:
    // Plays Page of File and returns its texts in the order they were
    // drawn, in pixels at the file's resolution.
    TIvoPageTexts PageTexts(TIvoIvoFile& File, int Page);
    // Plays Page onto no device, routed through this filter: coordinates
    // stay at the file's resolution.
    void PlayThrough(TIvoIvoFile& File, int Page);
    // Called for every text drawn; gathers it.
    virtual void AddText(const TIvoPlacedText& Text);

    const TIvoTextFont& CurrentFont() const { return FFont; }
    int Resolution() const { return FResolution; }

private:
    TIvoPlacedText Place(int X, int Y, const QString& Text) const;

    TIvoTextFont FFont;
    uint16_t FAlign = 0;
    int FResolution = 96;
    TIvoPageTexts FTexts;
};

}  // namespace ivo
#pragma GCC visibility pop
