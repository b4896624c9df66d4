/*
 * Converts between the Windows-1252 single-byte text of older page files and UTF-16, and encodes
 * and decodes the file's header, info block and logical font, pen and brush structures field by
 * field through the byte writer and reader bases. Writer methods emit fields in stored order. Each
 * reader method fills a local copy and assigns it to its target only when the base reports every
 * field read, so a short stream leaves the target unchanged. Record names come from the record
 * list macro, and a code counts as built in exactly when it has a name.
 */
#include "output/ivotypes.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>
#include <bit>

namespace ivo {

// Fails the build on big-endian targets, where copying native fields would not give the page
// file's little-endian layout.
static_assert(std::endian::native == std::endian::little,
              "page files are little-endian and are written by copying native fields");

// --- ANSI text (Windows-1252) ---

namespace {

// Characters 0x80..0x9F of Windows-1252; 0 where the code page has none.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

char16_t AnsiToUnicode(uint8_t c)
{
    // A table slot holding 0 maps the byte to the code point of the same value, so 0x81 becomes
    // U+0081; bytes outside 0x80..0x9F already match their code point.
    if (c >= 0x80 && c < 0xA0)
        return Cp1252High[c - 0x80] ? Cp1252High[c - 0x80] : char16_t(c);
    return char16_t(c);
}

char UnicodeToAnsi(char16_t u)
{
    // Code points below 0x80 and from 0xA0 to 0xFF keep their value; the rest are searched in the
    // table, so U+20AC becomes 0x80 and U+0081, which no slot holds, becomes '?'.
    if (u < 0x80 || (u >= 0xA0 && u < 0x100))
        return char(u);
    for (int i = 0; i < 32; ++i)
        if (Cp1252High[i] == u)
            return char(0x80 + i);
    return '?';
}

}  // namespace

QString IvoAnsiToString(const char* Text, int Length)
{
    // A negative Length gives an empty string and the loop does not run.
    QString result(std::max(0, Length), Qt::Uninitialized);
    for (int i = 0; i < Length; ++i)
        result[i] = QChar(AnsiToUnicode(uint8_t(Text[i])));
    return result;
}

QByteArray IvoStringToAnsi(const QString& Text)
{
    // One byte per UTF-16 code unit, so a character written as a surrogate pair becomes two '?'.
    QByteArray result(Text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < Text.size(); ++i)
        result[i] = UnicodeToAnsi(Text.at(i).unicode());
    return result;
}

// --- TIvoByteWriter ---

void TIvoByteWriter::Header(const TIvoFileHeader& H)
{
    // The stored layout is 3 name bytes, Key, Version and HeaderLen (4 bytes each), then 101 code
    // units of description; at two bytes a unit that is the 217 bytes of IvoFileHeaderSize.
    Bytes(H.Name, 3);
    LongInt(H.Key);
    Single(H.Version);
    LongInt(H.HeaderLen);
    // 101 code units: at most 100 characters and a terminating zero.
    FixedText(H.Description.left(IvoDescriptionLength), IvoDescriptionLength + 1);
}

void TIvoByteWriter::Info(const TIvoFileInfo& I)
{
    LongInt(I.Pages);
    Word(I.Objects);
    Word(I.PixelsPerInchX);
    Word(I.PixelsPerInchY);
}

void TIvoByteWriter::LogFont(const TIvoLogFont& F)
{
    // The attributes take 4 + 2 + 3×1 + 2 + 2 + 5×1 = 18 bytes; 32 face-name code units at two
    // bytes each bring the total to ByteSize, 82.
    LongInt(F.Color);
    Word(F.Size);
    Byte(F.Italic);
    Byte(F.Underline);
    Byte(F.StrikeOut);
    Word(F.Escapement);
    Word(F.Weight);
    Byte(F.CharSet);
    Byte(F.OutPrecision);
    Byte(F.ClipPrecision);
    Byte(F.Quality);
    Byte(F.PitchAndFamily);
    FixedText(F.Name.left(IvoFaceNameLength), IvoFaceNameLength + 1);
}

void TIvoByteWriter::LogPen(const TIvoLogPen& P)
{
    LongInt(P.Color);
    Byte(P.Style);
    Word(P.Width);
    Byte(P.Mode);
}

void TIvoByteWriter::LogBrush(const TIvoLogBrush& B)
{
    LongInt(B.Color);
    Byte(B.Style);
}

// --- TIvoByteReader ---

bool TIvoByteReader::FixedAnsiText(QString& Text, int Count)
{
    QByteArray bytes(std::max(0, Count), Qt::Uninitialized);
    if (!Bytes(bytes.data(), Count))
        return false;
    // Text stops at the first zero byte; a field holding no zero uses all Count bytes.
    const qsizetype zero = bytes.indexOf('\0');
    Text = IvoAnsiToString(bytes.constData(), zero < 0 ? Count : int(zero));
    return true;
}

bool TIvoByteReader::Header(TIvoFileHeader& H)
{
    // Built in a local header and copied out only when Ok() holds after the last field, so a short
    // read leaves H as it was.
    TIvoFileHeader h;
    Bytes(h.Name, 3);
    LongInt(h.Key);
    Single(h.Version);
    LongInt(h.HeaderLen);
    FixedText(h.Description, IvoDescriptionLength + 1);
    if (Ok())
        H = h;
    return Ok();
}

bool TIvoByteReader::AnsiHeader(TIvoFileHeader& H)
{
    TIvoFileHeader h;
    Bytes(h.Name, 3);
    LongInt(h.Key);
    Single(h.Version);
    LongInt(h.HeaderLen);
    // Same fields as Header, but the description is 101 single bytes: 15 + 101 = 116,
    // IvoAnsiFileHeaderSize.
    FixedAnsiText(h.Description, IvoDescriptionLength + 1);
    if (Ok())
        H = h;
    return Ok();
}

bool TIvoByteReader::Info(TIvoFileInfo& I)
{
    TIvoFileInfo i;
    LongInt(i.Pages);
    Word(i.Objects);
    Word(i.PixelsPerInchX);
    Word(i.PixelsPerInchY);
    if (Ok())
        I = i;
    return Ok();
}

bool TIvoByteReader::LogFont(TIvoLogFont& F, bool Ansi)
{
    TIvoLogFont f;
    LongInt(f.Color);
    Word(f.Size);
    Byte(f.Italic);
    Byte(f.Underline);
    Byte(f.StrikeOut);
    Word(f.Escapement);
    Word(f.Weight);
    Byte(f.CharSet);
    Byte(f.OutPrecision);
    Byte(f.ClipPrecision);
    Byte(f.Quality);
    Byte(f.PitchAndFamily);
    // Ansi reads the 32-byte face name of files before version 5, giving the 50-byte AnsiByteSize
    // record instead of 82.
    if (Ansi)
        FixedAnsiText(f.Name, IvoFaceNameLength + 1);
    else
        FixedText(f.Name, IvoFaceNameLength + 1);
    if (Ok())
        F = f;
    return Ok();
}

bool TIvoByteReader::LogPen(TIvoLogPen& P)
{
    TIvoLogPen p;
    LongInt(p.Color);
    Byte(p.Style);
    Word(p.Width);
    Byte(p.Mode);
    if (Ok())
        P = p;
    return Ok();
}

bool TIvoByteReader::LogBrush(TIvoLogBrush& B)
{
    TIvoLogBrush b;
    LongInt(b.Color);
    Byte(b.Style);
    if (Ok())
        B = b;
    return Ok();
}

// --- Record names ---

QString IvoRecordTypeName(int Type)
{
    // Each list entry expands to a case returning its own name, so code 21 gives "Textout".
    switch (Type) {
#define IVO_RECORD_NAME(Name) \
    case TIvoRec##Name::Type: return QStringLiteral(#Name);
        IVO_RECORD_TYPES(IVO_RECORD_NAME)
#undef IVO_RECORD_NAME
    default:
        return QString();
    }
}

bool IvoIsBuiltInRecordType(int Type)
{
    // Works because every built-in name is a non-empty identifier from the list, while unknown
    // codes give the empty default.
    return !IvoRecordTypeName(Type).isEmpty();
}

}  // namespace ivo
