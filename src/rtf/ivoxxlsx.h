#pragma once

// The spreadsheet export filter: the texts of the recorded pages as the
// cells of an XLSX workbook (written by libxlsxwriter).
//
// A page file holds the texts the labels printed, not their values, so the
// values are read back from the texts: a text that is a number in the
// current format settings (decimal and thousand separators, the currency
// string, a percent sign, a minus or parentheses for negative amounts)
// becomes that number, with a number format that prints it as the report
// did; a text that is a date (ISO yyyy-mm-dd or the short date format of the
// format settings) becomes a date. A number with a leading zero ("007") and
// everything else stays text.
//
// The cells lie on a grid made from where the texts are: the texts' anchors
// (left edge, centre or right edge, as they were aligned) that line up
// across the rows of the sheet make its columns, texts whose tops lie
// within a small distance make a row. Each cell keeps the text's font
// (name, size, bold, italic, underline, colour).

#include "rtf/ivoxtext.h"

#include <QString>

#include <map>

#pragma GCC visibility push(default)
namespace ivo {

class TStagedFile;

// A text read back as a cell value.
struct TIvoCellValue {
    enum TKind : uint8_t { ckText, ckNumber, ckDate } Kind = ckText;
    double Number = 0;          // numbers; dates as days since 30 December 1899
    QString NumberFormat;       // the spreadsheet's number format ("#,##0.00")
};

// The value a displayed text stands for, in the current format settings.
TIvoCellValue IvoCellValue(const QString& Text);

class TIvoXlsxExportFilter : public TIvoTextExportFilter {
    IVO_CLASS(TIvoXlsxExportFilter, TIvoTextExportFilter)

public:
    explicit TIvoXlsxExportFilter(TComponent* AOwner);

    void ExportToFile(TIvoIvoFile& File, const QString& FileName) override;
    void ExportToStream(TIvoIvoFile& File, TStream& Target, int CurrentPage) override;
    // A rich-text label's characters on the page, as one text at the top
    // left of its rectangle, paragraphs on lines of their own.
    void RtfDraw(const TRect& Rect, TStream& Stream, int32_t StartPos, int32_t EndPos, bool SetDefFont) override;

    // One sheet per page ("Page 1", ...) instead of one for the report.
    bool SheetPerPage() const { return FSheetPerPage; }
    void SetSheetPerPage(bool Value) { FSheetPerPage = Value; }
    // Rows that repeat at the top of every page with the same texts (the
    // page header) are written for the first page of a sheet only, and rows
    // that repeat at the bottom with the same texts but for their digits
    // (the page footer, "Page 2 of 5") for its last page only.
    bool HeadersOnce() const { return FHeadersOnce; }
    void SetHeadersOnce(bool Value) { FHeadersOnce = Value; }

private:
    // Writes the workbook of pages First..Last into Output.
    void WriteWorkbook(TIvoIvoFile& File, int First, int Last, TStagedFile& Output);

    bool FSheetPerPage = false;
    bool FHeadersOnce = false;
};

}  // namespace ivo
#pragma GCC visibility pop
