#include "output/ivoctrl.h"

#include "host/application.h"
#include "host/sysutils.h"
#include "output/ivoout.h"
#include "output/ivotypes.h"

#include <algorithm>
#include <limits>

namespace ivo {

const char16_t Bar3of9Char[Bar3of9Count] = {
    u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u'0', u'A', u'B', u'C', u'D', u'E',
    u'F', u'G', u'H', u'I', u'J', u'K', u'L', u'M', u'N', u'O', u'P', u'Q', u'R', u'S', u'T',
    u'U', u'V', u'W', u'X', u'Y', u'Z', u'-', u'.', u' ', u'*', u'$', u'/', u'+', u'%'};

// The first eight elements of each character's standard pattern (bar,
// space, bar, ...); the ninth follows from them (see the header).
const uint8_t Bar3of9Code[Bar3of9Count] = {
    0b10010000,  // 1  WnnWnnnnW
    0b00110000,  // 2  nnWWnnnnW
    0b10110000,  // 3  WnWWnnnnn
    0b00011000,  // 4  nnnWWnnnW
    0b10011000,  // 5  WnnWWnnnn
    0b00111000,  // 6  nnWWWnnnn
    0b00010010,  // 7  nnnWnnWnW
    0b10010010,  // 8  WnnWnnWnn
    0b00110010,  // 9  nnWWnnWnn
    0b00011010,  // 0  nnnWWnWnn
    0b10000100,  // A  WnnnnWnnW
    0b00100100,  // B  nnWnnWnnW
    0b10100100,  // C  WnWnnWnnn
    0b00001100,  // D  nnnnWWnnW
    0b10001100,  // E  WnnnWWnnn
    0b00101100,  // F  nnWnWWnnn
    0b00000110,  // G  nnnnnWWnW
    0b10000110,  // H  WnnnnWWnn
    0b00100110,  // I  nnWnnWWnn
    0b00001110,  // J  nnnnWWWnn
    0b10000001,  // K  WnnnnnnWW
    0b00100001,  // L  nnWnnnnWW
    0b10100001,  // M  WnWnnnnWn
    0b00001001,  // N  nnnnWnnWW
    0b10001001,  // O  WnnnWnnWn
    0b00101001,  // P  nnWnWnnWn
    0b00000011,  // Q  nnnnnnWWW
    0b10000011,  // R  WnnnnnWWn
    0b00100011,  // S  nnWnnnWWn
    0b00001011,  // T  nnnnWnWWn
    0b11000000,  // U  WWnnnnnnW
    0b01100000,  // V  nWWnnnnnW
    0b11100000,  // W  WWWnnnnnn
    0b01001000,  // X  nWnnWnnnW
    0b11001000,  // Y  WWnnWnnnn
    0b01101000,  // Z  nWWnWnnnn
    0b01000010,  // -  nWnnnnWnW
    0b11000010,  // .  WWnnnnWnn
    0b01100010,  // space  nWWnnnWnn
    0b01001010,  // *  nWnnWnWnn
    0b01010100,  // $  nWnWnWnnn
    0b01010001,  // /  nWnWnnnWn
    0b01000101,  // +  nWnnnWnWn
    0b00010101,  // %  nnnWnWnWn
};

const char16_t Bar2of5Char[Bar2of5Count] = {u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9'};

const uint8_t Bar2of5Code[Bar2of5Count] = {
    0b00110000,  // 0  nnWWn
    0b10001000,  // 1  WnnnW
    0b01001000,  // 2  nWnnW
    0b11000000,  // 3  WWnnn
    0b00101000,  // 4  nnWnW
    0b10100000,  // 5  WnWnn
    0b01100000,  // 6  nWWnn
    0b00011000,  // 7  nnnWW
    0b10010000,  // 8  WnnWn
    0b01010000,  // 9  nWnWn
};

namespace {

int IndexIn(const char16_t* Table, int Count, QChar C)
{
    const char16_t* end = Table + Count;
    const char16_t* found = std::find(Table, end, char16_t(C.unicode()));
    return found == end ? -1 : int(found - Table);
}

// Device coordinates are 16-bit values; nothing is drawn this far out.
constexpr int64_t kFarBeyondAnyPage = 1 << 20;

bool Wide(uint8_t Pattern, int Element)
{
    return (Pattern >> (7 - Element)) & 1;
}

int WideCount(uint8_t Pattern)
{
    int count = 0;
    for (int element = 0; element < 8; ++element)
        count += Wide(Pattern, element);
    return count;
}

}  // namespace

// --- TIvoBarCode ---

int TIvoBarCode::DevicePixels(int32_t Width, int PixelsPerInchX, int PixelsPerInchY) const
{
    const int pixels = FWidthInInches_1000 ? MulDiv(Width, FVertical ? PixelsPerInchY : PixelsPerInchX, 1000) : Width;
    return std::max(1, pixels);
}

int TIvoBarCode::NarrowPixels(int PixelsPerInchX, int PixelsPerInchY) const
{
    return DevicePixels(FNarrowWidth, PixelsPerInchX, PixelsPerInchY);
}

int TIvoBarCode::WidePixels(int PixelsPerInchX, int PixelsPerInchY) const
{
    return DevicePixels(FWideWidth, PixelsPerInchX, PixelsPerInchY);
}

int32_t TIvoBarCode::BarCodeLength(HDC Handle, const QString& Code) const
{
    const int screen = TApplication::ScreenPixelsPerInch();
    const int x = Handle ? Handle->GetDeviceCaps(LOGPIXELSX) : screen;
    const int y = Handle ? Handle->GetDeviceCaps(LOGPIXELSY) : screen;
    return BarCodeLengthAt(x, y, Code);
}

// The length of the elements actually drawn: characters left out take no
// room, so a code is centred and right-aligned by what shows.
int32_t TIvoBarCode::BarCodeLengthAt(int PixelsPerInchX, int PixelsPerInchY, const QString& Code) const
{
    const int narrow = NarrowPixels(PixelsPerInchX, PixelsPerInchY);
    const int wide = WidePixels(PixelsPerInchX, PixelsPerInchY);
    int64_t length = 0;
    for (const bool isWide : Elements(Code))
        length += isWide ? wide : narrow;
    return int32_t(std::min<int64_t>(length, std::numeric_limits<int32_t>::max()));
}

void TIvoBarCode::Print(TIvoCanvas& IvoCanvas, int X, int Y, const QString& Text) const
{
    PrintDC(IvoCanvas.Handle(), IvoCanvas.SelectBrush(), Text, Y, X);
}

void TIvoBarCode::PrintDC(HDC Handle, const HGDIOBJ& BrushHandle, const QString& Text, int Y, int X) const
{
    if (!Handle)
        return;
    const int ppiX = Handle->GetDeviceCaps(LOGPIXELSX);
    const int ppiY = Handle->GetDeviceCaps(LOGPIXELSY);
    const int narrow = NarrowPixels(ppiX, ppiY);
    const int wide = WidePixels(ppiX, ppiY);
    const TIvoBarElements elements = Elements(Text);
    // Positions are summed wide: widths and texts from a damaged page file
    // may add up beyond any page, and bars past it are not drawn.
    int64_t position = FVertical ? Y : X;
    for (size_t i = 0; i < elements.size() && position <= kFarBeyondAnyPage; ++i) {
        const int width = elements[i] ? wide : narrow;
        const bool bar = i % 2 == 0;
        if (bar) {
            const int at = int(position);
            const TRect rect = FVertical ? Rect(X, at, X + FWidth, at + width) : Rect(at, Y, at + width, Y + FHeight);
            Handle->FillRect(rect, BrushHandle);
        }
        position += width;
    }
}

// --- Code 39 ---

TIvoBarElements TIvo3of9BarCode::Elements(const QString& Text) const
{
    TIvoBarElements elements;
    if (Text.isEmpty())
        return elements;
    const QString code = QLatin1Char('*') + Text.toUpper() + QLatin1Char('*');
    for (const QChar c : code) {
        const int index = IndexIn(Bar3of9Char, Bar3of9Count, c);
        if (index < 0)
            continue;
        const uint8_t pattern = Bar3of9Code[index];
        for (int element = 0; element < 8; ++element)
            elements.push_back(Wide(pattern, element));
        elements.push_back(WideCount(pattern) < 3);
        elements.push_back(false);  // the gap between characters
    }
    return elements;
}

// --- Interleaved 2 of 5 ---

TIvoBarElements TIvo2of5BarCode::Elements(const QString& Text) const
{
    TIvoBarElements elements;
    if (Text.isEmpty())
        return elements;
    std::vector<int> digits;
    for (const QChar c : Text) {
        const int index = IndexIn(Bar2of5Char, Bar2of5Count, c);
        if (index < 0)
            return {};
        digits.push_back(index);
    }
    if (digits.size() % 2 != 0)
        digits.insert(digits.begin(), 0);
    elements = {false, false, false, false};  // start: bar, space, bar, space
    for (size_t pair = 0; pair < digits.size(); pair += 2) {
        const uint8_t bars = Bar2of5Code[digits[pair]];
        const uint8_t spaces = Bar2of5Code[digits[pair + 1]];
        for (int element = 0; element < 5; ++element) {
            elements.push_back(Wide(bars, element));
            elements.push_back(Wide(spaces, element));
        }
    }
    elements.insert(elements.end(), {true, false, false});  // stop: wide bar, space, bar
    return elements;
}

std::unique_ptr<TIvoBarCode> IvoMakeBarCode(int RecordType)
{
    switch (RecordType) {
    case rtPrint3of9Barcode:
        return std::make_unique<TIvo3of9BarCode>();
    case rtPrint2of5Barcode:
        return std::make_unique<TIvo2of5BarCode>();
    default:
        return nullptr;
    }
}

void IvoPrintBarcode(HDC DC, const TIvoBarcodeRequest& Request)
{
    if (Request.RecordType == rtPrintSymbol) {
        IvoPrintSymbol(DC, Request);
        return;
    }
    std::unique_ptr<TIvoBarCode> code = IvoMakeBarCode(Request.RecordType);
    if (!code)
        return;
    code->SetNarrowWidth(Request.NarrowWidth);
    code->SetWideWidth(Request.WideWidth);
    code->SetVertical(Request.Vertical);
    code->SetWidthInInches_1000(Request.Inches);
    code->SetWidth(Request.Width);
    code->SetHeight(Request.Height);
    code->PrintDC(DC, Request.Brush, Request.Data, Request.Top, Request.Left);
}

}  // namespace ivo
