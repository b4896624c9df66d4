#pragma once

// Bar code encoders: Code 39 (3 of 9) and Interleaved 2 of 5. An encoder
// turns a text into its run of bars and spaces and draws the bars as filled
// rectangles straight onto a device, so that every bar is a whole number of
// that device's pixels. The canvas draws through them on a printer, and the
// page player on whatever device it plays a page onto.
//
// No check character and no human-readable text are added; the quiet zone
// is whatever room the caller leaves around the bars.
//
// The symbologies of later kinds (Code 128, EAN-13, UPC-A, QR code, Data
// Matrix, PDF417) are encoded by libzint into a matrix of modules; the
// modules are drawn the same way, each a whole number of device pixels.

#include "host/devicecontext.h"
#include "output/ivofile.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

class TIvoCanvas;

// The 44 characters of Code 39 and their patterns: the bits of a pattern
// byte, from the most significant down, give the widths of the first eight
// of the character's nine elements (1 = wide, bar first); the ninth is wide
// exactly when those eight hold fewer than three wide ones.
constexpr int Bar3of9Count = 44;
extern const char16_t Bar3of9Char[Bar3of9Count];
extern const uint8_t Bar3of9Code[Bar3of9Count];

// The digits of Interleaved 2 of 5 and their patterns: the five most
// significant bits give the widths of the digit's five elements (1 = wide).
constexpr int Bar2of5Count = 10;
extern const char16_t Bar2of5Char[Bar2of5Count];
extern const uint8_t Bar2of5Code[Bar2of5Count];

// One element of a code: a bar or the space after it, narrow or wide.
// Elements alternate, starting with a bar.
using TIvoBarElements = std::vector<bool>;  // true = wide

class TIvoBarCode {
public:
    TIvoBarCode() = default;
    virtual ~TIvoBarCode() = default;
    TIvoBarCode(const TIvoBarCode&) = delete;
    TIvoBarCode& operator=(const TIvoBarCode&) = delete;

    // The code's length along its direction in device pixels of Handle (at
    // the screen's resolution without one).
    int32_t BarCodeLength(HDC Handle, const QString& Code) const;
    // The same at a resolution of PixelsPerInchX × PixelsPerInchY.
    int32_t BarCodeLengthAt(int PixelsPerInchX, int PixelsPerInchY, const QString& Code) const;
    // Draws Text with the canvas's brush on the canvas's device, from (X, Y).
    void Print(TIvoCanvas& IvoCanvas, int X, int Y, const QString& Text) const;
    // Draws every bar of Text as a rectangle filled with BrushHandle on the
    // device Handle, starting at (X, Y).
    void PrintDC(HDC Handle, const HGDIOBJ& BrushHandle, const QString& Text, int Y, int X) const;

    // The elements Text encodes to; none when nothing is to be drawn.
    virtual TIvoBarElements Elements(const QString& Text) const = 0;

    // Element widths in pixels, or in thousandths of an inch with
    // WidthInInches_1000.
    int32_t NarrowWidth() const { return FNarrowWidth; }
    void SetNarrowWidth(int32_t Value) { FNarrowWidth = Value; }
    int32_t WideWidth() const { return FWideWidth; }
    void SetWideWidth(int32_t Value) { FWideWidth = Value; }
    // Bars run across the page (a vertical code is read from top to bottom).
    bool Vertical() const { return FVertical; }
    void SetVertical(bool Value) { FVertical = Value; }
    // Bar length of a horizontal code, in device pixels.
    int32_t Height() const { return FHeight; }
    void SetHeight(int32_t Value) { FHeight = Value; }
    // Bar length of a vertical code, in device pixels.
    int32_t Width() const { return FWidth; }
    void SetWidth(int32_t Value) { FWidth = Value; }
    bool WidthInInches_1000() const { return FWidthInInches_1000; }
    void SetWidthInInches_1000(bool Value) { FWidthInInches_1000 = Value; }

    // Narrow and wide widths in device pixels at the resolution along the
    // code (vertical resolution for a vertical code). A width that would
    // round to nothing is one pixel: a bar must show to be read.
    int NarrowPixels(int PixelsPerInchX, int PixelsPerInchY) const;
    int WidePixels(int PixelsPerInchX, int PixelsPerInchY) const;

private:
    int DevicePixels(int32_t Width, int PixelsPerInchX, int PixelsPerInchY) const;

    int32_t FNarrowWidth = 1;
    int32_t FWideWidth = 3;
    bool FVertical = false;
    int32_t FHeight = 0;
    int32_t FWidth = 0;
    bool FWidthInInches_1000 = false;
};

// Code 39: the text in upper case between the start and stop character
// "*", one narrow space after every character; characters outside the 44
// are left out.
class TIvo3of9BarCode : public TIvoBarCode {
public:
    TIvoBarElements Elements(const QString& Text) const override;
};

// Interleaved 2 of 5: digits only (any other character draws nothing), an
// odd count gets a leading 0, pairs interleave the first digit's bars with
// the second digit's spaces between the start and stop patterns.
class TIvo2of5BarCode : public TIvoBarCode {
public:
    TIvoBarElements Elements(const QString& Text) const override;
};

// The encoder of a bar code record type (rtPrint3of9Barcode or
// rtPrint2of5Barcode); null for any other.
std::unique_ptr<TIvoBarCode> IvoMakeBarCode(int RecordType);

// Draws the bar code a request describes on DC with the request's brush;
// the drawer IvoDrawBarcode starts with. A rtPrintSymbol request is drawn
// by IvoPrintSymbol.
void IvoPrintBarcode(HDC DC, const TIvoBarcodeRequest& Request);

// --- Symbols encoded by libzint ---

// The symbologies of the print-symbol record. The numbers are stored in
// page files, and they are the label's bar code kinds of the same names.
enum TIvoSymbology : int16_t {
    isCode128 = 2,
    isEan13 = 3,
    isUpcA = 4,
    isQrCode = 5,
    isDataMatrix = 6,
    isPdf417 = 7,
};

// True for a number of the list above.
bool IvoIsSymbology(int Symbology);
// "Code 128", "EAN-13", ...; empty for any other number.
QString IvoSymbologyName(int Symbology);
// True for the symbologies whose standard defines a human-readable text
// under the bars (Code 128, EAN-13, UPC-A).
bool IvoSymbologyHasText(int Symbology);
// True for the symbologies drawn as one row of bars, whose bar length is
// the height the caller gives rather than a number of modules.
bool IvoSymbologyIsLinear(int Symbology);

// An encoded symbol: Rows × Columns modules, row by row, and each row's
// height in modules (linear codes: one row of height 0, which takes the
// bar length). Error names the problem when the data cannot be encoded;
// then the symbol has no modules.
struct TIvoSymbol {
    int Columns = 0;
    int Rows = 0;
    std::vector<uint8_t> Modules;       // 1 = dark
    std::vector<int> RowHeights;
    QString Text;                       // the human-readable text
    QString Error;

    bool Dark(int Row, int Column) const { return Modules[size_t(Row) * size_t(Columns) + size_t(Column)] != 0; }
    // Modules down the symbol (the rows' heights added up).
    int HeightInModules() const;
};

// Encodes Data (UTF-8 is taken as it is) in Symbology. Size chooses the
// symbol's size where the symbology has sizes: the QR code version (1 to
// 40), the Data Matrix size (1 to 30, libzint's numbering: 10 × 10 up), the
// PDF417 data columns (1 to 30); 0 lets the data choose. EAN-13 takes 12
// digits (13 with a check digit that must be right), UPC-A 11 (or 12).
TIvoSymbol IvoEncodeSymbol(int Symbology, const QString& Data, int Size);

// The module's width in device pixels: ModuleWidth pixels, or thousandths of
// an inch with Inches at PixelsPerInch; never less than one pixel.
int IvoModulePixels(int ModuleWidth, bool Inches, int PixelsPerInch);

// The symbol's extent along its bars' direction (width of a horizontal
// code) and across (its height, or Height for a linear one), in pixels of
// modules ModulePixels wide.
TSize IvoSymbolExtent(const TIvoSymbol& Symbol, int ModulePixels, int Height);

// Draws the symbol a rtPrintSymbol request describes: the modules as filled
// rectangles from (Left, Top), runs of dark modules in a row joined; a
// vertical symbol is turned a quarter clockwise (read from top to bottom).
// Data that cannot be encoded draws nothing.
void IvoPrintSymbol(HDC DC, const TIvoBarcodeRequest& Request);

}  // namespace ivo
#pragma GCC visibility pop
