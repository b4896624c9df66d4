/*
 * Tests the host's stream and set types. Memory streams are checked for seek origins, short reads
 * and zero-filled gaps. File streams are checked for writing, reading back, copying into memory
 * and naming a missing file in their error. TSet is checked for membership, its bit image and its
 * operators. Each test builds its own objects, so the tests share no state.
 */
#include "host/sets.h"
#include "host/streams.h"
#include "host/sysutils.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ivo;

TEST(TMemoryStream, SeekOriginsAndShortReads)
{
    TMemoryStream s;
    s.WriteBuffer("abcdef", 6);
    EXPECT_EQ(s.Size(), 6);
    // Seek returns the new position: 2 from the beginning, then 1 more from there gives 3, and -1
    // from the end of six bytes gives 5.
    EXPECT_EQ(s.Seek(2, soFromBeginning), 2);
    EXPECT_EQ(s.Seek(1, soFromCurrent), 3);
    EXPECT_EQ(s.Seek(-1, soFromEnd), 5);

    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 8), 1) << "past the end reads fewer bytes";
    EXPECT_EQ(buf[0], 'f');
    EXPECT_EQ(s.Read(buf, 8), 0);
    // Unlike Read, ReadBuffer raises EReadError when it cannot fill the count asked for.
    EXPECT_THROW(s.ReadBuffer(buf, 1), EReadError);
}

TEST(TMemoryStream, WritingPastTheEndFillsTheGapWithZeros)
{
    TMemoryStream s;
    // Seeking past the end of an empty stream is allowed; the write at offset 4 then makes the
    // size 5.
    s.Seek(4, soFromBeginning);
    s.WriteBuffer("x", 1);
    ASSERT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Data(), QByteArray("\0\0\0\0x", 5));
}

TEST(TFileStream, WritesReadsAndCopies)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.bin");
    QByteArray big(200000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    {
        TFileStream f(path, TFileStream::fmCreate);
        f.WriteBuffer(big.constData(), big.size());
        f.SetPosition(10);
        char b[3];
        f.ReadBuffer(b, 3);  // a read right after a write
        EXPECT_EQ(QByteArray(b, 3), big.mid(10, 3));
    }
    TFileStream f(path, TFileStream::fmOpenRead);
    EXPECT_EQ(f.Size(), big.size());
    TMemoryStream m;
    // A count of 0 copies the whole source, as the result equal to the file size shows.
    EXPECT_EQ(m.CopyFrom(f, 0), big.size());
    EXPECT_EQ(m.Data(), big);
    EXPECT_EQ(f.Seek(-5, soFromEnd), big.size() - 5);
}

TEST(TFileStream, MissingFileNamesTheFile)
{
    const QString path = QDir::tempPath() + "/ivo-no-such-dir/missing.ivo";
    try {
        TFileStream f(path, TFileStream::fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
    }
    EXPECT_THROW(TFileStream(path, TFileStream::fmCreate), EFCreateError);
}

TEST(TSet, MembersAndOperators)
{
    enum Flag : uint8_t { a, b, c, d };
    using Flags = TSet<Flag>;
    const Flags s{a, c};
    EXPECT_TRUE(s.Contains(a));
    EXPECT_FALSE(s.Contains(b));
    // Bits puts member n at bit n: a is bit 0 and c is bit 2, giving 0b0101.
    EXPECT_EQ(s.Bits(), 0b0101u);
    EXPECT_EQ(s + Flags{b}, (Flags{a, b, c}));
    EXPECT_EQ(s - Flags{a}, Flags{c});
    EXPECT_EQ(s * (Flags{c, d}), Flags{c});
    EXPECT_TRUE(Flags{c} <= s);
    EXPECT_TRUE(Flags{}.Empty());
}
