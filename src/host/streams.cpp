/*
 * Implements the stream classes. TStream's shared helpers (Size, exact-count reads and writes,
 * chunked copy, ReadAll) rely only on the virtual Read, Write and Seek, so every subclass gets
 * them. TMemoryStream keeps its bytes in a QByteArray with its own position, which may lie past
 * the end; a write there fills the gap with zeros. TFileStream wraps a C FILE opened according to
 * its mode, and remembers whether the last operation was a write so that a change of direction
 * gets the positioning call C streams need. Failures raise EStreamError subclasses whose messages
 * name the file and give the system error text.
 */
#include "host/streams.h"

#include "host/sysutils.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace ivo {

// Saves the position, seeks to the end to learn the size, then restores the position, so the call
// leaves the stream where it was.
int64_t TStream::Size()
{
    const int64_t pos = Seek(0, soFromCurrent);
    const int64_t size = Seek(0, soFromEnd);
    Seek(pos, soFromBeginning);
    return size;
}

void TStream::SetSize(int64_t)
{
    throw EStreamError(QStringLiteral("Stream size cannot be changed"));
}

void TStream::ReadBuffer(void* Buffer, int64_t Count)
{
    // A zero or negative Count does nothing rather than raising; a short read, such as 10 bytes
    // asked with 4 left, raises EReadError.
    if (Count > 0 && Read(Buffer, Count) != Count)
        throw EReadError(QStringLiteral("Stream read error"));
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count)
{
    if (Count > 0 && Write(Buffer, Count) != Count)
        throw EWriteError(QStringLiteral("Stream write error"));
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count)
{
    // Count 0 means the whole source: Source is rewound first, so its previous position is lost.
    if (Count == 0) {
        Source.SetPosition(0);
        Count = Source.Size();
    }
    constexpr int64_t chunk = 64 * 1024;
    // The buffer holds at most one 64 KiB chunk; Count 150000 copies 65536, 65536, then 18928
    // bytes, and ReadBuffer raises if Source runs out first.
    QByteArray buffer(int(std::min(Count, chunk)), Qt::Uninitialized);
    int64_t done = 0;
    while (done < Count) {
        const int64_t n = std::min(Count - done, chunk);
        Source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.constData(), n);
        done += n;
    }
    return done;
}

QByteArray TStream::ReadAll()
{
    // Clamped at zero because a memory stream's position can lie past its end; the result is then
    // trimmed to what Read actually delivered.
    const int64_t remaining = std::max<int64_t>(0, Size() - Position());
    QByteArray bytes(remaining, Qt::Uninitialized);
    bytes.resize(Read(bytes.data(), remaining));
    return bytes;
}

// --- TMemoryStream ---

int64_t TMemoryStream::Read(void* Buffer, int64_t Count)
{
    // A position before the start, or at or past the end, reads nothing; otherwise only the bytes
    // left are copied, so Count 10 with 4 left copies 4.
    if (Count <= 0 || FPosition >= FData.size() || FPosition < 0)
        return 0;
    const int64_t n = std::min<int64_t>(Count, FData.size() - FPosition);
    std::memcpy(Buffer, FData.constData() + FPosition, n);
    FPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0 || FPosition < 0)
        return 0;
    const int64_t end = FPosition + Count;
    // With size 5 and position 8, three zero bytes are appended before the data is written at
    // offset 8.
    if (FPosition > FData.size())
        FData.append(QByteArray(FPosition - FData.size(), '\0'));  // a gap reads as zeros
    if (end > FData.size())
        FData.resize(end);
    std::memcpy(FData.data() + FPosition, Buffer, Count);
    FPosition = end;
    return Count;
}

// Nothing is clamped here: the position may go negative or past the end, and Read and Write handle
// both cases.
int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    switch (Origin) {
    case soFromBeginning: FPosition = Offset; break;
    case soFromCurrent: FPosition += Offset; break;
    case soFromEnd: FPosition = FData.size() + Offset; break;
    }
    return FPosition;
}

// A negative size empties the data, and a position beyond the new end is pulled back to it.
void TMemoryStream::SetSize(int64_t NewSize)
{
    FData.resize(std::max<int64_t>(0, NewSize));
    FPosition = std::min<int64_t>(FPosition, FData.size());
}

void TMemoryStream::Clear()
{
    FData.clear();
    FPosition = 0;
}

void TMemoryStream::SetData(const QByteArray& Bytes)
{
    FData = Bytes;
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Source)
{
    Source.SetPosition(0);
    FData = Source.ReadAll();
    FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& Target)
{
    Target.WriteBuffer(FData.constData(), FData.size());
}

void TMemoryStream::LoadFromFile(const QString& FileName)
{
    // A missing or unreadable file raises EFOpenError in the constructor, before the current
    // content is replaced.
    TFileStream file(FileName, TFileStream::fmOpenRead);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const QString& FileName)
{
    TFileStream file(FileName, TFileStream::fmCreate);
    SaveToStream(file);
}

// --- TFileStream ---

namespace {

// Reads errno, so it must run straight after the failing C call, before anything else can change
// errno.
QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

TFileStream::TFileStream(const QString& FileName, uint16_t Mode) : FFileName(FileName)
{
    const QByteArray path = QFile::encodeName(FileName);
    // fmCreate is matched exactly and opens with w+b, which creates or empties the file and also
    // allows reads.
    if (Mode == fmCreate) {
        FFile = std::fopen(path.constData(), "w+b");
        if (!FFile)
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\": %2").arg(FileName, SystemError()));
        return;
    }
    // Only the low two bits choose the access. Read-only gets rb, and every other value,
    // write-only included, gets r+b, which needs an existing file and keeps its content.
    const char* how = (Mode & 0x3) == fmOpenRead ? "rb" : "r+b";
    FFile = std::fopen(path.constData(), how);
    if (!FFile)
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\": %2").arg(FileName, SystemError()));
}

TFileStream::~TFileStream()
{
    if (FFile)
        std::fclose(FFile);
}

int64_t TFileStream::Read(void* Buffer, int64_t Count)
{
    if (Count <= 0)
        return 0;
    if (FLastWrite) {
        // A read after a write needs a positioning call on a C stream.
        std::fseek(FFile, 0, SEEK_CUR);
        FLastWrite = false;
    }
    // At end of file fread returns fewer bytes than asked; the short count is passed on, and
    // ReadBuffer turns it into EReadError.
    return int64_t(std::fread(Buffer, 1, size_t(Count), FFile));
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0)
        return 0;
    // Going from reading to writing also needs a positioning call; the flag records which
    // direction came last.
    if (!FLastWrite) {
        std::fseek(FFile, 0, SEEK_CUR);
        FLastWrite = true;
    }
    const size_t written = std::fwrite(Buffer, 1, size_t(Count), FFile);
    // A short write raises, so any returned value equals Count.
    if (written != size_t(Count))
        throw EWriteError(QStringLiteral("Cannot write file \"%1\": %2").arg(FFileName, SystemError()));
    return int64_t(written);
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    const int whence = Origin == soFromBeginning ? SEEK_SET : Origin == soFromCurrent ? SEEK_CUR : SEEK_END;
    if (::fseeko(FFile, off_t(Offset), whence) != 0)
        throw EStreamError(QStringLiteral("Cannot seek in file \"%1\": %2").arg(FFileName, SystemError()));
    return int64_t(::ftello(FFile));
}

void TFileStream::SetSize(int64_t NewSize)
{
    // Buffered writes are flushed first so the truncation acts on the file's real content;
    // afterwards the position is clamped the same way TMemoryStream::SetSize does.
    std::fflush(FFile);
    if (ftruncate(fileno(FFile), off_t(NewSize)) != 0)
        throw EStreamError(QStringLiteral("Cannot resize file \"%1\": %2").arg(FFileName, SystemError()));
    if (Position() > NewSize)
        Seek(NewSize, soFromBeginning);
}

}  // namespace ivo
