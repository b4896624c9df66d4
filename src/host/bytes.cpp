/*
 * Little-endian fields move between byte arrays and values by copying native bytes, which the
 * static_assert below requires to be little-endian. A reader fails for good at the first read that
 * does not fit, and fixed-width text occupies exactly Units UTF-16 units.
 */
#include "host/bytes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace ivo {

static_assert(std::endian::native == std::endian::little,
              "stored formats are little-endian and are written by copying native fields");

// --- TByteWriter ---

void TByteWriter::FixedText(const QString& Text, int Units)
{
    // Text longer than Units is cut. For example, 7 units of text with Units 5 writes 10 bytes and
    // no padding. 3 units writes 6 bytes, then 4 zero bytes.
    const qsizetype n = std::min<qsizetype>(Text.size(), Units);
    Bytes(Text.utf16(), n * 2);
    const qsizetype padding = (qsizetype(Units) - n) * 2;
    if (padding > 0) {
        const qsizetype at = FBytes.size();
        FBytes.resize(at + padding);
        std::memset(FBytes.data() + at, 0, size_t(padding));
    }
}

// --- TByteReader ---

bool TByteReader::Raw(void* V, qsizetype N)
{
    // Comparing N with FSize - FPos, rather than FPos + N with FSize, keeps a very large N from
    // overflowing the sum.
    if (FFailed || N < 0 || N > FSize - FPos) {
        FFailed = true;
        return false;
    }
    if (N > 0)
        std::memcpy(V, FData + FPos, size_t(N));
    FPos += N;
    return true;
}

void TByteReader::Skip(qsizetype Count)
{
    if (FFailed || Count < 0 || Count > FSize - FPos)
        FFailed = true;
    else
        FPos += Count;
}

bool TByteReader::Boolean(bool& V)
{
    uint8_t b = 0;
    if (!Byte(b))
        return false;
    V = b != 0;
    return true;
}

bool TByteReader::FixedText(QString& Text, int Units)
{
    if (FFailed || qsizetype(Units) * 2 > FSize - FPos) {
        FFailed = true;
        return false;
    }
    // All Units are consumed, whatever the text holds.
    QString text(Units, Qt::Uninitialized);
    std::memcpy(text.data(), FData + FPos, size_t(Units) * 2);
    FPos += qsizetype(Units) * 2;
    // Text ends at the first zero unit: "AB" and two zero units read as "AB". With no zero, all
    // Units are kept.
    const qsizetype zero = text.indexOf(QChar(0));
    Text = zero < 0 ? text : text.left(zero);
    return true;
}

}  // namespace ivo
