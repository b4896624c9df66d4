#include "output/ivostr.h"

#include "output/ivolib.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace ivo {

int32_t IvoMaximumMemoryUsage = 512000;

namespace {
constexpr int64_t MinimumWindow = 10000;
}

TIvoStream::TIvoStream()
    : FMemoryStream(std::make_unique<TMemoryStream>()),
      FMaxMemUsage(IvoMaximumMemoryUsage),
      FBufferStream(std::make_unique<TMemoryStream>())
{
}

TIvoStream::~TIvoStream()
{
    Clear();
}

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
    if (FMemoryStream->Size() > FMaxMemUsage)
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
    if (FMemoryStream->Size() == 0)
        return;
    TFileStream& file = GetFileStream();
    file.Seek(0, soFromEnd);
    file.WriteBuffer(FMemoryStream->Memory(), FMemoryStream->Size());
    FMemoryStream->Clear();
    FFileStreamSize = FStreamSize;
}

int64_t TIvoStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0 || FStreamPos < 0)
        return 0;
    Update();
    if (!FFileStream) {
        FMemoryStream->SetPosition(FStreamPos);
        const int64_t written = FMemoryStream->Write(Buffer, Count);
        FStreamPos = FMemoryStream->Position();
        FStreamSize = FMemoryStream->Size();
        return written;
    }
    if (FStreamPos < FFileStreamSize) {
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
    FMemoryStream->SetPosition(FStreamPos - FFileStreamSize);
    const int64_t written = FMemoryStream->Write(Buffer, Count);
    FStreamSize = FFileStreamSize + FMemoryStream->Size();
    FStreamPos = FFileStreamSize + FMemoryStream->Position();
    return written;
}

int64_t TIvoStream::Read(void* Buffer, int64_t Count)
{
    if (Count <= 0 || FStreamPos < 0)
        return 0;
    if (!FFileStream || FStreamPos >= FFileStreamSize) {
        FMemoryStream->SetPosition(FStreamPos - FFileStreamSize);
        const int64_t read = FMemoryStream->Read(Buffer, Count);
        FStreamPos = FFileStreamSize + FMemoryStream->Position();
        return read;
    }
    return ReadSpilled(Buffer, Count);
}

int64_t TIvoStream::ReadSpilled(void* Buffer, int64_t Count)
{
    if (FMemoryStream->Size() > 0)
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
    FMemoryStream->Clear();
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
