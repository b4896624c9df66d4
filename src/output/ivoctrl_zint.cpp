// Symbols encoded by libzint, drawn module by module as whole device pixels.
// Only the symbol matrix is taken from libzint, never its bitmap or vector
// output, so every device draws the same rectangles a PDF stores.

#include "output/ivoctrl.h"

#include "host/sysutils.h"
#include "output/ivotypes.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ivo {

namespace {

struct TSymbologyInfo {
    TIvoSymbology Symbology;
    int ZintSymbology;
    const char* Name;
    bool HasText;
    bool Linear;
    int MaxSize;    // the largest size option; 0: no sizes
};

constexpr TSymbologyInfo Symbologies[] = {
    {isCode128, BARCODE_CODE128, "Code 128", true, true, 0},
    {isEan13, BARCODE_EANX, "EAN-13", true, true, 0},
    {isUpcA, BARCODE_UPCA, "UPC-A", true, true, 0},
    {isQrCode, BARCODE_QRCODE, "QR code", false, false, 40},
    {isDataMatrix, BARCODE_DATAMATRIX, "Data Matrix", false, false, 30},
    {isPdf417, BARCODE_PDF417, "PDF417", false, false, 30},
};

const TSymbologyInfo* InfoOf(int Symbology)
{
    for (const TSymbologyInfo& info : Symbologies)
        if (info.Symbology == Symbology)
            return &info;
    return nullptr;
}

struct TZintDeleter {
    void operator()(zint_symbol* Symbol) const { ZBarcode_Delete(Symbol); }
};

bool AllDigits(const QString& Text)
{
    return !Text.isEmpty() && std::all_of(Text.begin(), Text.end(), [](QChar C) { return C >= u'0' && C <= u'9'; });
}

// libzint reads five digits as an EAN-5 add-on and a "+" as the start of
// one; the label's kinds mean the full codes only.
QString RetailProblem(int Symbology, const QString& Data)
{
    const int digits = Symbology == isEan13 ? 12 : 11;
    if (!AllDigits(Data) || (Data.size() != digits && Data.size() != digits + 1))
        return QStringLiteral("%1 takes %2 digits, or %3 with the check digit, not \"%4\"")
            .arg(IvoSymbologyName(Symbology))
            .arg(digits)
            .arg(digits + 1)
            .arg(Data);
    return {};
}

bool ModuleSet(const zint_symbol& Symbol, int Row, int Column)
{
    return (Symbol.encoded_data[Row][Column >> 3] >> (Column & 7)) & 1;
}

}  // namespace

bool IvoIsSymbology(int Symbology) { return InfoOf(Symbology) != nullptr; }

QString IvoSymbologyName(int Symbology)
{
    const TSymbologyInfo* info = InfoOf(Symbology);
    return info ? QString::fromLatin1(info->Name) : QString();
}

bool IvoSymbologyHasText(int Symbology)
{
    const TSymbologyInfo* info = InfoOf(Symbology);
    return info && info->HasText;
}

bool IvoSymbologyIsLinear(int Symbology)
{
    const TSymbologyInfo* info = InfoOf(Symbology);
    return info && info->Linear;
}

int TIvoSymbol::HeightInModules() const
{
    int height = 0;
    for (const int row : RowHeights)
        height += row;
    return height;
}

TIvoSymbol IvoEncodeSymbol(int Symbology, const QString& Data, int Size)
{
    TIvoSymbol result;
    const TSymbologyInfo* info = InfoOf(Symbology);
    if (!info) {
        result.Error = QStringLiteral("bar code kind %1 is not known").arg(Symbology);
        return result;
    }
    if (Data.isEmpty()) {
        result.Error = QStringLiteral("%1: there is no data to encode").arg(info->Name);
        return result;
    }
    if (Symbology == isEan13 || Symbology == isUpcA) {
        result.Error = RetailProblem(Symbology, Data);
        if (!result.Error.isEmpty())
            return result;
    }
    if (Size < 0 || Size > info->MaxSize) {
        result.Error = info->MaxSize ? QStringLiteral("%1: size %2 is outside 0 to %3").arg(info->Name).arg(Size).arg(info->MaxSize)
                                     : QStringLiteral("%1 has no sizes (size %2)").arg(info->Name).arg(Size);
        return result;
    }
    std::unique_ptr<zint_symbol, TZintDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        result.Error = QStringLiteral("out of memory");
        return result;
    }
    symbol->symbology = info->ZintSymbology;
    symbol->input_mode = UNICODE_MODE;
    symbol->option_2 = Size;    // QR version, Data Matrix size, PDF417 data columns
    const QByteArray utf8 = Data.toUtf8();
    const int status =
        ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
    if (status >= ZINT_ERROR) {
        // "Error 275: Invalid check digit '2', expecting '1'": the number
        // means nothing to a report's reader.
        QString why = QString::fromUtf8(symbol->errtxt);
        const int colon = why.indexOf(QLatin1String(": "));
        if (why.startsWith(QLatin1String("Error")) && colon > 0)
            why = why.mid(colon + 2);
        result.Error = QStringLiteral("%1 cannot encode \"%2\": %3").arg(info->Name, Data, why);
        return result;
    }
    result.Columns = symbol->width;
    result.Rows = symbol->rows;
    result.Text = QString::fromUtf8(reinterpret_cast<const char*>(symbol->text));
    result.Modules.resize(size_t(result.Rows) * size_t(result.Columns));
    for (int row = 0; row < result.Rows; ++row)
        for (int column = 0; column < result.Columns; ++column)
            result.Modules[size_t(row) * size_t(result.Columns) + size_t(column)] = ModuleSet(*symbol, row, column);
    if (info->Linear) {
        // One row: its bars take whatever length the label gives them.
        result.Rows = std::min(result.Rows, 1);
        result.Modules.resize(size_t(result.Columns) * size_t(result.Rows));
        result.RowHeights.assign(size_t(result.Rows), 0);
    } else {
        // Rows without a height of their own share the symbol's height
        // (PDF417 rows are three modules high).
        const int shared = result.Rows ? std::max(1, int(std::lround(symbol->height / result.Rows))) : 1;
        for (int row = 0; row < result.Rows; ++row) {
            const float height = symbol->row_height[row];
            result.RowHeights.push_back(height > 0 ? std::max(1, int(std::lround(height))) : shared);
        }
    }
    return result;
}

int IvoModulePixels(int ModuleWidth, bool Inches, int PixelsPerInch)
{
    return std::max(1, Inches ? MulDiv(ModuleWidth, PixelsPerInch, 1000) : ModuleWidth);
}

TSize IvoSymbolExtent(const TIvoSymbol& Symbol, int ModulePixels, int Height)
{
    const bool linear = !Symbol.RowHeights.empty() && Symbol.HeightInModules() == 0;
    return TSize{Symbol.Columns * ModulePixels, linear ? Height : Symbol.HeightInModules() * ModulePixels};
}

void IvoPrintSymbol(HDC DC, const TIvoBarcodeRequest& Request)
{
    if (!DC)
        return;
    const TIvoSymbol symbol = IvoEncodeSymbol(Request.Symbology, Request.Data, Request.Size);
    if (!symbol.Error.isEmpty() || symbol.Columns <= 0)
        return;
    const bool vertical = Request.Vertical;
    // Along a vertical code runs the device's vertical resolution.
    const int ppi = DC->GetDeviceCaps(vertical ? LOGPIXELSY : LOGPIXELSX);
    const int module = IvoModulePixels(Request.NarrowWidth, Request.Inches, ppi);
    const int barLength = vertical ? Request.Width : Request.Height;
    const TSize extent = IvoSymbolExtent(symbol, module, barLength);
    int top = 0;    // across the code, from its top edge (a vertical code's right edge)
    for (int row = 0; row < symbol.Rows; ++row) {
        const int rowHeight = symbol.RowHeights[size_t(row)] > 0 ? symbol.RowHeights[size_t(row)] * module : barLength;
        for (int column = 0; column < symbol.Columns;) {
            if (!symbol.Dark(row, column)) {
                ++column;
                continue;
            }
            int end = column;
            while (end < symbol.Columns && symbol.Dark(row, end))
                ++end;
            const int along = column * module, length = (end - column) * module;
            // A quarter turn clockwise: the top edge goes to the right.
            const TRect rect = vertical ? Rect(Request.Left + extent.cy - top - rowHeight, Request.Top + along,
                                               Request.Left + extent.cy - top, Request.Top + along + length)
                                        : Rect(Request.Left + along, Request.Top + top, Request.Left + along + length,
                                               Request.Top + top + rowHeight);
            DC->FillRect(rect, Request.Brush);
            column = end;
        }
        top += rowHeight;
    }
}

}  // namespace ivo
