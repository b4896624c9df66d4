// Rich text in page files: a document drawn on many pages is stored once
// (an RtfDocument record) and drawn by range (RtfDrawDocument records that
// name it), kept when pages are saved alone, read and laid out once by the
// player, and drawn as the record that carries its document draws it.

#include "pagefile_support.h"

#include "host/sysutils.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <functional>

using namespace ivo;
using namespace ivo::test;

namespace {

// A document of about Size bytes: numbered paragraphs.
QByteArray Document(int Size, const char* Word = "note")
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 ";
    // The loop checks the size before each paragraph, so the text stops at the first paragraph
    // that reaches Size; with the closing brace the result is always longer than Size, never
    // shorter.
    for (int i = 1; rtf.size() < Size; ++i)
        rtf += "Paragraph " + QByteArray::number(i) + " of the " + Word + ".\\par ";
    return rtf + "}";
}

// Visitor handed to VisitPage: it counts stored documents and keeps copies of both kinds of draw
// record, so a test can compare what a page names with what it carries.
struct TRichTextRecords {
    int Stored = 0;                         // RtfDocument records
    std::vector<TIvoRecRtfDrawDocument> Draws;
    std::vector<TIvoRecRtfDraw> Inline;     // RtfDraw records, document and all
    // Catch-all for every other record type, which is ignored; the exact overloads below win over
    // this template for the three rich-text records.
    template <class R>
    void operator()(const R&)
    {
    }
    void operator()(const TIvoRecRtfDocument&) { ++Stored; }
    void operator()(const TIvoRecRtfDrawDocument& R) { Draws.push_back(R); }
    void operator()(const TIvoRecRtfDraw& R) { Inline.push_back(R); }
    // Unknown record types are ignored too.
    void Unknown(int) {}
};

TRichTextRecords RichTextOf(TIvoIvoFile& File)
{
    TRichTextRecords records;
    // Pages are numbered from 1, and one visitor collects across all pages, so Draws holds the
    // draw records in page order.
    for (int page = 1; page <= File.PageCount(); ++page)
        EXPECT_TRUE(File.VisitPage(page, records)) << "page " << page;
    return records;
}

// Pages pages, each drawing the next tenth of the documents named by
// Order (an index into Documents per page), as a rich-text label does.
std::unique_ptr<TIvoIvoFile> Record(const std::vector<QByteArray>& Documents, const std::vector<int>& Order,
                                    bool FreshStreams)
{
    auto file = std::make_unique<TIvoIvoFile>();
    file->SetPixelsPerInchX(96);
    file->SetPixelsPerInchY(96);
    file->BeginDoc();
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    file->SetFont(font);
    // One stream per document, shared by every page that draws it; the vector lives until after
    // EndDoc has returned.
    std::vector<std::unique_ptr<TMemoryStream>> streams;
    for (const QByteArray& document : Documents) {
        streams.push_back(std::make_unique<TMemoryStream>());
        streams.back()->SetData(document);
    }
    for (size_t page = 0; page < Order.size(); ++page) {
        if (page > 0)
            file->NewPage();
        // Page index n draws positions 10n to 10n+10; for example, the third page (index 2) draws
        // 20 to 30, which the tests read back as StartPos.
        const int32_t start = int32_t(page) * 10;
        if (FreshStreams) {
            // The same bytes, handed over in a stream of their own.
            TMemoryStream stream;
            stream.WriteBuffer(Documents[size_t(Order[page])].constData(), Documents[size_t(Order[page])].size());
            file->RtfDraw(TRect{50, 50, 400, 600}, &stream, start, start + 10, false);
        } else {
            file->RtfDraw(TRect{50, 50, 400, 600}, streams[size_t(Order[page])].get(), start, start + 10, false);
        }
    }
    file->EndDoc();
    return file;
}

std::unique_ptr<TIvoIvoFile> Reloaded(std::function<void(TStream&)> Save)
{
    TMemoryStream saved;
    Save(saved);
    auto file = std::make_unique<TIvoIvoFile>();
    // Rewinding is needed because Save leaves the position at the end of what it wrote; otherwise
    // loading would start past the saved bytes.
    saved.SetPosition(0);
    file->LoadFromStream(saved);
    return file;
}

struct TStoreCase {
    const char* Name;
    bool FreshStreams;
};

class PageFileRichTextStore : public testing::TestWithParam<TStoreCase> {};

TEST_P(PageFileRichTextStore, ADocumentDrawnOnEveryPageIsStoredOnce)
{
    // 100 kB on 40 pages: the file holds the document once and some bytes
    // per page, not 40 copies of it.
    const QByteArray document = Document(100000);
    const std::unique_ptr<TIvoIvoFile> file = Record({document}, std::vector<int>(40, 0), GetParam().FreshStreams);
    // The bound allows the document once plus 200 bytes per page, that is, just over 100000 plus
    // 8000, far below the roughly 4 MB that forty copies would take.
    EXPECT_LT(file->Stream()->Size(), document.size() + 40 * 200);
    const TRichTextRecords records = RichTextOf(*file);
    EXPECT_EQ(records.Stored, 1);
    EXPECT_TRUE(records.Inline.empty());
    ASSERT_EQ(records.Draws.size(), 40u);
    for (size_t page = 0; page < records.Draws.size(); ++page) {
        // Every page names the same stored document and page n starts at (n-1)*10; Size is 25 on
        // every page, the same value the hand-written draw-document records use.
        EXPECT_EQ(records.Draws[page].Document, records.Draws[0].Document) << "page " << page + 1;
        EXPECT_EQ(records.Draws[page].StartPos, int32_t(page) * 10);
        EXPECT_EQ(records.Draws[page].Size, 25);
    }
    // The stored bytes, read back by the offset the draws name, equal the recorded document
    // exactly.
    EXPECT_EQ(file->RichTextDocument(records.Draws[0].Document), document);
}

// The name generator uses each case's Name, so the runs show up with the suffixes SameBytes and
// EqualBytesAnew.
INSTANTIATE_TEST_SUITE_P(Cases, PageFileRichTextStore,
                         testing::Values(
                             // A label hands over its loaded bytes, shared, on every page.
                             TStoreCase{"SameBytes", false},
                             // An application's stream of equal bytes, new for every page.
                             TStoreCase{"EqualBytesAnew", true}),
                         [](const testing::TestParamInfo<TStoreCase>& Info) { return std::string(Info.param.Name); });

TEST(PageFileRichText, DistinctDocumentsAreStoredOnceEach)
{
    const QByteArray a = Document(3000, "first"), b = Document(3000, "second");
    // Pages draw a, b, a, b, b; two stored records must serve all five draws.
    const std::unique_ptr<TIvoIvoFile> file = Record({a, b}, {0, 1, 0, 1, 1}, false);
    const TRichTextRecords records = RichTextOf(*file);
    EXPECT_EQ(records.Stored, 2);
    ASSERT_EQ(records.Draws.size(), 5u);
    EXPECT_NE(records.Draws[0].Document, records.Draws[1].Document);
    EXPECT_EQ(records.Draws[2].Document, records.Draws[0].Document);
    EXPECT_EQ(records.Draws[4].Document, records.Draws[1].Document);
    EXPECT_EQ(file->RichTextDocument(records.Draws[2].Document), a);
    EXPECT_EQ(file->RichTextDocument(records.Draws[3].Document), b);
}

TEST(PageFileRichText, SavedPagesCarryTheDocumentsTheyDraw)
{
    const QByteArray a = Document(20000, "first"), b = Document(20000, "second");
    // Pages draw a, b, a, a, b, a.
    const std::unique_ptr<TIvoIvoFile> file = Record({a, b}, {0, 1, 0, 0, 1, 0}, false);
    struct TCase {
        const char* Name;
        int First, Last;
        std::vector<QByteArray> Drawn;  // the documents of the saved pages, in order
    };
    // Pages that do not start the file draw documents stored on pages left
    // out: the copy stores them again, once each.
    for (const TCase& c : {TCase{"Whole", 1, 6, {a, b, a, a, b, a}}, TCase{"FromTheStart", 1, 2, {a, b}},
                           TCase{"Later", 3, 5, {a, a, b}}, TCase{"OnePage", 5, 5, {b}}}) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<TIvoIvoFile> copy = Reloaded([&](TStream& Target) {
            // Saving the full range goes through SaveToStream, so the Whole case checks that path
            // rather than SavePagesToStream.
            if (c.First == 1 && c.Last == file->PageCount())
                file->SaveToStream(Target);
            else
                file->SavePagesToStream(Target, c.First, c.Last);
        });
        ASSERT_EQ(copy->PageCount(), c.Last - c.First + 1);
        const TRichTextRecords records = RichTextOf(*copy);
        ASSERT_EQ(records.Draws.size(), c.Drawn.size());
        int distinct = 0;
        // distinct is how many of a and b the saved pages draw: 2 for Later (a, a, b) and 1 for
        // OnePage (b).
        for (const QByteArray& d : {a, b})
            distinct += std::count(c.Drawn.begin(), c.Drawn.end(), d) > 0;
        EXPECT_EQ(records.Stored, distinct);
        for (size_t i = 0; i < c.Drawn.size(); ++i) {
            EXPECT_EQ(copy->RichTextDocument(records.Draws[i].Document), c.Drawn[i]) << "page " << i + 1;
            // Positions keep their page in the first file: in Later the copy's first page was page
            // 3, so it starts at 20.
            EXPECT_EQ(records.Draws[i].StartPos, int32_t(c.First - 1 + int(i)) * 10);
        }
        // Each stored document of about 20001 bytes is allowed up to 20100, and up to 300 bytes go
        // to each of at most six pages.
        EXPECT_LT(copy->Stream()->Size(), distinct * 20100 + 6 * 300);
    }
}

// The page as the player draws it on a white image at 96 pixels per inch.
QImage Played(TIvoIvoFile& File, int Page)
{
    // 500 by 700 pixels covers the 50,50 to 400,600 rectangle that every test draws into.
    TImageDevice device(500, 700, 96, 96);
    File.PlayPage(&device, Page);
    return device.Image();
}

// Counts non-white pixels; QRect's right and bottom are inclusive, so QRect(50, 50, 350, 100)
// covers x 50 to 399 and y 50 to 149.
int Inked(const QImage& Image, const QRect& Area)
{
    int inked = 0;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x)
            inked += Image.pixelColor(x, y) != QColor(Qt::white);
    return inked;
}

TEST(PageFileRichText, ARangeDrawsAsTheRecordCarryingItsDocumentDraws)
{
    const QByteArray document = Document(4000);
    const std::unique_ptr<TIvoIvoFile> shared = Record({document}, {0, 0, 0}, false);
    // The same pages as older files have them.
    TIvoIvoFile carried;
    carried.SetPixelsPerInchX(96);
    carried.SetPixelsPerInchY(96);
    carried.BeginDoc();
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    carried.SetFont(font);
    for (int page = 0; page < 3; ++page) {
        if (page > 0)
            carried.NewPage();
        // Each page carries its own copy of the document in an RtfDraw record, sized 25 plus the
        // document's length, and draws the same range as the shared file's page.
        carried.WriteRecord(TIvoRecRtfDraw{int32_t(25 + document.size()), TRect{50, 50, 400, 600}, false, page * 10,
                                           page * 10 + 10, {document}});
    }
    carried.EndDoc();
    // Pages are played out of order, page 3 first, so a range is drawn before pages 1 and 2 have
    // been played.
    for (const int page : {3, 1, 2}) {
        const QImage drawn = Played(*shared, page);
        EXPECT_EQ(drawn, Played(carried, page)) << "page " << page;
        // More than 100 inked pixels in the top band show that text was drawn, so the equality
        // above cannot pass on two blank images.
        EXPECT_GT(Inked(drawn, QRect(50, 50, 350, 100)), 100) << "page " << page;
    }
}

TEST(PageFileRichText, ThePlayerReadsAndLaysOutADocumentOnceForItsPages)
{
    const QByteArray a = Document(5000, "first"), b = Document(5000, "second");
    const std::unique_ptr<TIvoIvoFile> file = Record({a, b}, {0, 0, 1, 0}, false);
    std::vector<TRichEditDocument*> documents;
    std::vector<QByteArray> bytes;
    // The global drawer is swapped for one that only records each request; it is put back before
    // the assertions, so a failing ASSERT cannot leave installed a lambda that refers to locals.
    const TIvoRichTextDrawer installed = IvoDrawRichText;
    IvoDrawRichText = [&](HDC, const TIvoRichTextRequest& Request) {
        documents.push_back(Request.Document);
        bytes.push_back(Request.RichText);
    };
    // Pages draw a, a, b, a, and page 1 is then played again, which gives five requests.
    for (int page = 1; page <= 4; ++page)
        Played(*file, page);
    Played(*file, 1);
    IvoDrawRichText = installed;
    ASSERT_EQ(documents.size(), 5u);
    EXPECT_NE(documents[0], nullptr);
    // The same TRichEditDocument pointer on every draw of a, including the replay of page 1, shows
    // the document is read and laid out once and then kept.
    EXPECT_EQ(documents[1], documents[0]);
    EXPECT_NE(documents[2], documents[0]);
    EXPECT_EQ(documents[3], documents[0]);
    EXPECT_EQ(documents[4], documents[0]);
    EXPECT_TRUE(documents[0]->PlainText().startsWith(QStringLiteral("Paragraph 1 of the first")));
    // The third request, from page 3, hands the drawer the bytes of b.
    EXPECT_EQ(bytes[2], b);
}

TEST(PageFileRichText, ARecordNamingNoDocumentDrawsNothing)
{
    TIvoIvoFile file;
    file.SetPixelsPerInchX(96);
    file.SetPixelsPerInchY(96);
    file.BeginDoc();
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    file.SetFont(font);
    file.Textout(10, 10, QStringLiteral("before"));
    // Draw-document records naming offset 0, an offset far past the end, and a negative one.
    file.WriteRecord(TIvoRecRtfDrawDocument{25, TRect{50, 50, 400, 600}, false, 0, 10, 0});
    file.WriteRecord(TIvoRecRtfDrawDocument{25, TRect{50, 50, 400, 600}, false, 0, 10, 1 << 30});
    file.WriteRecord(TIvoRecRtfDrawDocument{25, TRect{50, 50, 400, 600}, false, 0, 10, -5});
    file.Textout(10, 30, QStringLiteral("after"));
    file.EndDoc();
    EXPECT_TRUE(file.RichTextDocument(0).isEmpty()) << "offset 0 holds a printer-setup record";
    EXPECT_TRUE(file.RichTextDocument(1 << 30).isEmpty());
    // Only the font and the two texts are played; none of the three records reaches the export
    // target.
    EXPECT_EQ(PlayedCalls(file, 1), (QStringList{QStringLiteral("SetLogFont Arial 8"), QStringLiteral("Textout 10 10 before"),
                                                QStringLiteral("Textout 10 30 after")}));
    // Nothing is drawn anywhere in the rectangle the records name.
    EXPECT_EQ(Inked(Played(file, 1), QRect(50, 50, 350, 550)), 0);
}

}  // namespace
