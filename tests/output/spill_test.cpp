/*
 * Checks TIvoStream, which holds written bytes in memory until a write starts while more than
 * MaxMemUsage bytes are held, then moves them to a file in the temp directory whose name is
 * removed at once, so the data lives only through one open handle. Pattern gives repeatable
 * contents, ReadAt seeks and reads back, and OpenHandlesOf counts this process's /proc/self/fd
 * links to a path. The tests follow the spill point, the read window over the file part, reads and
 * writes on either side of the spill, Clear and destruction, and where the threshold comes from.
 */
#include "output/ivostr.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <vector>

#include <dirent.h>
#include <unistd.h>

using namespace ivo;

namespace {

// Byte i is (i × 7 + Seed) mod 251, so the run repeats only every 251 bytes and a read from a
// wrong offset shows as a mismatch; with Seed 0, byte 36 is 252 mod 251 = 1.
QByteArray Pattern(int Size, int Seed = 0)
{
    QByteArray bytes(Size, Qt::Uninitialized);
    for (int i = 0; i < Size; ++i)
        bytes[i] = char((i * 7 + Seed) % 251);
    return bytes;
}

// The array shrinks to the count Read returns, so a short read near the end gives a shorter array
// that fails against the full expectation; the stream is left positioned just after the bytes
// read.
QByteArray ReadAt(TIvoStream& Stream, int64_t Pos, int Count)
{
    QByteArray bytes(Count, '\0');
    Stream.SetPosition(Pos);
    bytes.resize(int(Stream.Read(bytes.data(), Count)));
    return bytes;
}

// How many open handles of this process lead to the file created as Name,
// whether or not the name still exists.
int OpenHandlesOf(const QString& Name)
{
    int count = 0;
    // -1 when the directory can't be opened, so checks expecting 0 or 1 fail rather than pass.
    DIR* handles = ::opendir("/proc/self/fd");
    if (!handles)
        return -1;
    while (const dirent* entry = ::readdir(handles)) {
        char target[4096];
        // readlinkat does not end the text with a zero byte, so the returned length builds the
        // array; "." and ".." are not links, give -1 and are skipped.
        const ssize_t length = ::readlinkat(::dirfd(handles), entry->d_name, target, sizeof target - 1);
        if (length <= 0)
            continue;
        const QString path = QFile::decodeName(QByteArray(target, int(length)));
        // Linux appends " (deleted)" to the link of a file whose name was removed, so both forms
        // count as the same file.
        if (path == Name || path == Name + QStringLiteral(" (deleted)"))
            ++count;
    }
    ::closedir(handles);
    return count;
}

}  // namespace

TEST(IvoStream, SpillsWhenAWriteStartsAboveTheThreshold)
{
    TIvoStream stream;
    // The default threshold is 512000 bytes.
    ASSERT_EQ(stream.MaxMemUsage(), 512000);
    const QByteArray data = Pattern(600000);
    // 6000 writes of 100 bytes each make 600000 in all.
    for (int i = 0; i < 6000; ++i) {
        stream.WriteBuffer(data.constData() + i * 100, 100);
        // Write 5122 is the first to start with more than 512000 bytes
        // (5121 × 100) in memory.
        if (i + 1 == 5121) {
            EXPECT_TRUE(stream.TempFileName().isEmpty());
        }
        if (i + 1 == 5122) {
            EXPECT_FALSE(stream.TempFileName().isEmpty());
        }
    }
    EXPECT_EQ(stream.Size(), 600000);
    EXPECT_EQ(stream.Position(), 600000);
    const QFileInfo file(stream.TempFileName());
    EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("Ivo")));
    EXPECT_EQ(file.absoluteDir(), QDir(QDir::tempPath()));
    // The file lives on through its handle only: no name is left to leak.
    EXPECT_FALSE(file.exists());
    // The stream's own handle is the only one.
    EXPECT_EQ(OpenHandlesOf(stream.TempFileName()), 1);
    // One read spanning everything must return it intact after the spill.
    EXPECT_EQ(ReadAt(stream, 0, 600000), data);
}

TEST(IvoStream, ReadWindowOverTheSpilledPart)
{
    TIvoStream stream;
    // 300 writes of 100 make 30000 bytes, far past 1000, so nearly all of it sits in the file.
    stream.SetMaxMemUsage(1000);
    const QByteArray data = Pattern(30000);
    for (int i = 0; i < 300; ++i)
        stream.WriteBuffer(data.constData() + i * 100, 100);
    ASSERT_FALSE(stream.TempFileName().isEmpty());

    // A small read fills a 10000-byte window from its start position.
    EXPECT_EQ(ReadAt(stream, 0, 20), data.left(20));
    EXPECT_EQ(stream.BufferStart(), 0);
    EXPECT_EQ(stream.BufferEnd(), 10000);
    EXPECT_EQ(stream.WindowFills(), 1);
    EXPECT_EQ(stream.Position(), 20);
    // Inside the window: no file read.
    EXPECT_EQ(ReadAt(stream, 5000, 4000), data.mid(5000, 4000));
    EXPECT_EQ(stream.WindowFills(), 1);
    // A single read larger than 10000 bytes gets a window of its own size.
    EXPECT_EQ(ReadAt(stream, 100, 12000), data.mid(100, 12000));
    EXPECT_EQ(stream.BufferStart(), 100);
    EXPECT_EQ(stream.BufferEnd(), 12100);
    // Near the end the window holds what remains.
    EXPECT_EQ(ReadAt(stream, 25000, 50), data.mid(25000, 50));
    // 25000 plus 10000 would pass the 30000-byte size, so the window is cut at the end.
    EXPECT_EQ(stream.BufferEnd(), 30000);
}

TEST(IvoStream, ReadsAcrossMemoryAndFileAndPastTheEnd)
{
    TIvoStream stream;
    stream.SetMaxMemUsage(500);
    const QByteArray data = Pattern(2000, 3);
    for (int i = 0; i < 20; ++i)
        stream.WriteBuffer(data.constData() + i * 100, 100);
    // Reading in the spilled part flushes the memory part into the file
    // first, so this read sees all 2000 bytes.
    EXPECT_EQ(ReadAt(stream, 0, 2000), data);
    // 1990 leaves 10 bytes: the first read returns them, the next returns 0 at the end, and a
    // position beyond the size also reads 0.
    stream.SetPosition(1990);
    char buffer[50];
    EXPECT_EQ(stream.Read(buffer, 50), 10);
    EXPECT_EQ(stream.Read(buffer, 50), 0);
    stream.SetPosition(5000);
    EXPECT_EQ(stream.Read(buffer, 50), 0);
}

TEST(IvoStream, SeekPastTheEndAndWriteExtends)
{
    // Round 0 stays in memory under 1000000; round 1 spills on the second write, which starts with
    // 100 bytes held against a threshold of 10.
    for (int spill : {0, 1}) {
        TIvoStream stream;
        stream.SetMaxMemUsage(spill ? 10 : 1000000);
        const QByteArray head = Pattern(100);
        stream.WriteBuffer(head.constData(), 100);
        stream.WriteBuffer(head.constData(), 100);
        // The size is 200, so 50 from the end lands at 250, past the end.
        EXPECT_EQ(stream.Seek(50, soFromEnd), 250);
        stream.WriteBuffer("xyz", 3);
        EXPECT_EQ(stream.Size(), 253) << "spill " << spill;
        EXPECT_EQ(ReadAt(stream, 250, 3), QByteArray("xyz"));
        // The 50 bytes between the old end and the new write read back as zeros.
        EXPECT_EQ(ReadAt(stream, 200, 50), QByteArray(50, '\0'));
        EXPECT_EQ(ReadAt(stream, 0, 100), head);
    }
}

TEST(IvoStream, WritingIntoTheSpilledPart)
{
    TIvoStream stream;
    stream.SetMaxMemUsage(100);
    const QByteArray data = Pattern(1000);
    for (int i = 0; i < 10; ++i)
        stream.WriteBuffer(data.constData() + i * 100, 100);
    // The read after the write must show ABCD, not this window's older copy of the start.
    EXPECT_EQ(ReadAt(stream, 0, 10), data.left(10));  // fills a window over the start
    stream.SetPosition(4);
    stream.WriteBuffer("ABCD", 4);
    QByteArray expected = data;
    // The write falls inside the data, so bytes 4 to 7 change and the size stays 1000.
    expected.replace(4, 4, "ABCD");
    EXPECT_EQ(ReadAt(stream, 0, 1000), expected);
    EXPECT_EQ(stream.Size(), 1000);
}

TEST(IvoStream, TheSpillFileHasNoNameAndClearAndDestructionCloseIt)
{
    QString name;
    {
        TIvoStream stream;
        stream.SetMaxMemUsage(10);
        const QByteArray data = Pattern(100);
        stream.WriteBuffer(data.constData(), 50);
        // This write starts with 50 bytes held, above 10, and spills.
        stream.WriteBuffer(data.constData(), 50);
        name = stream.TempFileName();
        ASSERT_FALSE(name.isEmpty());
        EXPECT_FALSE(QFile::exists(name));
        EXPECT_EQ(OpenHandlesOf(name), 1);
        EXPECT_EQ(ReadAt(stream, 0, 100), data.left(50) + data.left(50));
        // Clear closes the handle, empties the name and sets size and position to 0.
        stream.Clear();
        EXPECT_EQ(OpenHandlesOf(name), 0);
        EXPECT_TRUE(stream.TempFileName().isEmpty());
        EXPECT_EQ(stream.Size(), 0);
        EXPECT_EQ(stream.Position(), 0);
        // Usable again after Clear.
        stream.WriteBuffer(data.constData(), 50);
        stream.WriteBuffer(data.constData(), 50);
        // Spilling again after Clear opens a new nameless file.
        name = stream.TempFileName();
        ASSERT_FALSE(name.isEmpty());
        EXPECT_FALSE(QFile::exists(name));
        EXPECT_EQ(OpenHandlesOf(name), 1);
        EXPECT_EQ(ReadAt(stream, 0, 50), data.left(50));
    }
    // Leaving the scope destroyed the stream, which closed its file.
    EXPECT_EQ(OpenHandlesOf(name), 0);

    TIvoStream small;
    // Three bytes stay under the default threshold and never spill.
    small.WriteBuffer("abc", 3);
    EXPECT_TRUE(small.TempFileName().isEmpty());
}

TEST(IvoStream, ThresholdIsTakenAtCreation)
{
    const int32_t saved = IvoMaximumMemoryUsage;
    // The global is read when the stream is constructed; restoring it straight after leaves later
    // streams on the old value while this one keeps 1234.
    IvoMaximumMemoryUsage = 1234;
    TIvoStream stream;
    IvoMaximumMemoryUsage = saved;
    EXPECT_EQ(stream.MaxMemUsage(), 1234);
}
