/*
 * Holds a stream's bytes in memory and moves them to a temporary file once memory grows past a
 * limit. The file holds the bytes from 0 to FFileStreamSize and FMemory holds the rest up to
 * FStreamSize. Writes at or past the file's end go to memory. Earlier writes first flush memory
 * into the file and then write there. Reads from the file part go through a window of at least
 * MinimumWindow bytes, which is refilled whenever a read falls outside it.
 */
#include "output/ivostr.h"

#include "output/ivolib.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace ivo {

// Each stream takes this limit when it is constructed, so a later change reaches only streams made
// after it.
int32_t IvoMaximumMemoryUsage = 512000;

namespace {
constexpr int64_t MinimumWindow = 10000;
}

TIvoStream::TIvoStream()
    : FMaxMemUsage(IvoMaximumMemoryUsage),
      FBufferStream(std::make_unique<TMemoryStream>())
{
}

TIvoStream::~TIvoStream()
{
    Clear();
}

// The position is not clamped: Read and Write return 0 at a negative position, and a write past
// the end leaves a gap.
int64_t TIvoStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    switch (Origin) {
    case soFromBeginning: FStreamPos = Offset; break;
    case soFromCurrent: FStreamPos += Offset; break;
    case soFromEnd: FStreamPos = FStreamSize + Offset; break;
    }
    return FStreamPos;
}

void TIvoStream::Update()
{
    // This is checked before a write, so memory can go past the limit by one write before it is
    // spilled.
    if (FMemory.size() > FMaxMemUsage)
        DumpToFile();
}

TFileStream& TIvoStream::GetFileStream()
{
    if (!FFileStream) {
        FTempFileName = IvoGetTempFile(QStringLiteral("Ivo"));
        try {
            FFileStream = std::make_unique<TFileStream>(FTempFileName, TFileStream::fmCreate);
        } catch (...) {
            QFile::remove(FTempFileName);
            FTempFileName.clear();
            throw;
        }
        // The open handle keeps the file; without its name nothing is left
        // behind however the process ends, a crash or a kill included.
        FTempFileNamed = !QFile::remove(FTempFileName);
    }
    return *FFileStream;
}

void TIvoStream::DumpToFile()
{
    if (FMemory.isEmpty())
        return;
    TFileStream& file = GetFileStream();
    file.Seek(0, soFromEnd);
    file.WriteBuffer(FMemory.constData(), FMemory.size());
    // The allocation stays for the records that follow.
    FMemory.resize(0);
    // After the dump every byte is in the file, so the file part reaches FStreamSize.
    FFileStreamSize = FStreamSize;
}

int64_t TIvoStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0 || FStreamPos < 0)
        return 0;
    Update();
    if (FStreamPos >= FFileStreamSize)
        return WriteMemory(Buffer, Count);
    // Memory is flushed first, so a write that runs past the file's end still lands on bytes that
    // follow in order.
    DumpToFile();
    TFileStream& file = *FFileStream;
    file.SetPosition(FStreamPos);
    const int64_t written = file.Write(Buffer, Count);
    FStreamPos = file.Position();
    FStreamSize = file.Size();
    FFileStreamSize = FStreamSize;
    // The window may hold bytes this write replaced.
    FBufferStream->Clear();
    FBufferStart = 0;
    FBufferEnd = 0;
    return written;
}

int64_t TIvoStream::WriteMemory(const void* Buffer, int64_t Count)
{
    // For example, with FFileStreamSize 100, 10 bytes in memory, position 120 and Count 5, offset
    // is 20 and end is 25. Memory grows to 25 bytes, and bytes 10 to 19 are zeroed.
    const int64_t offset = FStreamPos - FFileStreamSize;
    const int64_t end = offset + Count;
    const int64_t size = FMemory.size();
    if (end > size) {
        FMemory.resize(qsizetype(end));
        if (offset > size)
            std::memset(FMemory.data() + size, 0, size_t(offset - size));  // a gap reads as zeros
    }
    std::memcpy(FMemory.data() + offset, Buffer, size_t(Count));
    FStreamPos += Count;
    FStreamSize = FFileStreamSize + FMemory.size();
    return Count;
}

int64_t TIvoStream::Read(void* Buffer, int64_t Count)
{
    if (Count <= 0 || FStreamPos < 0)
        return 0;
    if (!FFileStream || FStreamPos >= FFileStreamSize) {
        const int64_t offset = FStreamPos - FFileStreamSize;
        if (offset >= FMemory.size())
            return 0;
        const int64_t read = std::min<int64_t>(Count, FMemory.size() - offset);
        std::memcpy(Buffer, FMemory.constData() + offset, size_t(read));
        FStreamPos += read;
        return read;
    }
    return ReadSpilled(Buffer, Count);
}

int64_t TIvoStream::ReadSpilled(void* Buffer, int64_t Count)
{
    // Unspilled bytes are moved to the file so that one window can cover a read that crosses into
    // them.
    if (!FMemory.isEmpty())
        DumpToFile();
    if (FBufferStream->Size() == 0 || FStreamPos < FBufferStart || FStreamPos + Count > FBufferEnd)
        FillWindow(Count);
    const int64_t offset = FStreamPos - FBufferStart;
    const int64_t available = std::max<int64_t>(0, FBufferStream->Size() - offset);
    const int64_t copied = std::min(Count, available);
    if (copied > 0)
        std::memcpy(Buffer, FBufferStream->Memory() + offset, size_t(copied));
    FStreamPos += Count;
    return copied;
}

void TIvoStream::FillWindow(int64_t Count)
{
    // For example, Count 50 at position 95000 of a 100000-byte file gives a window of 5000 bytes:
    // 10000 capped at the 5000 bytes left.
    const int64_t length = std::min(std::max(Count, MinimumWindow), FFileStreamSize - FStreamPos);
    FBufferStream->Clear();
    FBufferStart = FStreamPos;
    FBufferEnd = FStreamPos + length;
    QByteArray window(qsizetype(std::max<int64_t>(0, length)), Qt::Uninitialized);
    TFileStream& file = *FFileStream;
    file.SetPosition(FStreamPos);
    window.resize(qsizetype(file.Read(window.data(), window.size())));
    FBufferStream->SetData(window);
    ++FWindowFills;
}

void TIvoStream::Clear()
{
    FStreamPos = 0;
    FStreamSize = 0;
    FMemory.clear();
    FBufferStream->Clear();
    FBufferStart = 0;
    FBufferEnd = 0;
    if (FFileStream) {
        FFileStream.reset();
        // A name removed at creation may since belong to another file.
        if (FTempFileNamed)
            QFile::remove(FTempFileName);
        FTempFileNamed = false;
        FTempFileName.clear();
        FFileStreamSize = 0;
    }
}

}  // namespace ivo
