#pragma once

// Little-endian fields in byte arrays: what every stored format of the
// system (page files, the printer setup record) is built from.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>

#pragma GCC visibility push(default)
namespace ivo {

// Appends little-endian fields to a byte array.
class TByteWriter {
public:
    explicit TByteWriter(QByteArray& Bytes) : FBytes(Bytes) {}

    void Byte(uint8_t V) { Raw(&V, 1); }
    void Word(uint16_t V) { Raw(&V, 2); }
    void SmallInt(int16_t V) { Raw(&V, 2); }
    void LongInt(int32_t V) { Raw(&V, 4); }
    void Single(float V) { Raw(&V, 4); }
    void Double(double V) { Raw(&V, 8); }
    void Boolean(bool V) { Byte(V ? 1 : 0); }
    void Bytes(const void* Data, qsizetype Count)
    {
        if (Count > 0)
            Raw(Data, Count);
    }
    // UTF-16 code units of Text, cut or zero-padded to exactly Units units.
    void FixedText(const QString& Text, int Units);

    qsizetype Size() const { return FBytes.size(); }
    QByteArray& Data() { return FBytes; }

private:
    // Little-endian hosts only (static_assert in bytes.cpp). Records are
    // built a few bytes at a time into an array that is emptied and reused,
    // so the bytes go straight into its block when it has room (beyond the
    // terminating zero the array keeps), and only otherwise through
    // QByteArray::resize, which is not inline.
    void Raw(const void* V, qsizetype N)
    {
        QByteArray::DataPointer& d = FBytes.data_ptr();
        if (!d.needsDetach() && d.freeSpaceAtEnd() > N) {
            std::memcpy(d.data() + d.size, V, size_t(N));
            d.size += N;
            d.data()[d.size] = '\0';
            return;
        }
        const qsizetype at = FBytes.size();
        FBytes.resize(at + N);
        std::memcpy(FBytes.data() + at, V, size_t(N));
    }
    QByteArray& FBytes;
};

// Reads little-endian fields from a byte range. A read that would run past
// the end reads nothing, leaves the target as it was and marks the reader
// failed; a failed reader stays failed.
class TByteReader {
public:
    TByteReader(const char* Data, qsizetype Size) : FData(Data), FSize(Size) {}
    explicit TByteReader(const QByteArray& Bytes) : FData(Bytes.constData()), FSize(Bytes.size()) {}

    bool Ok() const { return !FFailed; }
    qsizetype Position() const { return FPos; }
    qsizetype Remaining() const { return FFailed ? 0 : FSize - FPos; }
    void Skip(qsizetype Count);
    void Fail() { FFailed = true; }

    bool Byte(uint8_t& V) { return Raw(&V, 1); }
    bool Word(uint16_t& V) { return Raw(&V, 2); }
    bool SmallInt(int16_t& V) { return Raw(&V, 2); }
    bool LongInt(int32_t& V) { return Raw(&V, 4); }
    bool Single(float& V) { return Raw(&V, 4); }
    bool Double(double& V) { return Raw(&V, 8); }
    bool Boolean(bool& V);
    bool Bytes(void* Data, qsizetype Count) { return Raw(Data, Count); }
    // Units UTF-16 code units, up to the first zero.
    bool FixedText(QString& Text, int Units);

private:
    bool Raw(void* V, qsizetype N);
    const char* FData;
    qsizetype FSize;
    qsizetype FPos = 0;
    bool FFailed = false;
};

}  // namespace ivo
#pragma GCC visibility pop
