// The page file as written and as read: bytes compared with expectations
// computed by hand, the older versions, and damaged files.

#include "pagefile_support.h"

#include "host/sysutils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

#include <sys/stat.h>

using namespace ivo;
using namespace ivo::test;

namespace {

// Where two byte arrays first differ, for readable failures.
QString FirstDifference(const QByteArray& A, const QByteArray& B)
{
    // Walks the shared prefix and reports the first index where the bytes differ with both values;
    // arrays that agree there but differ in length report the two sizes, and equal arrays give an
    // empty string.
    for (qsizetype i = 0; i < std::min(A.size(), B.size()); ++i)
        if (A[i] != B[i])
            return QStringLiteral("at %1: %2 vs %3").arg(i).arg(uint8_t(A[i])).arg(uint8_t(B[i]));
    return A.size() == B.size() ? QString() : QStringLiteral("sizes %1 vs %2").arg(A.size()).arg(B.size());
}

// The four items a printer setup with nothing marked writes: orientation,
// paper size, source and duplex, each 1.
Bytes DefaultSetupBlock()
{
    // A type 101 record whose 32-bit length, 16, counts the eight 16-bit values after it.
    Bytes b;
    b.u16(101).i32(16).i16(0).i16(1).i16(1).i16(1).i16(6).i16(1).i16(9).i16(1);
    return b;
}

Bytes Header(int32_t HeaderLen, const QString& Description)
{
    Bytes b;
    // Name (3 bytes), key, version and header length (4 bytes each) put the description at offset
    // 15; its 202-byte UTF-16 field ends at 217, which is why header lengths below start at 217.
    b.ascii("IVO").i32(101071).f32(5.0f).i32(HeaderLen).utf16(Description).zeros(202 - int(Description.size()) * 2);
    return b;
}

Bytes FontEntry(const QString& Name, uint16_t Size, uint16_t Weight)
{
    // 84 bytes in all: 2 + 4 + 2 + 1 + 1 + 1 + 2 + 2 + 5 single bytes from the character set on,
    // then the face name in a 64-byte UTF-16 field padded with zeros.
    Bytes b;
    b.u16(1);                                           // kind: font
    // A new font's colour is the system colour of window text, stored as is.
    b.i32(clWindowText).u16(Size).u8(0).u8(0).u8(0).u16(0)  // colour, size, italic, underline, strike-out, escapement
        .u16(Weight).u8(DEFAULT_CHARSET).u8(0).u8(0).u8(0).u8(0)
        .utf16(Name).zeros(64 - int(Name.size()) * 2);
    return b;
}

QByteArray Saved(TIvoIvoFile& File)
{
    TMemoryStream stream;
    File.SaveToStream(stream);
    return stream.Data();
}

// Sets resolutions and description before BeginDoc opens page 1; each caller ends the recording
// itself.
void Record(TIvoIvoFile& File, const QString& Description = QStringLiteral("Test"))
{
    File.SetPixelsPerInchX(96);
    File.SetPixelsPerInchY(96);
    File.SetDescription(Description);
    File.BeginDoc();
}

}  // namespace

TEST(PageFileFormat, SmallRecordingMatchesTheHandComputedBytes)
{
    TIvoIvoFile file;
    Record(file);
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    font.SetPixelsPerInch(96);
    font.SetSize(12);
    file.SetFont(font);
    TPen pen;
    pen.SetWidth(2);
    file.SetPen(pen);
    file.Textout(10, 20, QStringLiteral("Hi"));
    file.Rectangle(1, 2, 300, -4);
    file.EndDoc();

    Bytes records;
    // The 32-bit length of "Hi" is 4, two UTF-16 code units of two bytes each; the rectangle keeps
    // its negative bottom as a signed 16-bit value.
    records.bytes(DefaultSetupBlock().B)         // page 1 starts with its printer setup
        .u16(5)                                  // page start
        .u16(4).i16(0)                           // select object 0 (the font)
        .u16(4).i16(1)                           // select object 1 (the pen)
        .u16(21).i16(10).i16(20).i32(4).utf16(QStringLiteral("Hi"))
        .u16(29).i16(1).i16(2).i16(300).i16(-4)
        .u16(6);                                 // page end

    Bytes objects;
    objects.bytes(FontEntry(QStringLiteral("Arial"), 12, 400).B);
    // The pen entry takes 2 + 4 + 1 + 2 + 1 = 10 bytes.
    objects.u16(2).i32(clBlack).u8(0).u16(2).u8(4);  // pen: solid, width 2, mode copy

    // The header length counts every byte before the records: 217 of header, 10 for page count,
    // object count and two resolutions, 22 for the setup block, 4 for the empty user data length,
    // 4 for the page offset and 94 for the objects, 351 in all.
    const int headerLen = 217 + 10 + 22 + 4 + 4 + objects.size();
    Bytes expected;
    expected.bytes(Header(headerLen, QStringLiteral("Test")).B)
        .i32(1).u16(2).u16(96).u16(96)           // pages, objects, resolutions
        .bytes(DefaultSetupBlock().B)            // start printer settings
        .i32(0)                                  // no user data
        .i32(0)                                  // page 1 at offset 0
        .bytes(objects.B)
        .bytes(records.B);
    // Pins the entry sizes the header length depends on: 84 for the font, 10 for the pen.
    ASSERT_EQ(headerLen, 217 + 10 + 22 + 8 + 84 + 10);

    const QByteArray written = Saved(file);
    EXPECT_EQ(FirstDifference(written, expected.B), QString());
}

TEST(PageFileFormat, EmptyReport)
{
    TIvoIvoFile file;
    Record(file, QString());
    file.EndDoc();
    // Without NewPage, EndDoc still leaves one page, at record offset 0.
    EXPECT_EQ(file.PageCount(), 1);
    EXPECT_EQ(file.PagePos(1), 0);

    Bytes records;
    records.bytes(DefaultSetupBlock().B).u16(5).u16(6);
    Bytes expected;
    // Nothing was selected, so the object count is 0 and the header length is 217 + 10 + 22 + 4 +
    // 4.
    expected.bytes(Header(217 + 10 + 22 + 4 + 4, QString()).B)
        .i32(1).u16(0).u16(96).u16(96).bytes(DefaultSetupBlock().B).i32(0).i32(0).bytes(records.B);
    EXPECT_EQ(FirstDifference(Saved(file), expected.B), QString());
}

TEST(PageFileFormat, LongDescriptionAndFaceNameAreCut)
{
    TIvoIvoFile file;
    // 150 characters of description and a 40-character face name, both longer than their fields.
    Record(file, QString(150, QLatin1Char('d')));
    TFont font;
    font.SetName(QString(40, QLatin1Char('f')));
    file.SetFont(font);
    file.EndDoc();
    const QByteArray bytes = Saved(file);
    // 100 characters and at least one zero code unit.
    EXPECT_EQ(bytes.mid(15, 200), QString(100, QLatin1Char('d')).toUtf8().replace("d", QByteArray("d\0", 2)));
    // Bytes 215 and 216 close the 202-byte field after the 100 stored characters.
    EXPECT_EQ(bytes.mid(215, 2), QByteArray(2, '\0'));
    // The face name is cut to 31 characters, so the 32-unit field keeps a zero at its end.
    EXPECT_EQ(file.Objects().at(0)->LogFont.Name, QString(31, QLatin1Char('f')));

    TMemoryStream stream;
    stream.SetData(bytes);
    TIvoIvoFile loaded;
    loaded.LoadFromStream(stream);
    EXPECT_EQ(loaded.Description(), QString(100, QLatin1Char('d')));
    EXPECT_EQ(loaded.Objects().at(0)->LogFont.Name, QString(31, QLatin1Char('f')));
}

TEST(PageFileFormat, SaveAndLoadRoundTrip)
{
    TIvoIvoFile file;
    // Set before BeginDoc, the orientation becomes the start setting in the header.
    file.IvoPrinterSetup().SetOrientation(2);
    Record(file, QStringLiteral("Round trip"));
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    file.SetFont(font);
    TMemoryStream user;
    user.WriteBuffer("user", 4);
    file.SetUserStream(user);
    TBrush brush;
    brush.SetStyle(bsClear);
    file.SetBrush(brush);
    // € lies outside Latin-1; it comes back intact from the UTF-16 text record.
    file.Textout(1, 2, QStringLiteral("Ünïcödé €"));
    file.NewPage();
    file.TextJustify(Rect(1, 2, 3, 4), 5, 6, QStringLiteral("justified"), true, Rect(0, 0, 9, 9));
    // −70000 and 100000 lie beyond the 16-bit range and come back unchanged, so polyline points
    // are not stored as 16-bit values.
    const TPoint points[] = {{-70000, 5}, {3, 100000}};
    file.PolyDrawType(ptPolyLine, points, 2);
    file.EndDoc();

    TMemoryStream stream;
    file.SaveToStream(stream);
    TIvoIvoFile loaded;
    loaded.LoadFromStream(stream);
    EXPECT_EQ(loaded.Version(), 5.0f);
    EXPECT_EQ(loaded.PageCount(), 2);
    EXPECT_EQ(loaded.Description(), QStringLiteral("Round trip"));
    EXPECT_EQ(loaded.UserStream().Data(), QByteArray("user"));
    EXPECT_EQ(loaded.IvoPrinterSetup().Orientation(), 2);
    EXPECT_EQ(loaded.PercentDone(), 100.0f);
    // Letter at 96 pixels per inch.
    EXPECT_EQ(loaded.PageWidth(), 816);
    EXPECT_EQ(loaded.PageHeight(), 1056);
    // Page 2 replays the current font and brush before its own records, although both were set on
    // page 1 only.
    EXPECT_EQ(PlayedCalls(loaded, 1), (QStringList{QStringLiteral("SetLogFont Arial 8"), QStringLiteral("SetBrush 1"),
                                                   QStringLiteral("Textout 1 2 Ünïcödé €")}));
    EXPECT_EQ(PlayedCalls(loaded, 2),
              (QStringList{QStringLiteral("SetLogFont Arial 8"), QStringLiteral("SetBrush 1"),
                           QStringLiteral("TextJustify (1,2,3,4) 5 6 justified 1 (0,0,9,9)"),
                           QStringLiteral("PolyDrawType 1 -70000,5 3,100000")}));
    // Saving again gives the same bytes.
    TMemoryStream again;
    loaded.SaveToStream(again);
    EXPECT_EQ(FirstDifference(again.Data(), stream.Data()), QString());
}

TEST(PageFileFormat, NameIsNotCheckedKeyAndVersionAre)
{
    TIvoIvoFile file;
    Record(file);
    file.EndDoc();
    QByteArray bytes = Saved(file);

    QByteArray renamed = bytes;
    // Overwriting the three name bytes still loads the single page.
    renamed.replace(0, 3, "XYZ");
    TMemoryStream s1;
    s1.SetData(renamed);
    TIvoIvoFile a;
    EXPECT_NO_THROW(a.LoadFromStream(s1));
    EXPECT_EQ(a.PageCount(), 1);

    QByteArray wrongKey = bytes;
    // Byte 3 is the first byte of the key; the failed load leaves no pages and no objects.
    wrongKey[3] = char(0xD0);
    TMemoryStream s2;
    s2.SetData(wrongKey);
    TIvoIvoFile b;
    try {
        b.LoadFromStream(s2);
        FAIL() << "a wrong key was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ERROR: not an IVO file"));
    }
    EXPECT_EQ(b.PageCount(), 0);
    EXPECT_TRUE(b.Objects().empty());

    QByteArray newer = bytes;
    const float version = 5.5f;
    // The version float sits at offset 7, after name and key; 5.5 is above the 5.0 written here
    // and is refused, even by an object whose previous load failed.
    std::memcpy(newer.data() + 7, &version, 4);
    TMemoryStream s3;
    s3.SetData(newer);
    try {
        b.LoadFromStream(s3);
        FAIL() << "a newer version was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("This IVO File Version is not supported"));
    }
}

TEST(PageFileFormat, SaveToFileReplacesTheTargetOnlyWhenWhole)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("report.ivo"));
    TIvoIvoFile file;
    Record(file);
    file.Textout(1, 1, QStringLiteral("first"));
    file.EndDoc();
    file.SaveToFile(target);
    const QByteArray first = ReadFileBytes(target);
    EXPECT_EQ(first, Saved(file));
    // The saved file gets the permissions of any new file, not a temporary one's.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The two calls above read the umask by setting it and restore it at once; the saved file must
    // carry 0666 less that mask.
    struct stat saved {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &saved), 0);
    EXPECT_EQ(saved.st_mode & 0777, 0666 & ~mask);

    // A target that cannot be written (its folder is gone) raises, and
    // leaves no temporary file behind.
    const QString missing = dir.filePath(QStringLiteral("gone/report.ivo"));
    // The listing includes hidden files, so a temporary file of any name left behind would show up
    // beside report.ivo.
    EXPECT_THROW(file.SaveToFile(missing), EStreamError);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.ivo")});

    // Saving while recording does nothing.
    TIvoIvoFile running;
    Record(running);
    // Between BeginDoc and EndDoc both saves write nothing: the stream stays empty and the target
    // keeps the first save's bytes.
    running.SaveToFile(target);
    TMemoryStream stream;
    running.SaveToStream(stream);
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(ReadFileBytes(target), first);
    running.EndDoc();
}

TEST(PageFileFormat, EndDocWritesTheFileWithTheStartSettings)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("run.ivo"));
    TIvoIvoFile file;
    // With a file name and SetCreateFile set, EndDoc itself writes the target, which is then
    // loaded.
    file.SetFileName(target);
    file.SetCreateFile(true);
    Record(file);
    // Changed after BeginDoc, the orientation applies from the next page on: the header keeps 1
    // and page 2's own settings hold 2.
    file.IvoPrinterSetup().SetOrientation(2);  // page 2 is landscape
    file.NewPage();
    file.EndDoc();
    TIvoIvoFile loaded;
    loaded.LoadFromFile(target);
    EXPECT_EQ(loaded.PageCount(), 2);
    EXPECT_EQ(loaded.IvoPrinterSetup().Orientation(), 1);  // the settings at BeginDoc
    TIvoPrinterSetup page2;
    EXPECT_TRUE(loaded.GetPagePrinterInfo(page2, 2));
    EXPECT_EQ(page2.Orientation(), 2);
}

// --- Older versions, crafted by hand ---

namespace {

Bytes AnsiHeader(float Version, const char* Description)
{
    Bytes b;
    // Before version 5 the header length here is 0 and the description takes 101 one-byte
    // characters, so the header is 116 bytes.
    b.ascii("IVO").i32(101071).f32(Version).i32(0).ascii(Description).zeros(101 - int(strlen(Description)));
    return b;
}

Bytes AnsiFont(const char* Name, uint16_t Size)
{
    Bytes b;
    // An older font entry: weight 700, which the loader reads back, and the face name in 32
    // one-byte characters.
    b.u16(1).i32(clBlack).u16(Size).u8(1).u8(0).u8(0).u16(0).u16(700).u8(0).u8(0).u8(0).u8(0).u8(0)
        .ascii(Name).zeros(32 - int(strlen(Name)));
    return b;
}

// Printer info body; Collate < 0 leaves the 37th byte out.
Bytes PrinterInfoBody(int Collate)
{
    Bytes b;
    // 36 bytes: orientation 2, paper 9, two doubles with the length 11.69 first, then eight 16-bit
    // values among them copies 3, print quality −3 and duplex 2, which the tests read back.
    b.u16(2).u16(9).f64(11.69).f64(8.27).u16(100).u16(3).u16(7).i16(-3).u16(1).u16(2).u16(300).u16(1);
    // The optional byte makes the body 37 bytes.
    if (Collate >= 0)
        b.u8(uint8_t(Collate));
    return b;
}

void LoadBytes(TIvoIvoFile& File, const QByteArray& Bytes)
{
    TMemoryStream stream;
    stream.SetData(Bytes);
    File.LoadFromStream(stream);
}

}  // namespace

TEST(PageFileFormat, Version1WithShortPrinterInfoAndTextJustify)
{
    Bytes records;
    // Version 1 records: type 21 with a 16-bit length and one byte per character, and type 37 with
    // rectangle, position, text and end-of-paragraph byte but no second rectangle, which plays as
    // the first one repeated.
    records.u16(5).u16(4).i16(0)
        .u16(21).i16(1).i16(2).i16(3).ascii("abc")                                     // SmallInt-length ANSI string
        .u16(37).i16(0).i16(0).i16(50).i16(10).i16(4).i16(5).i16(2).ascii("xy").u8(0)  // no full rectangle
        .u16(6);
    Bytes file;
    // One page, one object, 100 pixels per inch, the 36-byte printer info, no user data and page 1
    // at offset 0; byte 0x80 of the description must load as €.
    file.bytes(AnsiHeader(1.0f, "Old \x80 report").B)
        .i32(1).u16(1).u16(100).u16(100)
        .bytes(PrinterInfoBody(-1).B)
        .i32(0).i32(0)
        .bytes(AnsiFont("Times New Roman", 10).B)
        .bytes(records.B);
    TIvoIvoFile loaded;
    LoadBytes(loaded, file.B);
    EXPECT_EQ(loaded.Description(), QStringLiteral("Old € report"));
    EXPECT_EQ(loaded.PixelsPerInchX(), 100);
    const TIvoPrinterSetup& setup = loaded.IvoPrinterSetup();
    EXPECT_EQ(setup.Orientation(), 2);
    EXPECT_EQ(setup.PaperSize(), 9);
    EXPECT_DOUBLE_EQ(setup.Length(), 11.69);
    EXPECT_EQ(setup.Copies(), 3);
    EXPECT_EQ(setup.PrintQuality(), -3);
    EXPECT_TRUE(setup.CollatedCopies());  // a 36-byte body counts as collated
    EXPECT_TRUE(setup.IsSet(apsCollate));
    ASSERT_EQ(loaded.Objects().size(), 1u);
    EXPECT_EQ(loaded.Objects()[0]->LogFont.Name, QStringLiteral("Times New Roman"));
    EXPECT_EQ(loaded.Objects()[0]->LogFont.Weight, 700);
    EXPECT_EQ(PlayedCalls(loaded, 1, 100),
              (QStringList{QStringLiteral("SetLogFont Times New Roman 10"), QStringLiteral("Textout 1 2 abc"),
                           QStringLiteral("TextJustify (0,0,50,10) 4 5 xy 0 (0,0,50,10)")}));
}

TEST(PageFileFormat, Version2And3PrinterInfo)
{
    // Only version 3 carries the collate byte, here 0, so only version 2 reads as collated.
    for (float version : {2.0f, 3.0f}) {
        Bytes file;
        file.bytes(AnsiHeader(version, "v").B).i32(1).u16(0).u16(96).u16(96)
            .bytes(PrinterInfoBody(version >= 3.0f ? 0 : -1).B)
            .i32(0).i32(0).u16(5).u16(6);
        TIvoIvoFile loaded;
        LoadBytes(loaded, file.B);
        EXPECT_EQ(loaded.IvoPrinterSetup().CollatedCopies(), version < 3.0f) << version;
        EXPECT_EQ(loaded.IvoPrinterSetup().Duplex(), 2) << version;
        // PageRecords lists page start alone for a page of just start and end.
        EXPECT_EQ(PageRecords(loaded, 1), QStringList{QStringLiteral("PageStart")}) << version;
    }
}

TEST(PageFileFormat, APaperSizeThatIsNoNumberCountsAsNone)
{
    // Found by fuzzing: saving such a file rounded NaN to an integer.
    const double damaged[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              1e300, -1e12};
    for (const double length : damaged) {
        Bytes info;
        // The same broken length and width go both into the header and, as a type 100 record, at
        // the start of page 1; each must read back as 0, and saving and reloading must still give
        // one page.
        info.u16(1).u16(9).f64(length).f64(length).u16(100).u16(1).u16(7).i16(-3).u16(1).u16(1).u16(300).u16(1).u8(1);
        Bytes record;
        record.u16(100).bytes(info.B).u16(5).u16(6);
        Bytes file;
        file.bytes(AnsiHeader(3.0f, "nan").B).i32(1).u16(0).u16(96).u16(96).bytes(info.B).i32(0).i32(0).bytes(record.B);
        TIvoIvoFile loaded;
        LoadBytes(loaded, file.B);
        EXPECT_EQ(loaded.IvoPrinterSetup().Length(), 0.0) << length;
        EXPECT_EQ(loaded.IvoPrinterSetup().Width(), 0.0) << length;
        TIvoPrinterSetup page;
        EXPECT_TRUE(loaded.GetPagePrinterInfo(page, 1)) << length;
        EXPECT_EQ(page.Length(), 0.0) << length;
        TMemoryStream saved;
        loaded.SaveToStream(saved);
        TIvoIvoFile again;
        LoadBytes(again, saved.Data());
        EXPECT_EQ(again.PageCount(), 1) << length;
    }
}

TEST(PageFileFormat, Version4WithAnsiTextAndSetupBlock)
{
    Bytes block;
    // The length 16 counts six 16-bit values and the two UTF-16 code units of the form name.
    block.u16(101).i32(16).i16(0).i16(2).i16(1).i16(9).i16(13).i16(2).utf16(QStringLiteral("A4"));
    Bytes records;
    // From version 4 type 21 carries a 32-bit length, still with one byte per character, so é is
    // the single byte 0xE9.
    records.bytes(block.B).u16(5)
        .u16(21).i16(7).i16(8).i32(5).ascii("h\xe9llo")                              // LongInt length, ANSI
        .u16(25).i16(1).i16(1).i32(3).ascii("abc")                                   // one byte per character
        .u16(6);
    Bytes file;
    // A 3-byte user data block, then page 1 at offset 0.
    file.bytes(AnsiHeader(4.0f, "four").B).i32(1).u16(1).u16(96).u16(96)
        .bytes(block.B).i32(3).ascii("usr").i32(0)
        .bytes(AnsiFont("Arial", 9).B).bytes(records.B);
    TIvoIvoFile loaded;
    LoadBytes(loaded, file.B);
    EXPECT_EQ(loaded.Description(), QStringLiteral("four"));
    EXPECT_EQ(loaded.UserStream().Data(), QByteArray("usr"));
    EXPECT_EQ(loaded.IvoPrinterSetup().Orientation(), 2);
    EXPECT_EQ(loaded.IvoPrinterSetup().PaperSize(), 9);
    EXPECT_EQ(loaded.IvoPrinterSetup().FormName(), QStringLiteral("A4"));
    EXPECT_EQ(PlayedCalls(loaded, 1), (QStringList{QStringLiteral("Textout 7 8 héllo"), QStringLiteral("PTextout 1 1 abc")}));
}

// --- Saving files of older versions ---

namespace {

// A String field of Version: a SmallInt length before version 4.
Bytes AnsiString(float Version, const char* Text)
{
    Bytes b;
    // The length is 32-bit from version 4 on and 16-bit before; either way one byte per character
    // follows.
    if (Version >= 4.0f)
        b.i32(int32_t(strlen(Text)));
    else
        b.i16(int16_t(strlen(Text)));
    return b.ascii(Text);
}

// The printer settings at the start of a page, as Version wrote them.
Bytes PageSettings(float Version, int16_t Orientation)
{
    Bytes b;
    // Version 4 pages start with a setup block carrying Orientation, earlier ones with a type 100
    // record holding the printer info body, whose collate byte exists from version 3.
    if (Version >= 4.0f)
        b.u16(101).i32(16).i16(0).i16(Orientation).i16(1).i16(9).i16(6).i16(1).i16(9).i16(1);
    else
        b.u16(100).bytes(PrinterInfoBody(Version >= 3.0f ? 1 : -1).B);
    return b;
}

// Two pages with every kind of text record, in the encodings of Version.
QByteArray OldFile(float Version)
{
    Bytes page1;
    // Types 21, 25, 26, 27, 37 and 44, each with one-byte text; 25 and 26 always use a 32-bit
    // length, the others the version's string length.
    page1.bytes(PageSettings(Version, 1).B).u16(5).u16(4).i16(0)
        .u16(21).i16(1).i16(2).bytes(AnsiString(Version, "h\xe9llo \x80").B)
        .u16(25).i16(3).i16(4).i32(3).ascii("abc")
        .u16(26).i16(5).i16(6).u16(4).i16(0).i16(0).i16(90).i16(20).i32(4).ascii("d\xfc" "ft")
        .u16(27).i16(0).i16(0).i16(80).i16(30).i16(7).i16(8).bytes(AnsiString(Version, "rect").B)
        .u16(37).i16(0).i16(0).i16(50).i16(10).i16(9).i16(10).bytes(AnsiString(Version, "a b").B).u8(1);
    // Type 37 gains a second rectangle after version 1; in version 1 the record stops at its
    // end-of-paragraph byte.
    if (Version > 1.0f)
        page1.i16(0).i16(0).i16(60).i16(12);
    page1.u16(44).i16(1).i16(2).i16(30).i16(10).i16(1).i16(3).u8(0).u8(0).bytes(AnsiString(Version, "A1").B)
        .u16(6);
    Bytes page2;
    page2.bytes(PageSettings(Version, 2).B).u16(5).u16(4).i16(0)
        .u16(21).i16(11).i16(12).bytes(AnsiString(Version, "zwei").B).u16(6);
    Bytes file;
    file.bytes(AnsiHeader(Version, "Old \x80 report").B).i32(2).u16(1).u16(100).u16(100);
    if (Version >= 4.0f)
        file.bytes(PageSettings(Version, 1).B);
    else
        file.bytes(PrinterInfoBody(Version >= 3.0f ? 1 : -1).B);
    // Page offsets count from the start of the records: page 1 at 0, page 2 right after page 1's
    // bytes.
    file.i32(3).ascii("usr").i32(0).i32(page1.size())
        .bytes(AnsiFont("Times New Roman", 10).B)
        .bytes(page1.B).bytes(page2.B);
    return file.B;
}

// What each page plays, with the printer settings it starts with.
QStringList PlayedPages(TIvoIvoFile& File)
{
    // Puts each page's orientation, paper and copies in front of its played calls, so one list
    // comparison covers settings and content.
    QStringList pages;
    for (int page = 1; page <= File.PageCount(); ++page) {
        TIvoPrinterSetup setup;
        File.GetPagePrinterInfo(setup, page);
        pages << QStringLiteral("page %1: orientation %2, paper %3, copies %4")
                     .arg(page).arg(setup.Orientation()).arg(setup.PaperSize()).arg(setup.Copies());
        pages << PlayedCalls(File, page, 100);
    }
    return pages;
}

}  // namespace

TEST(PageFileFormat, SavingAnOlderVersionWritesItsRecordsInTheCurrentOne)
{
    for (float version : {1.0f, 2.0f, 3.0f, 4.0f}) {
        SCOPED_TRACE(version);
        TIvoIvoFile original;
        LoadBytes(original, OldFile(version));
        const QStringList played = PlayedPages(original);
        // Confirms the one-byte text decoded as expected before anything is compared against it.
        ASSERT_TRUE(played.contains(QStringLiteral("Textout 1 2 héllo €")));

        TIvoIvoFile copy;
        LoadBytes(copy, Saved(original));
        // Once saved, the file is version 5 and must play exactly as the original, page settings
        // included.
        EXPECT_EQ(copy.Version(), 5.0f);
        EXPECT_EQ(PlayedPages(copy), played);
        EXPECT_EQ(copy.Description(), original.Description());
        EXPECT_EQ(copy.UserStream().Data(), QByteArray("usr"));
        // The start settings as a version 5 header holds them (lengths in
        // tenths of a millimetre).
        TIvoPrinterSetup start;
        // Running the original start settings through RecordBody and ReadRecordBody gives the
        // values a version 5 setup block can hold, which the copy's header must equal.
        start.ReadRecordBody(original.IvoPrinterSetup().RecordBody());
        EXPECT_TRUE(copy.IvoPrinterSetup().IsEqual(start));
        ASSERT_EQ(copy.Objects().size(), 1u);
        EXPECT_EQ(copy.Objects()[0]->LogFont, original.Objects()[0]->LogFont);

        // A copy of the second page alone plays as that page.
        TMemoryStream second;
        // Saving pages 2 to 2 alone gives a one-page file that plays like page 2.
        original.SavePagesToStream(second, 2, 2);
        TIvoIvoFile part;
        LoadBytes(part, second.Data());
        ASSERT_EQ(part.PageCount(), 1);
        EXPECT_EQ(PlayedCalls(part, 1, 100), PlayedCalls(original, 2, 100));
    }
}

TEST(PageFileFormat, SavingAnOlderVersionWithApplicationRecordsKeepsThatVersion)
{
    // The payload of an application record is its handler's to read, in the
    // encodings of the file's version: such a file is saved as it is.
    static QStringList read;
    // Registers a handler for type 1200 that reads one string through the file's own reader.
    IvoAddRecordType(1200, [](HDC, TIvoIvoFile& File) { read << File.ReadString(); });
    Bytes records;
    records.bytes(PageSettings(4.0f, 1).B).u16(5)
        .u16(1200).bytes(AnsiString(4.0f, "gr\xfc\xdf").B)
        .u16(21).i16(1).i16(2).bytes(AnsiString(4.0f, "after").B)
        .u16(6);
    Bytes file;
    file.bytes(AnsiHeader(4.0f, "\xe9t\xe9").B).i32(1).u16(1).u16(96).u16(96)
        .bytes(PageSettings(4.0f, 1).B).i32(0).i32(0)
        .bytes(AnsiFont("Arial", 9).B).bytes(records.B);
    TIvoIvoFile original;
    LoadBytes(original, file.B);
    const QStringList played = PlayedCalls(original, 1);
    // Playing the original ran the handler once, decoding the one-byte payload at version 4.
    EXPECT_EQ(read, QStringList{QStringLiteral("grüß")});

    TIvoIvoFile copy;
    LoadBytes(copy, Saved(original));
    // The copy keeps version 4, its description still decodes, and playing it runs the handler a
    // second time.
    EXPECT_EQ(copy.Version(), 4.0f);
    EXPECT_EQ(copy.Description(), QStringLiteral("été"));
    ASSERT_EQ(copy.Objects().size(), 1u);
    EXPECT_EQ(copy.Objects()[0]->LogFont, original.Objects()[0]->LogFont);
    EXPECT_EQ(PlayedCalls(copy, 1), played);
    EXPECT_EQ(read, (QStringList{QStringLiteral("grüß"), QStringLiteral("grüß")}));
}

// --- Damaged files ---

namespace {

QByteArray GoodFile()
{
    // Two pages with a font, a brush, text, a filled and an outlined rectangle: small, yet it has
    // objects, text and shapes to damage.
    TIvoIvoFile file;
    file.SetPixelsPerInchX(96);
    file.SetPixelsPerInchY(96);
    file.BeginDoc();
    TFont font;
    file.SetFont(font);
    TBrush brush;
    file.SetBrush(brush);
    file.Textout(1, 2, QStringLiteral("text"));
    file.FillRect(Rect(0, 0, 10, 10));
    file.NewPage();
    file.Rectangle(1, 1, 5, 5);
    file.EndDoc();
    TMemoryStream stream;
    file.SaveToStream(stream);
    return stream.Data();
}

// Loads Bytes and plays every page; returns the error text or "".
QString LoadAndPlay(const QByteArray& Bytes)
{
    // Any Exception turns into its message; anything else propagates and fails the test. Every
    // page plays onto one 64 × 64 device.
    try {
        TIvoIvoFile file;
        LoadBytes(file, Bytes);
        TImageDevice device(64, 64);
        for (int page = 1; page <= file.PageCount(); ++page)
            file.PlayPage(&device, page);
        return QString();
    } catch (const Exception& e) {
        return e.Message();
    }
}

}  // namespace

TEST(PageFileFormat, EveryTruncationLoadsAndPlaysWithoutCrashing)
{
    const QByteArray good = GoodFile();
    // Every prefix of the file, from empty to one byte short.
    for (int size = 0; size < good.size(); ++size) {
        // Under 11 bytes the 3 of name, 4 of key and 4 of version are not all there; beyond that
        // only a list index error may come back, the kind raised when a page selects an object the
        // table lacks.
        const QString error = LoadAndPlay(good.left(size));
        // A file too short to hold its key and version is not a page file;
        // everything else loads what is there.
        if (size < 11)
            EXPECT_EQ(error, QStringLiteral("ERROR: not an IVO file")) << size;
        else
            EXPECT_TRUE(error.isEmpty() || error.startsWith(QStringLiteral("List index"))) << size << ": "
                                                                                          << error.toStdString();
    }
}

TEST(PageFileFormat, DamagedFixturesFromTheDataFolder)
{
    // The fixtures are made by data/make_damaged.py: a small valid file with
    // one fault each. An empty error means the file loads and plays.
    struct Case { const char* fixture; const char* error; const char* why; };
    // Each row names a fixture, the exact error expected and why, which a failure prints.
    const Case cases[] = {
        {"damaged_wrong_key.ivo", "ERROR: not an IVO file", "a file with another key is not a page file"},
        {"damaged_higher_version.ivo", "This IVO File Version is not supported",
         "a later version may hold what this reader cannot know"},
        {"damaged_object_number_outside_table.ivo", "List index out of bounds (7): the page selects object 7 of 1",
         "a selection must name an entry of the object table"},
        {"damaged_truncated_in_header.ivo", "", "a header cut short loads as far as it goes, with no pages"},
        {"damaged_truncated_in_record.ivo", "", "the page ends at the record cut short"},
        {"damaged_string_past_end.ivo", "", "a string longer than the bytes left ends the page"},
        {"damaged_points_past_end.ivo", "", "a point count beyond the bytes left ends the page"},
        {"damaged_negative_block.ivo", "", "a negative block size is an empty block; the records after it play"},
        {"damaged_unknown_record_type.ivo", "", "a type neither built in nor registered ends the page"},
        {"damaged_huge_page_count.ivo", "", "the page index holds only the entries there are bytes for"},
        {"damaged_negative_page_index.ivo", "", "a page that starts outside the record stream plays nothing"},
        {"damaged_unknown_object_kind.ivo", "",
         "an entry of an unknown kind has no payload to skip; the page ends at the first record misread"},
        {"damaged_setup_length.ivo", "", "a setup length beyond the file reads what is there"},
    };
    // The fixtures folder comes from the IVO_TEST_DATA_DIR macro.
    const QDir data(QStringLiteral(IVO_TEST_DATA_DIR));
    QStringList listed;
    for (const Case& c : cases) {
        const QString name = QLatin1String(c.fixture);
        listed << name;
        EXPECT_EQ(LoadAndPlay(ReadFileBytes(data.filePath(name))), QString::fromLatin1(c.error))
            << c.fixture << ": " << c.why;
    }
    // A fixture added to the folder gets its row here.
    for (const QString& name : data.entryList({QStringLiteral("damaged_*.ivo")}, QDir::Files))
        EXPECT_TRUE(listed.contains(name)) << name.toStdString() << " has no row in the table";
}

TEST(PageFileFormat, EveryByteFlippedLoadsAndPlaysWithoutCrashing)
{
    const QByteArray good = GoodFile();
    for (int at = 0; at < good.size(); ++at) {
        // Every byte is set in turn to 0x00, 0x7F and 0xFF; the outcome is ignored.
        for (uint8_t value : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF)}) {
            QByteArray damaged = good;
            damaged[at] = char(value);
            LoadAndPlay(damaged);  // any outcome but a crash
        }
    }
}
