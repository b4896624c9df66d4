#include "output/ivolib.h"

#include "host/classes.h"
#include "host/sysutils.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unistd.h>

namespace ivo {

// --- TIvoList ---

int TIvoList::Add(void* Item)
{
    if (int64_t(FLists.size()) * ChunkSize < int64_t(FCount) + 1) {
        FLists.push_back(std::make_unique<std::vector<void*>>());
        FLists.back()->reserve(ChunkSize);
    }
    FLists.back()->push_back(Item);
    return FCount++;
}

void* TIvoList::Items(int Spot) const
{
    if (Spot < 0 || Spot >= FCount)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Spot));
    return (*FLists[size_t(Spot / ChunkSize)])[size_t(Spot % ChunkSize)];
}

void TIvoList::Clear()
{
    FLists.clear();
    FCount = 0;
}

// --- Text and byte helpers ---

char16_t* IvoStrToPChar(QString& S)
{
    // QString keeps a terminating zero after its data once detached.
    S.detach();
    return reinterpret_cast<char16_t*>(S.data());
}

bool IvoIsPCharEqual(const void* A, const void* B, int Len)
{
    return Len <= 0 || std::memcmp(A, B, size_t(Len)) == 0;
}

bool IvoEmpty(const QString& Text)
{
    for (QChar c : Text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

QString IvoRightTrim(const QString& Text)
{
    qsizetype n = Text.size();
    while (n > 0 && Text.at(n - 1) == QLatin1Char(' '))
        --n;
    return Text.left(n);
}

QString IvoIntToStr(int32_t Value)
{
    static const char Digits[] = "0123456789";
    // Work on the magnitude in 64 bits, so the smallest 32-bit value is fine too.
    int64_t magnitude = Value < 0 ? -int64_t(Value) : int64_t(Value);
    char buffer[16];
    int at = int(sizeof(buffer));
    do {
        buffer[--at] = Digits[magnitude % 10];
        magnitude /= 10;
    } while (magnitude > 0);
    if (Value < 0)
        buffer[--at] = '-';
    return QString::fromLatin1(buffer + at, int(sizeof(buffer)) - at);
}

QString IvoGetTempFile(const QString& Prefix)
{
    const QString pattern = QDir(QDir::tempPath()).filePath(Prefix + QStringLiteral("XXXXXX"));
    QByteArray path = QFile::encodeName(pattern);
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        throw EFCreateError(QStringLiteral("Cannot create a temporary file \"%1\"").arg(pattern));
    ::close(fd);
    return QFile::decodeName(path);
}

bool IvoIsAncestor(const TComponent* Component)
{
    return Component && Component->ComponentState().Contains(csAncestor);
}

// --- Measurements ---

double IvoInchToMM(double X) { return X * 25.4; }
double IvoMMtoInch(double X) { return X / 25.4; }

namespace {

// A sheet size of the printer driver interface, in the unit it is
// documented in.
struct TPaperSheet {
    int16_t Code;
    double Width;
    double Length;
    bool Inches;
};

constexpr TPaperSheet PaperSheets[] = {
    {1, 8.5, 11, true},        // letter
    {2, 8.5, 11, true},        // letter small
    {3, 11, 17, true},         // tabloid
    {4, 17, 11, true},         // ledger
    {5, 8.5, 14, true},        // legal
    {6, 5.5, 8.5, true},       // statement
    {7, 7.25, 10.5, true},     // executive
    {8, 297, 420, false},      // A3
    {9, 210, 297, false},      // A4
    {10, 210, 297, false},     // A4 small
    {11, 148, 210, false},     // A5
    {12, 250, 354, false},     // B4 (JIS)
    {13, 182, 257, false},     // B5 (JIS)
    {14, 8.5, 13, true},       // folio
    {15, 215, 275, false},     // quarto
    {16, 10, 14, true},        // 10 × 14
    {17, 11, 17, true},        // 11 × 17
    {18, 8.5, 11, true},       // note
    {19, 3.875, 8.875, true},  // envelope #9
    {20, 4.125, 9.5, true},    // envelope #10
    {21, 4.5, 10.375, true},   // envelope #11
    {22, 4.75, 11, true},      // envelope #12
    {23, 5, 11.5, true},       // envelope #14
    {24, 17, 22, true},        // C sheet
    {25, 22, 34, true},        // D sheet
    {26, 34, 44, true},        // E sheet
    {27, 110, 220, false},     // envelope DL
    {28, 162, 229, false},     // envelope C5
    {29, 324, 458, false},     // envelope C3
    {30, 229, 324, false},     // envelope C4
    {31, 114, 162, false},     // envelope C6
    {32, 114, 229, false},     // envelope C65
    {33, 250, 353, false},     // envelope B4
    {34, 176, 250, false},     // envelope B5
    {35, 176, 125, false},     // envelope B6
    {36, 110, 230, false},     // envelope Italy
    {37, 3.875, 7.5, true},    // envelope Monarch
    {38, 3.625, 6.5, true},    // 6 3/4 envelope
    {39, 14.875, 11, true},    // US standard fanfold
    {40, 8.5, 12, true},       // German standard fanfold
    {41, 8.5, 13, true},       // German legal fanfold
    {42, 250, 353, false},     // B4 (ISO)
    {43, 100, 148, false},     // Japanese postcard
    {44, 9, 11, true},         // 9 × 11
    {45, 10, 11, true},        // 10 × 11
    {46, 15, 11, true},        // 15 × 11
    {47, 220, 220, false},     // envelope invite
    {50, 9.5, 12, true},       // letter extra
    {51, 9.5, 15, true},       // legal extra
    {52, 11.69, 18, true},     // tabloid extra
    {53, 9.27, 12.69, true},   // A4 extra
    {54, 8.5, 11, true},       // letter transverse
    {55, 210, 297, false},     // A4 transverse
    {56, 9.5, 12, true},       // letter extra transverse
    {57, 227, 356, false},     // super A
    {58, 305, 487, false},     // super B
    {59, 8.5, 12.69, true},    // letter plus
    {60, 210, 330, false},     // A4 plus
    {61, 148, 210, false},     // A5 transverse
    {62, 182, 257, false},     // B5 (JIS) transverse
    {63, 322, 445, false},     // A3 extra
    {64, 174, 235, false},     // A5 extra
    {65, 201, 276, false},     // B5 (ISO) extra
    {66, 420, 594, false},     // A2
    {67, 297, 420, false},     // A3 transverse
    {68, 322, 445, false},     // A3 extra transverse
    {69, 200, 148, false},     // Japanese double postcard
    {70, 105, 148, false},     // A6
    {75, 11, 8.5, true},       // letter rotated
    {76, 420, 297, false},     // A3 rotated
    {77, 297, 210, false},     // A4 rotated
    {78, 210, 148, false},     // A5 rotated
    {79, 364, 257, false},     // B4 (JIS) rotated
    {80, 257, 182, false},     // B5 (JIS) rotated
    {81, 148, 100, false},     // Japanese postcard rotated
    {82, 148, 200, false},     // Japanese double postcard rotated
    {83, 148, 105, false},     // A6 rotated
    {88, 128, 182, false},     // B6 (JIS)
    {89, 182, 128, false},     // B6 (JIS) rotated
    {90, 12, 11, true},        // 12 × 11
    {93, 146, 215, false},     // PRC 16K
    {94, 97, 151, false},      // PRC 32K
    {95, 97, 151, false},      // PRC 32K big
    {96, 102, 165, false},     // PRC envelope #1
    {97, 102, 176, false},     // PRC envelope #2
    {98, 125, 176, false},     // PRC envelope #3
    {99, 110, 208, false},     // PRC envelope #4
    {100, 110, 220, false},    // PRC envelope #5
    {101, 120, 230, false},    // PRC envelope #6
    {102, 160, 230, false},    // PRC envelope #7
    {103, 120, 309, false},    // PRC envelope #8
    {104, 229, 324, false},    // PRC envelope #9
    {105, 324, 458, false},    // PRC envelope #10
    {109, 165, 102, false},    // PRC envelope #1 rotated
    {110, 176, 102, false},    // PRC envelope #2 rotated
    {111, 176, 125, false},    // PRC envelope #3 rotated
    {112, 208, 110, false},    // PRC envelope #4 rotated
    {113, 220, 110, false},    // PRC envelope #5 rotated
    {114, 230, 120, false},    // PRC envelope #6 rotated
    {115, 230, 160, false},    // PRC envelope #7 rotated
    {116, 309, 120, false},    // PRC envelope #8 rotated
    {117, 324, 229, false},    // PRC envelope #9 rotated
    {118, 458, 324, false},    // PRC envelope #10 rotated
};

const TPaperSheet* FindSheet(int PaperSize)
{
    for (const TPaperSheet& sheet : PaperSheets)
        if (sheet.Code == PaperSize)
            return &sheet;
    return nullptr;
}

}  // namespace

void IvoPaperSizeUnit(int Orientation, int PaperSize, double& Width, double& Length, int Unit)
{
    Width = 0;
    Length = 0;
    const TPaperSheet* sheet = FindSheet(PaperSize);
    if (!sheet)
        return;
    Width = sheet->Width;
    Length = sheet->Length;
    if (Unit == 1 && sheet->Inches) {
        Width = IvoInchToMM(Width);
        Length = IvoInchToMM(Length);
    } else if (Unit == 0 && !sheet->Inches) {
        Width = IvoMMtoInch(Width);
        Length = IvoMMtoInch(Length);
    }
    if (Orientation == 2)
        std::swap(Width, Length);
}

void IvoPaperSizeMM(int Orientation, int PaperSize, double& Width, double& Length)
{
    IvoPaperSizeUnit(Orientation, PaperSize, Width, Length, 1);
}

void IvoPaperSizeInch(int Orientation, int PaperSize, double& Width, double& Length)
{
    IvoPaperSizeUnit(Orientation, PaperSize, Width, Length, 0);
}

int IvoGetForm(const QString& Name)
{
    static const char* const Forms[] = {
        "LETTER", "LETTERSMALL", "TABLOID", "LEDGER", "LEGAL", "STATEMENT", "EXECUTIVE",
        "A3", "A4", "A4SMALL", "A5", "B4", "B5", "FOLIO", "QUARTO", "10X14", "11X17", "NOTE",
        "ENV_9", "ENV_10", "ENV_11", "ENV_12", "ENV_14", "CSHEET", "DSHEET", "ESHEET",
    };
    const QString upper = Name.left(256).toUpper();
    for (size_t i = 0; i < std::size(Forms); ++i)
        if (upper == QLatin1String(Forms[i]))
            return int(i);
    return -1;
}

}  // namespace ivo
