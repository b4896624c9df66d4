#pragma once

#include "host/streams.h"

#include <QString>

#include <cstdint>
#include <memory>

#pragma GCC visibility push(default)
namespace ivo {

// Spill threshold in bytes for spill streams created from now on.
extern int32_t IvoMaximumMemoryUsage;

// A seekable byte stream that keeps its tail in memory and moves everything
// to a temporary file ("Ivo…" in the system's temporary directory) once the
// memory part has grown beyond MaxMemUsage bytes. Reads in the spilled part go
// through a window of at least 10000 bytes, so reading records one field at a
// time does not touch the disk for every field.
//
// The temporary file's name is removed as soon as the file is open: the
// stream works on through its handle, and the file's space is freed when the
// handle closes (Clear, destruction, or the end of the process however it
// ends), so no spill file outlives its stream.
//
// Logical bytes [0, FFileStreamSize) are in the file, the rest in memory.
class TIvoStream : public TStream {
public:
    TIvoStream();
    ~TIvoStream() override;
    TIvoStream(const TIvoStream&) = delete;
    TIvoStream& operator=(const TIvoStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    // No clamping: a position past the end reads nothing and a write there
    // extends the stream.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return FStreamSize; }

    // Spills when the memory part holds more than MaxMemUsage bytes.
    void Update();
    // Moves the memory part to the end of the temporary file.
    void DumpToFile();
    // The temporary file, created on first use.
    TFileStream& GetFileStream();
    // Empties the stream and deletes its temporary file.
    void Clear();

    int32_t MaxMemUsage() const { return FMaxMemUsage; }
    void SetMaxMemUsage(int32_t Value) { FMaxMemUsage = Value; }

    // For inspection: the name the temporary file was created with (empty
    // before the first spill; the name itself is gone once the file is
    // open), and the read window's logical range.
    const QString& TempFileName() const { return FTempFileName; }
    int64_t BufferStart() const { return FBufferStart; }
    int64_t BufferEnd() const { return FBufferEnd; }
    // Number of times the read window was filled from the file.
    int64_t WindowFills() const { return FWindowFills; }

private:
    int64_t ReadSpilled(void* Buffer, int64_t Count);
    void FillWindow(int64_t Count);
    // Writes at FStreamPos, which lies in the memory part or past its end.
    int64_t WriteMemory(const void* Buffer, int64_t Count);

    // Logical bytes [FFileStreamSize, FStreamSize). Kept as a plain array:
    // recording appends one small record at a time, and the common case
    // (appending at the end) must be a copy and no more.
    QByteArray FMemory;
    std::unique_ptr<TFileStream> FFileStream;
    QString FTempFileName;
    // The name could not be removed while the file was open (a system that
    // does not allow it): Clear removes it.
    bool FTempFileNamed = false;
    int64_t FStreamPos = 0;
    int64_t FStreamSize = 0;
    int32_t FMaxMemUsage;
    int64_t FFileStreamSize = 0;
    std::unique_ptr<TMemoryStream> FBufferStream;
    int64_t FBufferStart = 0;
    int64_t FBufferEnd = 0;
    int64_t FWindowFills = 0;
};

}  // namespace ivo
#pragma GCC visibility pop
