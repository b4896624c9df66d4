// A long page file loaded from disk keeps its records in the file: opening
// it reads the header, the page index and the object table only.

#include "output/ivofile.h"
#include "output/ivostr.h"

#include "host/devicecontext.h"
#include "host/streams.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ivo {
namespace {

// Visitor passed to VisitPage: the templated call operator receives each record, and only record
// types whose Text member converts to QString append it to All, so All ends up with the page's
// texts in the order VisitPage hands them over.
struct Texts {
    QStringList All;
    template <class R>
    void operator()(const R& r)
    {
        if constexpr (requires { QString(r.Text); })
            All << r.Text;
    }
    // Records that VisitPage reports through Unknown add nothing to All.
    void Unknown(int) {}
};

class LongPageFile : public testing::Test {
protected:
    void SetUp() override
    {
        // std::exchange sets the global limit to 4096 and keeps the previous value in FSavedLimit,
        // which TearDown writes back so later tests see the usual limit.
        FSavedLimit = std::exchange(IvoMaximumMemoryUsage, 4096);
        TIvoIvoFile file;
        file.SetPixelsPerInchX(96);
        file.SetPixelsPerInchY(96);
        file.BeginDoc();
        TFont font;
        font.SetName(QStringLiteral("Arial"));
        // BeginDoc has already opened page 1, so NewPage runs only from page 2 on, giving exactly
        // 300 pages.
        for (int page = 1; page <= 300; ++page) {
            if (page > 1)
                file.NewPage();
            file.SetFont(font);
            for (int line = 0; line < 5; ++line)
                file.Textout(48, 48 + line * 14, QStringLiteral("page %1 line %2").arg(page).arg(line));
        }
        file.EndDoc();
        FName = FDir.filePath(QStringLiteral("long.ivo"));
        file.SaveToFile(FName);
    }
    void TearDown() override { IvoMaximumMemoryUsage = FSavedLimit; }

    static QByteArray Bytes(const QString& Name)
    {
        QFile f(Name);
        // A file that cannot be opened gives an empty array, so a comparison fails instead of the
        // test crashing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir FDir;
    QString FName;
    int32_t FSavedLimit = 0;
};

TEST_F(LongPageFile, ReadsItsRecordsWhereTheyLie)
{
    TIvoIvoFile fromFile;
    fromFile.LoadFromFile(FName);
    ASSERT_EQ(fromFile.PageCount(), 300);
    // Nothing was copied into a spill file.
    EXPECT_TRUE(fromFile.Stream()->TempFileName().isEmpty());

    TIvoIvoFile copied;
    TMemoryStream bytes;
    bytes.SetData(Bytes(FName));
    copied.LoadFromStream(bytes);
    // The stream read in place and the one loaded from a copy of the same bytes must report the
    // same size.
    EXPECT_EQ(fromFile.Stream()->Size(), copied.Stream()->Size());
    for (int page : {1, 2, 150, 300}) {
        Texts a, b;
        EXPECT_TRUE(fromFile.VisitPage(page, a));
        // The copy's VisitPage result is not checked; equal lists show that both read the same
        // records.
        copied.VisitPage(page, b);
        EXPECT_EQ(a.All, b.All) << page;
        EXPECT_EQ(a.All.front(), QStringLiteral("page %1 line 0").arg(page));
    }
    TImageDevice one(816, 1056), other(816, 1056);
    // Page 299 is drawn from both onto letter-sized images at 96 pixels per inch, and the pixels
    // must match.
    fromFile.PlayPage(&one, 299);
    copied.PlayPage(&other, 299);
    EXPECT_EQ(one.Image(), other.Image());
}

TEST_F(LongPageFile, SavesTheSameBytesEvenOverItself)
{
    TIvoIvoFile file;
    file.LoadFromFile(FName);
    const QByteArray original = Bytes(FName);
    const QString copy = FDir.filePath(QStringLiteral("copy.ivo"));
    file.SaveToFile(copy);
    EXPECT_EQ(Bytes(copy), original);
    // Saved over the file it reads from: it still reads the records it had.
    file.SaveToFile(FName);
    EXPECT_EQ(Bytes(FName), original);
    Texts texts;
    // Page 300 still yields all five lines after the file beneath it was rewritten.
    EXPECT_TRUE(file.VisitPage(300, texts));
    EXPECT_EQ(texts.All.size(), 5);
}

TEST_F(LongPageFile, AWriteCopiesTheRecordsFirst)
{
    const QByteArray original = Bytes(FName);
    TIvoIvoFile file;
    file.LoadFromFile(FName);
    TIvoStream& stream = *file.Stream();
    const int64_t size = stream.Size();
    QByteArray head(16, Qt::Uninitialized);
    stream.SetPosition(0);
    stream.Read(head.data(), head.size());
    // Appending four bytes must succeed and grow the stream by exactly four; the first 16 bytes
    // read the same afterwards, and the unchanged file on disk shows the write went to a copy.
    stream.Seek(0, soFromEnd);
    const char tail[4] = {1, 2, 3, 4};
    EXPECT_EQ(stream.Write(tail, 4), 4);
    EXPECT_EQ(stream.Size(), size + 4);
    QByteArray again(16, Qt::Uninitialized);
    stream.SetPosition(0);
    stream.Read(again.data(), again.size());
    EXPECT_EQ(again, head);
    // The file on disk is untouched.
    EXPECT_EQ(Bytes(FName), original);
}

}  // namespace
}  // namespace ivo
