#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>

#pragma GCC visibility push(default)
namespace ivo {

enum TSeekOrigin : uint8_t { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

// An abstract seekable byte stream. Read returns fewer bytes than asked at the
// end of the data; the Buffer forms raise EReadError / EWriteError instead.
class TStream {
public:
    virtual ~TStream() = default;

    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

    int64_t Position() { return Seek(0, soFromCurrent); }
    void SetPosition(int64_t Pos) { Seek(Pos, soFromBeginning); }
    virtual int64_t Size();
    virtual void SetSize(int64_t NewSize);

    // Reads or writes exactly Count bytes or raises.
    void ReadBuffer(void* Buffer, int64_t Count);
    void WriteBuffer(const void* Buffer, int64_t Count);

    // Copies Count bytes from Source's position (the whole of Source from its
    // start when Count is 0); returns the number of bytes copied.
    int64_t CopyFrom(TStream& Source, int64_t Count);

    // Convenience for the rest of the bytes from the current position.
    QByteArray ReadAll();
};

// A growable stream in memory.
class TMemoryStream : public TStream {
public:
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return FData.size(); }
    void SetSize(int64_t NewSize) override;

    void Clear();
    const char* Memory() const { return FData.constData(); }
    const QByteArray& Data() const { return FData; }
    void SetData(const QByteArray& Bytes);
    void LoadFromStream(TStream& Source);
    void SaveToStream(TStream& Target);
    void LoadFromFile(const QString& FileName);
    void SaveToFile(const QString& FileName);

private:
    QByteArray FData;
    int64_t FPosition = 0;
};

// A stream over a file. Errors name the file.
class TFileStream : public TStream {
public:
    enum TMode : uint16_t {
        fmOpenRead = 0x0000,
        fmOpenWrite = 0x0001,
        fmOpenReadWrite = 0x0002,
        fmCreate = 0xFF00,
    };
    // Raises EFOpenError (or EFCreateError for fmCreate) naming the file.
    TFileStream(const QString& FileName, uint16_t Mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;
    const QString& FileName() const { return FFileName; }

private:
    QString FFileName;
    std::FILE* FFile = nullptr;
    bool FLastWrite = false;
};

}  // namespace ivo
#pragma GCC visibility pop
