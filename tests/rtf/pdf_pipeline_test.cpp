// Writing a PDF on another thread while a recording goes on: the document is
// the one the export filter writes from the whole recording, and a document
// that cannot be whole is never left behind.

#include "sample_pages.h"

#include "host/sysutils.h"
#include "labels/ivortfp.h"
#include "rtf/ivoxdev.h"
#include "rtf/ivoxpipe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>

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

namespace {

// What Qt says while it is installed, from any thread.
class TQtMessages {
public:
    TQtMessages() { Previous = qInstallMessageHandler(&TQtMessages::Note); }
    ~TQtMessages() { qInstallMessageHandler(Previous); }

    static QStringList Said()
    {
        const QMutexLocker lock(&Lock);
        return Messages;
    }

private:
    static void Note(QtMsgType, const QMessageLogContext&, const QString& Message)
    {
        const QMutexLocker lock(&Lock);
        Messages << Message;
    }

    static inline QMutex Lock;
    static inline QStringList Messages;
    QtMessageHandler Previous = nullptr;
};

// A note far longer than the thousand characters a rich-text layout lays
// out before going on in steps.
QByteArray LongNote(int Paragraphs)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 ";
    for (int i = 1; i <= Paragraphs; ++i)
        rtf += "Note paragraph " + QByteArray::number(i) + " with {\\b some} words that wrap in the box.\\par ";
    return rtf + "}";
}

}  // namespace

TEST(PdfPipeline, RichTextIsLaidOutOnTheWritingThreadByItsOwnObjects)
{
    // Each page draws the next part of one document. The writing thread
    // reads it and lays it out with objects of its own, once, and Qt has
    // nothing to say about them (it warned "QBasicTimer can only be used
    // with threads started with QThread" when the thread was not one of
    // its own).
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("notes.pdf"));
    const QByteArray note = LongNote(90);
    struct TDrawn {
        TRichEditDocument* Document;
        bool OwnThread;
        bool ApplicationThread;
    };
    std::vector<TDrawn> drawn;
    const TIvoRichTextDrawer installed = IvoDrawRichText;
    IvoDrawRichText = [&](HDC DC, const TIvoRichTextRequest& Request) {
        drawn.push_back({Request.Document,
                         Request.Document && Request.Document->Document().thread() == QThread::currentThread(),
                         QThread::currentThread() == QCoreApplication::instance()->thread()});
        IvoPrintRichText(DC, Request);
    };
    TQtMessages messages;
    {
        TIvoPdfPipeline pipeline(name, 0);
        auto recording = std::make_unique<TIvoIvoFile>();
        recording->OnPageFinished = [&](TIvoIvoFile& File, int Page) { pipeline.PageFinished(File, Page); };
        recording->SetPixelsPerInchX(96);
        recording->SetPixelsPerInchY(96);
        UsePaper(recording->IvoPrinterSetup(), 9, 210, 297, 1);
        recording->BeginDoc();
        TFont font;
        font.SetName(QStringLiteral("Arial"));
        recording->SetFont(font);
        TMemoryStream document;
        document.SetData(note);
        TRichEditDocument measure;
        measure.Load(note);
        const int32_t length = measure.TextLength();
        const int32_t part = length / 3;
        for (int page = 0; page < 3; ++page) {
            if (page > 0)
                recording->NewPage();
            recording->RtfDraw(TRect{96, 96, 700, 1000}, &document, page * part, page == 2 ? length : (page + 1) * part,
                               false);
        }
        recording->EndDoc();
        ASSERT_TRUE(pipeline.Finish());
    }
    IvoDrawRichText = installed;
    EXPECT_EQ(TQtMessages::Said(), QStringList());
    ASSERT_EQ(drawn.size(), 3u);
    for (const TDrawn& d : drawn) {
        EXPECT_NE(d.Document, nullptr);
        EXPECT_EQ(d.Document, drawn.front().Document) << "the document is read and laid out once";
        EXPECT_TRUE(d.OwnThread) << "the document belongs to the thread that draws it";
        EXPECT_FALSE(d.ApplicationThread) << "pages are drawn on the writing thread";
    }
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    QProcess text;
    text.start(pdftotext, {QStringLiteral("-f"), QStringLiteral("3"), name, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains(QStringLiteral("Note paragraph 90 with some")));
}
