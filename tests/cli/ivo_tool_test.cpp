// The ivo tool, run as a program: exit statuses, one-line errors, the page
// file description, export, and the printer list.

#include "printing/printer_spooler.h"

#include "host/images.h"
#include "host/streams.h"
#include "output/ivoctrl.h"
#include "output/ivofile.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstring>
#include <ostream>
#include <set>
#include <utility>

// Readable failures for texts.
inline void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

using namespace ivo;

namespace {

// Status stays -1 when the tool did not finish in time or did not exit normally, so every check of
// Status against 0, 1 or 2 then fails; Out and Err hold standard output and standard error decoded
// as UTF-8.
struct TRun {
    int Status = -1;
    QString Out;
    QString Err;
};

// Runs the built tool at the IVO_TOOL path with Args and waits for it to end. It gets the caller's
// environment plus the offscreen Qt platform, so it needs no display. A non-empty Spooler goes in
// as CUPS_SERVER, so the printers command asks that server. After two minutes without an end, or
// on a crash, it returns a TRun with Status -1 and both texts empty.
TRun RunIvo(const QStringList& Args, const QString& Spooler = QString())
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!Spooler.isEmpty())
        environment.insert(QStringLiteral("CUPS_SERVER"), Spooler);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(IVO_TOOL), Args);
    TRun run;
    // Both output streams are read only after the process has ended, so each text holds everything
    // the tool wrote.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.Status = process.exitCode();
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Serializes Image into memory in the named Qt image format, for example "BMP" for the bitmap
// records; the result of save is not checked, so an unwritable format yields whatever bytes the
// buffer got.
QByteArray Encoded(const QImage& Image, const char* Format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Image.save(&buffer, Format);
    return bytes;
}

// Two pages that hold every kind of record between them: page 1 on Letter,
// page 2 on A4 lying down.
void WriteEveryRecord(const QString& FileName)
{
    // Records go in between BeginDoc and EndDoc, and the file is saved only after EndDoc; NewPage
    // splits them into the two pages the tests expect.
    TIvoIvoFile file;
    // Both axes at 96 pixels per inch; the tests read back coordinates such as X 10 and Y 20
    // exactly as given here.
    file.SetPixelsPerInchX(96);
    file.SetPixelsPerInchY(96);
    file.SetDescription(QStringLiteral("Every record"));
    file.BeginDoc();
    // Font, pen and brush are set before any drawing; the refusal test's expected text says the
    // file has 3 objects, so adding or removing object settings here changes that message.
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    font.SetSize(12);
    file.SetFont(font);
    TPen pen;
    file.SetPen(pen);
    TBrush brush;
    file.SetBrush(brush);
    file.SetTextAlign(0);
    file.Textout(10, 20, QStringLiteral("Invoice total"));
    file.MoveTo(10, 40);
    file.LineTo(200, 40);
    const QString chars = QStringLiteral("chars");
    // PTextout takes UTF-16 code units and their count; chars must stay alive across the call
    // because utf16() points into its storage.
    file.PTextout(10, 50, reinterpret_cast<const char16_t*>(chars.utf16()), int(chars.size()));
    // ExtTextout gets the same UTF-16 text plus a clip rectangle, with the count narrowed to
    // uint16_t as its parameter requires.
    file.ExtTextout(10, 60, 4, Rect(10, 60, 100, 80), reinterpret_cast<const char16_t*>(chars.utf16()),
                    uint16_t(chars.size()));
    file.TextRect(Rect(10, 80, 100, 100), 10, 80, QStringLiteral("boxed"));
    file.FillRect(Rect(10, 100, 50, 110));
    file.Rectangle(10, 120, 50, 140);
    file.RoundRect(60, 120, 100, 140, 5, 5);
    file.Ellipse(110, 120, 150, 140);
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    TPngImage png;
    png.SetImage(picture);
    file.Draw(10, 150, &png);
    file.StretchDraw(Rect(20, 150, 40, 170), &png);
    file.ShadeRect(Rect(10, 180, 50, 190), TIvoShadePercent(2));
    file.SetBkColor(RGB(255, 255, 0));
    file.TextJustify(Rect(10, 200, 200, 220), 10, 200, QStringLiteral("spread out"), false, Rect(10, 200, 200, 220));
    // One BMP-encoded stream feeds both the plain and the stretched bitmap records, so both draw
    // the same 4 by 4 red picture.
    TMemoryStream bitmap;
    bitmap.SetData(Encoded(picture, "BMP"));
    file.DrawBitmap(10, 230, &bitmap);
    file.StretchDrawBitmap(Rect(20, 230, 40, 250), &bitmap);
    TMemoryStream rtf;
    rtf.SetData(QByteArray("{\\rtf1 Hello}"));
    // RtfDraw with the range 0 to -1 and true, written once here and once more below in the older
    // form that embeds the document.
    file.RtfDraw(Rect(10, 260, 200, 280), &rtf, 0, -1, true);
    // The rich-text record that carries its document, as older files have it.
    file.WriteRecord(TIvoRecRtfDraw{25 + 13, Rect(10, 260, 200, 280), true, 0, -1, {QByteArray("{\\rtf1 Hello}")}});
    file.DrawCheckBox(Rect(10, 290, 20, 300), TIvoCheckStyle(1), RGB(0, 0, 255), 2);
    file.DrawShapeType(TIvoDrawType(2), 10, 310, 50, 350, 50, 330, 30, 310);
    const TPoint points[] = {{10, 360}, {50, 360}, {30, 380}};
    // The count 3 must match the number of points in the array.
    file.PolyDrawType(TIvoPolyType(0), points, 3);
    file.Print3of9Barcode(10, 400, 200, 40, 10, 25, true, false, QStringLiteral("ABC"));
    file.Print2of5Barcode(10, 450, 200, 40, 10, 25, true, false, QStringLiteral("123"));
    // Code 128 symbol with its data "ABC-123", next to the 3 of 9 and 2 of 5 bar codes whose
    // fields the info test checks.
    file.PrintSymbol(isCode128, 0, 10, 500, 200, 40, 10, true, false, QStringLiteral("ABC-123"));
    TIvoFilePrinterInfo info;
    file.WritePrinterInfo(info);
    // A reference into the file's own printer setup; the settings made through it are what
    // InfoListsEveryRecordWithItsFields finds in the first record of page 2.
    TIvoPrinterSetup& setup = file.IvoPrinterSetup();
    // Paper 9 at 297/25.4 = 11.69 by 210/25.4 = 8.27 inches with orientation 2; info reports this
    // as PaperWidth 2970, as "A4 (9) 297.0 x 210.0 landscape", and a 30 dpi export gives 351 by
    // 248 pixels.
    setup.SetPaperSize(9);
    setup.SetWidth(297 / 25.4);
    setup.SetLength(210 / 25.4);
    setup.SetOrientation(2);
    // NewPage comes after the setup changes, so page 2 opens with the printer setup record the
    // info test reads at index 0.
    file.NewPage();
    // The text pdftotext must find on the second PDF page.
    file.Textout(10, 20, QStringLiteral("Grand total 1,234.50"));
    file.EndDoc();
    file.SaveToFile(FileName);
}

// Each test gets a fresh temporary directory and a fresh every.ivo written by WriteEveryRecord;
// QTemporaryDir removes the directory when the fixture is destroyed.
class IvoTool : public testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before its body when the directory cannot be made.
        ASSERT_TRUE(FDir.isValid());
        FPages = Path(QStringLiteral("every.ivo"));
        WriteEveryRecord(FPages);
    }
    QString Path(const QString& Name) const { return FDir.filePath(Name); }

    QTemporaryDir FDir;
    QString FPages;
};

// True only for text with exactly one newline, at its end: "ivo: x\n" passes, while "" and
// "a\nb\n" fail.
bool OneLine(const QString& Text)
{
    return Text.endsWith(QLatin1Char('\n')) && Text.count(QLatin1Char('\n')) == 1;
}

}  // namespace

// Checks the top-level help and the help of each command, each ending with status 0.
TEST_F(IvoTool, HelpIsThereForTheToolAndEveryCommand)
{
    const TRun tool = RunIvo({QStringLiteral("--help")});
    EXPECT_EQ(tool.Status, 0);
    for (const char* command : {"export", "info", "printers"}) {
        // The top-level help must list each command on its own line, indented by two spaces and
        // followed by a space.
        EXPECT_TRUE(tool.Out.contains(QStringLiteral("\n  %1 ").arg(QLatin1String(command)))) << command;
        const TRun help = RunIvo({QLatin1String(command), QStringLiteral("--help")});
        EXPECT_EQ(help.Status, 0) << command;
        EXPECT_TRUE(help.Out.startsWith(QStringLiteral("Usage: ivo %1 ").arg(QLatin1String(command)))) << command;
        EXPECT_TRUE(help.Err.isEmpty()) << command;
    }
    // "help info" and "info -h" must print the same text.
    EXPECT_EQ(RunIvo({QStringLiteral("help"), QStringLiteral("info")}).Out,
              RunIvo({QStringLiteral("info"), QStringLiteral("-h")}).Out);
}

// Each command line here must end with status 2, exactly one error line on stderr starting with
// "ivo", and nothing on stdout.
TEST_F(IvoTool, ACommandLineThatMakesNoSenseEndsWithStatus2)
{
    const QString pages = FPages;
    const std::vector<QStringList> cases = {
        {},                                                                              // no command
        {QStringLiteral("frobnicate")},                                                  // no such command
        {QStringLiteral("export"), pages},                                               // no -o
        {QStringLiteral("export"), pages, QStringLiteral("-o"), QStringLiteral("a.doc")},  // unknown format
        {QStringLiteral("export"), pages, QStringLiteral("-o")},                         // -o without its value
        {QStringLiteral("export"), pages, QStringLiteral("-o"), QStringLiteral("a.pdf"), QStringLiteral("--pages=3-1")},
        {QStringLiteral("export"), pages, QStringLiteral("-o"), QStringLiteral("a.pdf"), QStringLiteral("--dpi"), QStringLiteral("lots")},
        {QStringLiteral("info"), pages, QStringLiteral("--colour")},                     // unknown option
        {QStringLiteral("info"), pages, pages},                                          // one file only
        {QStringLiteral("printers"), QStringLiteral("--long=yes")},                      // a switch takes no value
    };
    for (const QStringList& args : cases) {
        const TRun run = RunIvo(args);
        // The failing arguments are added to the message so a failing case can be found among the
        // ten.
        EXPECT_EQ(run.Status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(OneLine(run.Err) && run.Err.startsWith(QStringLiteral("ivo"))) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.isEmpty());
    }
}

TEST_F(IvoTool, AFileThatCannotBeReadIsOneLineNamingIt)
{
    const QString missing = Path(QStringLiteral("missing.ivo"));
    const QString damaged = Path(QStringLiteral("damaged.ivo"));
    QFile bad(damaged);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("This is a text file, not a page file.\n");
    bad.close();
    // Cut within the page index, and where the records begin (the header
    // gives that offset at byte 11).
    QFile whole(FPages);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    int32_t recordsAt = 0;
    // The four bytes at offset 11 are copied with memcpy rather than read through a cast, as
    // offset 11 is not aligned for an int32_t.
    std::memcpy(&recordsAt, bytes.constData() + 11, 4);
    const QString cut = Path(QStringLiteral("cut.ivo")), headOnly = Path(QStringLiteral("head.ivo"));
    // Two truncated copies: the first 240 bytes, and exactly recordsAt bytes, so all of the header
    // remains but no record does; both must give the same "none of its 2 pages" error.
    for (const auto& [name, size] : {std::pair{cut, 240}, std::pair{headOnly, int(recordsAt)}}) {
        QFile part(name);
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write(bytes.left(size));
    }

    struct {
        QStringList Args;
        QString Expected;
    } cases[] = {
        {{QStringLiteral("info"), missing}, QStringLiteral("ivo: %1: no such file\n").arg(missing)},
        {{QStringLiteral("export"), missing, QStringLiteral("-o"), Path(QStringLiteral("x.pdf"))},
         QStringLiteral("ivo: %1: no such file\n").arg(missing)},
        {{QStringLiteral("info"), damaged}, QStringLiteral("ivo: %1: not an IVO file\n").arg(damaged)},
        {{QStringLiteral("export"), damaged, QStringLiteral("-o"), Path(QStringLiteral("x.png"))},
         QStringLiteral("ivo: %1: not an IVO file\n").arg(damaged)},
        {{QStringLiteral("export"), cut, QStringLiteral("-o"), Path(QStringLiteral("x.svg"))},
         QStringLiteral("ivo: %1: the file is cut short: none of its 2 pages can be read\n").arg(cut)},
        {{QStringLiteral("export"), headOnly, QStringLiteral("-o"), Path(QStringLiteral("x.svg"))},
         QStringLiteral("ivo: %1: the file is cut short: none of its 2 pages can be read\n").arg(headOnly)},
        {{QStringLiteral("export"), FPages, QStringLiteral("-o"), Path(QStringLiteral("x.pdf")), QStringLiteral("--pages"),
          QStringLiteral("5-")},
         QStringLiteral("ivo: %1: page 5 is beyond the last page (2)\n").arg(FPages)},
    };
    // Every case must end with status 1 and stderr equal to the expected line, newline included.
    for (const auto& c : cases) {
        const TRun run = RunIvo(c.Args);
        EXPECT_EQ(run.Status, 1) << c.Args.join(' ').toStdString();
        EXPECT_EQ(run.Err, c.Expected);
    }
    // Neither failing export to x.pdf, for a missing input or for a page range past page 2, may
    // leave an output file behind.
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("x.pdf"))));

    // info describes the cut file instead of refusing it.
    const TRun info = RunIvo({QStringLiteral("info"), cut, QStringLiteral("--json")});
    EXPECT_EQ(info.Status, 0);
    const QJsonObject description = QJsonDocument::fromJson(info.Out.toUtf8()).object();
    // The cut file is still read by info, which lists at least one problem in its JSON instead of
    // failing.
    EXPECT_FALSE(description[QStringLiteral("problems")].toArray().isEmpty());
}

TEST_F(IvoTool, DamagedPagesAreExportedAsFarAsTheyGoOrRefused)
{
    QFile whole(FPages);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    int32_t recordsAt = 0;
    std::memcpy(&recordsAt, bytes.constData() + 11, 4);
    // Writes Data to Name; the ASSERT inside the lambda only ends the lambda, not the test.
    const auto write = [&](const QString& Name, const QByteArray& Data) {
        QFile file(Name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Data);
    };

    // The last record of page 2 loses its end: page 2 ends early, with a warning.
    const QString shortened = Path(QStringLiteral("shortened.ivo"));
    // Dropping the last 10 bytes damages only the end of page 2: export still exits 0, writes the
    // PDF, and gives one warning line naming page 2.
    write(shortened, bytes.left(bytes.size() - 10));
    const TRun cut = RunIvo({QStringLiteral("export"), shortened, QStringLiteral("-o"), Path(QStringLiteral("cut.pdf"))});
    EXPECT_EQ(cut.Status, 0);
    EXPECT_TRUE(OneLine(cut.Err) && cut.Err.startsWith(QStringLiteral("ivo: %1: warning: page 2: ").arg(shortened)))
        << cut.Err.toStdString();
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("cut.pdf"))));

    // A selection of an object the table does not hold: the player refuses the page.
    const TRun listing = RunIvo({QStringLiteral("info"), FPages, QStringLiteral("--json"), QStringLiteral("--records")});
    // Offsets in the record listing are relative to the start of the records, which is why
    // recordsAt is added to them below.
    const QJsonArray records = QJsonDocument::fromJson(listing.Out.toUtf8())[QStringLiteral("pages")][0][QStringLiteral("records")].toArray();
    int selectAt = -1;
    // Only the first SelectObject of page 1 is damaged.
    for (const QJsonValue& record : records)
        if (record[QStringLiteral("name")].toString() == QLatin1String("SelectObject")) {
            selectAt = record[QStringLiteral("offset")].toInt();
            break;
        }
    ASSERT_GE(selectAt, 0);
    QByteArray damaged = bytes;
    const int16_t missing = 99;
    // Overwrites the 16-bit value 2 bytes into that record with 99; the expected error reads it
    // back as the selected object number.
    std::memcpy(damaged.data() + recordsAt + selectAt + 2, &missing, 2);
    const QString wrongObject = Path(QStringLiteral("wrong-object.ivo"));
    write(wrongObject, damaged);
    const TRun refused = RunIvo({QStringLiteral("export"), wrongObject, QStringLiteral("-o"), Path(QStringLiteral("wrong.pdf"))});
    // The damaged selection refuses the whole export: status 1, one exact error line with the
    // record's offset, and no PDF.
    EXPECT_EQ(refused.Status, 1);
    EXPECT_EQ(refused.Err, QStringLiteral("ivo: %1: page 1: the record at offset %2 selects object 99, but the file has 3\n")
                               .arg(wrongObject)
                               .arg(selectAt));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("wrong.pdf"))));
}

TEST_F(IvoTool, InfoListsEveryRecordWithItsFields)
{
    const TRun run = RunIvo({QStringLiteral("info"), FPages, QStringLiteral("--json"), QStringLiteral("--records")});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    QJsonParseError error;
    const QJsonObject info = QJsonDocument::fromJson(run.Out.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(info[QStringLiteral("pageCount")].toInt(), 2);
    EXPECT_EQ(info[QStringLiteral("description")].toString(), QStringLiteral("Every record"));
    // The file written by WriteEveryRecord must be read without any listed problem.
    EXPECT_TRUE(info[QStringLiteral("problems")].toArray().isEmpty()) << run.Out.toStdString();

    // Every built-in record type occurs, counted and listed.
    std::set<int> counted, listed;
    for (const QJsonValue& entry : info[QStringLiteral("recordCounts")].toArray())
        counted.insert(entry[QStringLiteral("type")].toInt());
    const QJsonArray pages = info[QStringLiteral("pages")].toArray();
    ASSERT_EQ(pages.size(), 2);
    int records = 0;
    for (const QJsonValue& page : pages)
        for (const QJsonValue& record : page[QStringLiteral("records")].toArray()) {
            listed.insert(record[QStringLiteral("type")].toInt());
            EXPECT_FALSE(record[QStringLiteral("name")].toString().isEmpty());
            ++records;
        }
    // IVO_RECORD_TYPES expands IVO_TEST_CODE once per record name into TIvoRec<Name>::Type, so a
    // new record type in that list makes this test demand that WriteEveryRecord writes one.
    const std::set<int> builtIn = {
#define IVO_TEST_CODE(Name) TIvoRec##Name::Type,
        IVO_RECORD_TYPES(IVO_TEST_CODE)
#undef IVO_TEST_CODE
    };
    EXPECT_EQ(counted, builtIn);
    EXPECT_EQ(listed, builtIn);
    // The records listed across both pages must add up to the two per-page recordCount values.
    EXPECT_EQ(records, pages[0][QStringLiteral("recordCount")].toInt() + pages[1][QStringLiteral("recordCount")].toInt());

    // Fields carry their names and decoded values.
    const QJsonArray first = pages[0][QStringLiteral("records")].toArray();
    QJsonObject textout, checkBox, setup, code39, code25;
    // The loop keeps the last record of each name on page 1; each of these names is written once
    // there.
    for (const QJsonValue& record : first) {
        const QString name = record[QStringLiteral("name")].toString();
        if (name == QLatin1String("Textout"))
            textout = record[QStringLiteral("fields")].toObject();
        else if (name == QLatin1String("DrawCheckBox"))
            checkBox = record[QStringLiteral("fields")].toObject();
        else if (name == QLatin1String("Print3of9Barcode"))
            code39 = record[QStringLiteral("fields")].toObject();
        else if (name == QLatin1String("Print2of5Barcode"))
            code25 = record[QStringLiteral("fields")].toObject();
    }
    // Chained lookups on QJsonValue give an undefined value for a missing key, so a missing field
    // shows as a failed expectation rather than a crash.
    setup = pages[1][QStringLiteral("records")][0][QStringLiteral("fields")][QStringLiteral("Settings")].toObject();
    // Compared as a whole object, so any extra or renamed field of Textout fails the check.
    EXPECT_EQ(textout, (QJsonObject{{QStringLiteral("X"), 10}, {QStringLiteral("Y"), 20},
                                    {QStringLiteral("Text"), QStringLiteral("Invoice total")}}));
    // RGB(0, 0, 255) from WriteEveryRecord must come out as the colour text "#0000ff".
    EXPECT_EQ(checkBox[QStringLiteral("Color")].toString(), QStringLiteral("#0000ff"));
    EXPECT_EQ(checkBox[QStringLiteral("Rect")][QStringLiteral("right")].toInt(), 20);
    // The bar code records by name, with what they draw.
    EXPECT_EQ(code39[QStringLiteral("Data")].toString(), QStringLiteral("ABC"));
    EXPECT_EQ(code39[QStringLiteral("NarrowWidth")].toInt(), 10);
    EXPECT_TRUE(code39[QStringLiteral("Inches")].toBool());
    EXPECT_EQ(code25[QStringLiteral("Data")].toString(), QStringLiteral("123"));
    EXPECT_EQ(code25[QStringLiteral("Top")].toInt(), 450);
    EXPECT_EQ(setup[QStringLiteral("Orientation")].toInt(), 2);
    // 2970 is the 297 mm width in tenths of a millimetre, from the 297/25.4 inch width set on the
    // file.
    EXPECT_EQ(setup[QStringLiteral("PaperWidth")].toInt(), 2970);

    const QJsonObject paper = pages[1][QStringLiteral("paper")].toObject();
    EXPECT_EQ(paper[QStringLiteral("name")].toString(), QStringLiteral("A4"));
    EXPECT_EQ(paper[QStringLiteral("orientation")].toString(), QStringLiteral("landscape"));

    // The text form says the same for people.
    const TRun text = RunIvo({QStringLiteral("info"), FPages});
    EXPECT_EQ(text.Status, 0);
    EXPECT_TRUE(text.Out.contains(QStringLiteral("Pages        2\n")));
    // The page row lists page 2, the paper name with its number 9, the size in millimetres and the
    // orientation.
    EXPECT_TRUE(text.Out.contains(QRegularExpression(QStringLiteral("\\n +2  A4 \\(9\\) +297\\.0 x 210\\.0 +landscape"))))
        << text.Out.toStdString();
}

TEST_F(IvoTool, InfoShowsThePrinterSetupItemsAsTheReaderTakesThem)
{
    // A printer setup record made by hand: orientation 2, an empty form name,
    // a form name of negative length, then copies.
    const int16_t items[] = {apsOrientation, 2, apsFormName, 0, apsFormName, -1, apsCopies, 7};
    QByteArray body;
    TIvoByteWriter w(body);
    // The body starts with its byte length, 16 for the eight 16-bit values, followed by the items.
    w.LongInt(int32_t(sizeof(items)));
    w.Bytes(items, sizeof(items));

    // The reader takes the empty form name and stops at the negative length.
    TIvoPrinterSetup read;
    // The reader keeps orientation 2 and the empty form name, then stops at the negative length,
    // so the copies item after it is never set.
    ASSERT_TRUE(read.ReadRecordBody(body));
    EXPECT_EQ(read.Orientation(), 2);
    EXPECT_TRUE(read.IsSet(apsFormName));
    EXPECT_EQ(read.FormName(), QString());
    EXPECT_FALSE(read.IsSet(apsCopies));

    // ivo info shows the items the reader takes, no more and no fewer.
    TIvoIvoFile file;
    file.BeginDoc();
    // The same body written by hand into a page as a printer setup record, so info has to read it
    // from a file.
    file.WriteType(rtPrinterSetup);
    file.WriteLongInt(int32_t(sizeof(items)));
    for (int16_t item : items)
        file.WriteSmallInt(item);
    file.EndDoc();
    const QString name = Path(QStringLiteral("setup.ivo"));
    file.SaveToFile(name);
    const TRun run = RunIvo({QStringLiteral("info"), name, QStringLiteral("--json"), QStringLiteral("--records")});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    const QJsonArray records =
        QJsonDocument::fromJson(run.Out.toUtf8())[QStringLiteral("pages")][0][QStringLiteral("records")].toArray();
    QJsonObject made;
    for (const QJsonValue& record : records)
        if (record[QStringLiteral("type")].toInt() == rtPrinterSetup)
            made = record[QStringLiteral("fields")][QStringLiteral("Settings")].toObject();
    // Exactly Orientation and the empty FormName; a Copies field or a missing item fails the
    // comparison.
    EXPECT_EQ(made, (QJsonObject{{QStringLiteral("Orientation"), 2}, {QStringLiteral("FormName"), QString()}}))
        << QJsonDocument(made).toJson().toStdString();
}

TEST_F(IvoTool, ExportWritesWhatTheExtensionAsksFor)
{
    const QString pdf = Path(QStringLiteral("every.pdf"));
    // A plain export to PDF must succeed silently, with nothing on stdout or stderr.
    const TRun run = RunIvo({QStringLiteral("export"), FPages, QStringLiteral("-o"), pdf});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.isEmpty());
    EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();

    // %02d in the output name takes the page number, so the selected page 2 becomes p02.png and no
    // p01.png is written.
    const TRun png = RunIvo({QStringLiteral("export"), FPages, QStringLiteral("-o"), Path(QStringLiteral("p%02d.png")),
                             QStringLiteral("--pages"), QStringLiteral("2"), QStringLiteral("--dpi"), QStringLiteral("30")});
    ASSERT_EQ(png.Status, 0) << png.Err.toStdString();
    // 11.69 by 8.27 inches at 30 dpi gives 350.8 by 248.0 pixels, seen as 351 by 248.
    EXPECT_EQ(QImage(Path(QStringLiteral("p02.png"))).size(), QSize(351, 248));  // A4 lying down at 30
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("p01.png"))));

    const QString second = Path(QStringLiteral("second.ivo"));
    // Exporting to an .ivo name with --pages=2- writes a page file holding only the last of the
    // two pages.
    ASSERT_EQ(RunIvo({QStringLiteral("export"), FPages, QStringLiteral("-o"), second, QStringLiteral("--pages=2-")}).Status, 0);
    const TRun info = RunIvo({QStringLiteral("info"), second, QStringLiteral("--json")});
    EXPECT_EQ(QJsonDocument::fromJson(info.Out.toUtf8())[QStringLiteral("pageCount")].toInt(), 1);

    // The skip comes after the tool's own checks, so those still count when pdfinfo and pdftotext
    // are absent.
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "poppler-utils are not installed";
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {pdf});
    pdfinfo.waitForFinished();
    // The PDF must have 2 pages, and the text of both pages must be found in it.
    EXPECT_TRUE(QString::fromUtf8(pdfinfo.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    pdftotext.waitForFinished();
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Invoice total")));
    EXPECT_TRUE(text.contains(QStringLiteral("Grand total 1,234.50")));
}

TEST_F(IvoTool, PrintersListsTheSpoolersQueuesWithTheDefaultMarked)
{
    // With the spooler set to a socket path that does not exist, the command still ends with
    // status 0 and empty stdout, and says on stderr that no printers are installed.
    const TRun none = RunIvo({QStringLiteral("printers")}, QStringLiteral("/nonexistent/ivo-no-spooler.sock"));
    EXPECT_EQ(none.Status, 0);
    EXPECT_TRUE(none.Out.isEmpty());
    EXPECT_EQ(none.Err, QStringLiteral("ivo printers: no printers are installed\n"));

    IVO_REQUIRE_SPOOLER();
    // Points the tool at the test spooler on the loopback address and its port.
    const QString spooler = QStringLiteral("127.0.0.1:%1").arg(test::TTestSpooler::Instance()->Port());
    const TRun run = RunIvo({QStringLiteral("printers")}, spooler);
    EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
    // The default queue is marked with "* " and the others are indented by two spaces; exactly one
    // star may appear in the output.
    EXPECT_TRUE(run.Out.contains(QStringLiteral("* Office\n"))) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("  Mono\n")));
    EXPECT_EQ(run.Out.count(QLatin1Char('*')), 1);
}
