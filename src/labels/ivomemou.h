#pragma once

// The memo layout engine: breaks a text into lines for a width, a font and a
// resolution, measures the line height, expands tabs to a half-inch grid,
// aligns or justifies each line and prints any range of lines on an output
// canvas. Wrapping text labels hand their text to it as a stream.
//
// All lengths are pixels at PixelsPerInch. Widths are measured with the
// same font metrics the drawing device uses, with the font's point size
// taken at PixelsPerInch — the height the output canvas gives the font when
// it records at that resolution — so what is measured is what prints.
//
// Layout and printing use one shared measuring surface: run them on one
// thread (the thread that generates reports).

#include "host/graphics.h"
#include "host/streams.h"
#include "host/types.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

class TIvoCanvas;
struct TTextMetric;

// Width of Text (no tab expansion) and the metrics of Font, measured as the
// memo measures: with the font's point size at PixelsPerInch.
int IvoMeasureTextWidth(const TFont& Font, int32_t PixelsPerInch, const QString& Text);
TTextMetric IvoMeasureFontMetrics(const TFont& Font, int32_t PixelsPerInch);

enum TIvoMemoAlignment : uint8_t { maLeft, maCenter, maRight, maJustify };

// One part of a line between tab characters.
class TIvoTabStringPos {
public:
    int32_t Pos = 0;    // x offset of the part from the line's left edge
    QString Text;       // without tabs
    int32_t Width = 0;  // width of Text
};

class TIvoMemo {
public:
    TIvoMemo();
    ~TIvoMemo();
    TIvoMemo(const TIvoMemo&) = delete;
    TIvoMemo& operator=(const TIvoMemo&) = delete;

    // --- Settings ---
    // Resolution of every length; the screen's at first.
    int32_t PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int32_t Value) { FPixelsPerInch = Value; }
    const TFont& Font() const { return *FFont; }
    // Copies Value.
    void SetFont(const TFont& Value);
    // Room for a line; one inch at first.
    int32_t Width() const { return FWidth; }
    void SetWidth(int32_t Value) { FWidth = Value; }
    // Line spacing in percent of the font's cell height.
    int32_t WrapHeightPercent() const { return FWrapHeightPercent; }
    void SetWrapHeightPercent(int32_t Value) { FWrapHeightPercent = Value; }
    // False: only the first laid-out line is used.
    bool WrapText() const { return FWrapText; }
    void SetWrapText(bool Value) { FWrapText = Value; }
    // Justify also the last line of the text.
    bool JustifyLastLine() const { return FJustifyLastLine; }
    void SetJustifyLastLine(bool Value) { FJustifyLastLine = Value; }
    TIvoMemoAlignment MemoAlignment() const { return FMemoAlignment; }
    void SetMemoAlignment(TIvoMemoAlignment Value) { FMemoAlignment = Value; }
    // Print lines with plain text output, never justified.
    bool TextDriverCompatibility() const { return FTextDriverCompatibility; }
    void SetTextDriverCompatibility(bool Value) { FTextDriverCompatibility = Value; }
    // Drop every empty laid-out line (a line of blanks is not empty).
    bool SuppressBlankLines() const { return FSuppressBlankLines; }
    void SetSuppressBlankLines(bool Value) { FSuppressBlankLines = Value; }
    // Drop the empty lines at the start and at the end.
    bool SuppressWhiteSpace() const { return FSuppressWhiteSpace; }
    void SetSuppressWhiteSpace(bool Value) { FSuppressWhiteSpace = Value; }
    // First and last line Print draws: −1 for the first from line 0; −1 or
    // beyond the end for the last to the last line.
    int32_t RangeBegin() const { return FRangeBegin; }
    void SetRangeBegin(int32_t Value) { FRangeBegin = Value; }
    int32_t RangeEnd() const { return FRangeEnd; }
    void SetRangeEnd(int32_t Value) { FRangeEnd = Value; }

    // The source text. A byte-order mark selects its encoding (the labels
    // write UTF-16 little-endian behind FF FE); without one the bytes are
    // UTF-8 when they are valid UTF-8, otherwise the Windows ANSI code
    // page, as memo fields of older data arrive. Hard line breaks are
    // CR LF, CR or LF.
    TMemoryStream& MemoStream() { return *FMemoStream; }
    // Replaces the text by a copy of the whole of Value, from its beginning.
    void SetMemoStream(TStream& Value);

    // --- Layout results ---
    const QStringList& MemoStrings() const { return FMemoStrings; }
    // Lines to print: the laid-out lines, or at most one without WrapText.
    int32_t MemoLines() const { return FMemoLines; }
    // Distance between line tops.
    int32_t LineHeight() const { return FLineHeight; }
    // Under maJustify: for each paragraph, the index of its last line.
    const std::vector<int32_t>& CarriageReturnList() const { return FCarriageReturnList; }
    // The tab parts of the line last parsed, and its width with tabs expanded.
    const std::vector<TIvoTabStringPos>& Parts() const { return FParts; }
    int32_t TextLen() const { return FTextLen; }
    // Height of the lines Print draws with the current range.
    int32_t PrintHeight() const { return GetPrintHeight(); }
    int32_t GetPrintHeight() const;

    // --- Operations ---
    // Lays the text out again from the stream and the settings.
    void UpdateMemo();
    // Rebuilds the paragraph-end list from the laid-out lines (only under maJustify).
    void FindCarriageReturns();
    void ClearParts();
    // Splits S at its tab characters into Parts, each part starting at the
    // next half-inch stop strictly beyond the end of the one before.
    void ParseString(const QString& S);
    // Draws one line in Rect (the line's box, FWidth wide); Spot is its index.
    void PrintLine(TIvoCanvas& IvoCanvas, const QString& Text, int Spot, const TRect& Rect);
    // Lays out, then draws the lines of the range one below the other from (X, Y).
    void Print(TIvoCanvas& IvoCanvas, int X, int Y);

private:
    QString SourceText() const;
    void BreakParagraph(const QString& Paragraph, int32_t ParagraphIndex);
    void DeleteLine(int Index);
    bool JustifyLine(int Spot) const;
    // How far the line last parsed moves right to be centred or right-aligned.
    int LineShift() const;
    // First and last line of the range; Last < First when there is nothing.
    void RangeBounds(int& First, int& Last) const;

    int32_t FPixelsPerInch;
    std::unique_ptr<TFont> FFont;
    int32_t FWidth;
    int32_t FWrapHeightPercent = 100;
    bool FWrapText = true;
    bool FJustifyLastLine = false;
    std::vector<int32_t> FCarriageReturnList;
    QStringList FMemoStrings;
    int32_t FMemoLines = 0;
    std::unique_ptr<TMemoryStream> FMemoStream;
    TIvoMemoAlignment FMemoAlignment = maLeft;
    int32_t FLineHeight = 10;
    std::vector<TIvoTabStringPos> FParts;
    int32_t FRangeBegin = -1;
    int32_t FRangeEnd = -1;
    int32_t FTextLen = 0;
    bool FTextDriverCompatibility = false;
    bool FSuppressBlankLines = false;
    bool FSuppressWhiteSpace = false;
    // The paragraph of each laid-out line, kept beside FMemoStrings.
    std::vector<int32_t> FLineParagraph;
};

}  // namespace ivo
#pragma GCC visibility pop
