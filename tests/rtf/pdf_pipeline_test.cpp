// Writing a PDF on another thread while a recording goes on: the document is
// the one the export filter writes from the whole recording, and a document
// that cannot be whole is never left behind.

#include "sample_pages.h"

#include "host/sysutils.h"
#include "rtf/ivoxdev.h"
#include "rtf/ivoxpipe.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace ivo;
using namespace ivo::test;

namespace {

QByteArray ReadAll(const QString& FileName)
{
    QFile file(FileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A document without what differs between two writings of it.
QByteArray WithoutDateAndId(QByteArray Pdf)
{
    static const QRegularExpression varying(QStringLiteral("/(CreationDate|ModDate) *\\([^)]*\\)|/ID *\\[[^\\]]*\\]"));
    return QString::fromLatin1(Pdf).remove(varying).toLatin1();
}

// Records three pages, handing each to Finished as it is finished: a
// Letter page, a landscape A4 page whose font and brush are new, and a page
// going back to the first font with a new pen.
std::unique_ptr<TIvoIvoFile> RecordPages(const TIvoPageFinishedEvent& Finished)
{
    auto file = std::make_unique<TIvoIvoFile>();
    file->OnPageFinished = Finished;
    file->SetPixelsPerInchX(96);
    file->SetPixelsPerInchY(96);
    file->SetDescription(QStringLiteral("Handed over"));
    UsePaper(file->IvoPrinterSetup(), 1, 215.9, 279.4, 1);
    file->BeginDoc();
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    font.SetSize(14);
    file->SetFont(font);
    file->Textout(96, 96, QStringLiteral("First page"));
    UsePaper(file->IvoPrinterSetup(), 9, 297, 210, 2);
    file->NewPage();
    TFont bold;
    bold.SetName(QStringLiteral("Times New Roman"));
    bold.SetSize(20);
    bold.SetStyle(TFontStyles{fsBold});
    file->SetFont(bold);
    TBrush brush;
    brush.SetColor(clRed);
    file->SetBrush(brush);
    file->FillRect(TRect{96, 192, 192, 216});
    file->Textout(96, 96, QStringLiteral("Second page"));
    UsePaper(file->IvoPrinterSetup(), 1, 215.9, 279.4, 1);
    file->NewPage();
    file->SetFont(font);
    TPen pen;
    pen.SetColor(clBlue);
    pen.SetWidth(3);
    file->SetPen(pen);
    file->Rectangle(96, 300, 400, 500);
    file->Textout(96, 96, QStringLiteral("Third page"));
    file->EndDoc();
    return file;
}

}  // namespace

TEST(PdfPipeline, WritesTheDocumentTheWholeRecordingGives)
{
    QTemporaryDir dir;
    const QString piped = dir.filePath(QStringLiteral("piped.pdf"));
    const QString exported = dir.filePath(QStringLiteral("exported.pdf"));
    TIvoPdfPipeline pipeline(piped, 0);
    std::vector<int> handed;
    std::unique_ptr<TIvoIvoFile> recording = RecordPages([&](TIvoIvoFile& File, int Page) {
        handed.push_back(Page);
        pipeline.PageFinished(File, Page);
    });
    EXPECT_FALSE(QFile::exists(piped)) << "written before it is finished";
    ASSERT_TRUE(pipeline.Finish());
    EXPECT_EQ(handed, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(pipeline.PagesWritten(), 3);

    TIvoPdfExportFilter filter(nullptr);
    filter.ExportToFile(*recording, exported);
    const QByteArray pipedBytes = ReadAll(piped);
    ASSERT_TRUE(pipedBytes.startsWith("%PDF-"));
    EXPECT_EQ(WithoutDateAndId(pipedBytes), WithoutDateAndId(ReadAll(exported)));
}

TEST(PdfPipeline, APageHandedOverIsThePageTheRecordingHolds)
{
    std::vector<TIvoPageParcel> handed;
    std::unique_ptr<TIvoIvoFile> recording = RecordPages([&](TIvoIvoFile& File, int Page) {
        handed.push_back(File.FinishedPage(Page, 0));
    });
    ASSERT_EQ(handed.size(), 3u);
    for (int page = 1; page <= 3; ++page) {
        // Read back from the record stream, as for any page but the last finished.
        const TIvoPageParcel stored = recording->FinishedPage(page, 0);
        EXPECT_EQ(handed[size_t(page - 1)].Records, stored.Records) << "page " << page;
        EXPECT_EQ(handed[size_t(page - 1)].Page, page);
    }
    EXPECT_EQ(handed.back().Objects.size(), recording->Objects().size());
}

TEST(PdfPipeline, GivesUpWhenThePagesAreNotOneRecordingsPages)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("report.pdf"));
    // A second recording of the report (another pass) starts at page 1 again.
    {
        TIvoPdfPipeline pipeline(name, 0);
        const auto hand = [&](TIvoIvoFile& File, int Page) { pipeline.PageFinished(File, Page); };
        std::unique_ptr<TIvoIvoFile> first = RecordPages(hand);
        std::unique_ptr<TIvoIvoFile> second = RecordPages(hand);
        EXPECT_FALSE(pipeline.Finish());
    }
    EXPECT_FALSE(QFile::exists(name));
    // A page missed.
    {
        TIvoPdfPipeline pipeline(name, 0);
        RecordPages([&](TIvoIvoFile& File, int Page) {
            if (Page != 2)
                pipeline.PageFinished(File, Page);
        });
        EXPECT_FALSE(pipeline.Finish());
    }
    EXPECT_FALSE(QFile::exists(name));
}

TEST(PdfPipeline, LeavesAnOlderDocumentAloneWhenNotFinished)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("report.pdf"));
    {
        QFile older(name);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("older");
    }
    {
        TIvoPdfPipeline pipeline(name, 0);
        RecordPages([&](TIvoIvoFile& File, int Page) { pipeline.PageFinished(File, Page); });
        // A run that fails never finishes its document.
    }
    EXPECT_EQ(ReadAll(name), QByteArray("older"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.pdf")});
}

TEST(PdfPipeline, NamesTheFileItCannotCreate)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("missing/report.pdf"));
    try {
        TIvoPdfPipeline pipeline(name, 0);
        FAIL() << "created in a missing folder";
    } catch (const EFCreateError& E) {
        EXPECT_TRUE(E.Message().contains(name)) << E.Message().toStdString();
    }
}
