// The rich-text label and its drawer: measuring, continuing over pages at
// the next character, cutting, margins, the default font, and the recorded
// rich-text records played again on a device.

#include "labels/ivortfc.h"

#include "engine/kelrep.h"
#include "host/devicecontext.h"
#include "host/formfile.h"
#include "label_test_support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ivo;
using namespace ivo::test;

namespace {

// Fixture for a report with one page whose main bands print into a Recording, with the page placed
// at (50, 100) at 96 pixels per inch. A memo variable, Notes, hands out Document whenever it is
// asked for data, and Add puts rich-text labels bound to Notes into the detail band.
struct RtfReport {
    TComponent Form{nullptr};
    TKelReport* Report = new TKelReport(&Form);
    TKelGrouppage* Page = nullptr;
    Recording Rec;
    TKelExprVar* Notes = nullptr;
    QByteArray Document;

    // The page is set up before Notes so that Notes can take the page as parent and the detail
    // band's update level. Notes is initialised and updated last, so it already holds the document
    // when a test first prints.
    explicit RtfReport(const QByteArray& Rtf) : Document(Rtf)
    {
        Report->SetName("Report");
        // At 96 pixels per inch one pixel is 1440 / 96 = 15 twips, the factor the tests' twip
        // numbers use.
        Report->SetPixelsPerInch(96);
        Page = Report->ToolAddPage();
        Page->AddMainBands();
        Page->SetPrintTo(&Rec.Output());
        // These offsets reappear in the expected rectangles, e.g. Left 50 + 10 + 2 for a label at
        // 10 with a border margin of 2.
        Page->SetXPos(50);
        Page->SetYPos(100);
        Notes = new TKelExprVar(&Form);
        Notes->SetName("Notes");
        Notes->SetParent(Page);
        Notes->SetDataType(dtypeMemo);
        Notes->SetUpdateLevel(Page->Detail()->UpdateLevel());
        // The callback refers to this object's Document, so each data request reloads the same
        // bytes into a fresh stream.
        Notes->OnGetData = [this](TKelExprVar* v) {
            TMemoryStream s;
            s.SetData(Document);
            v->DataNow()->SetAsStream(s);
        };
        Notes->Initialize();
        // Marking the variable as needing an update makes the following UpdateData fetch the
        // document through OnGetData now, before any label is printed.
        Notes->SetUpdateMode(umNeedUpdate);
        Notes->UpdateData();
    }
    // Members are destroyed in reverse order, so Rec goes before Form and the page it owns.
    // Clearing the print target first keeps the page from referring to Rec's output after it is
    // gone.
    ~RtfReport() { Page->SetPrintTo(nullptr); }

    // Bounds are relative to the detail band. Every label added shares the one Notes variable, and
    // so the one document.
    TKelRichTextLabel* Add(int Left, int Top, int Width, int Height)
    {
        auto* label = new TKelRichTextLabel(&Form);
        label->SetParent(Page->Detail());
        label->SetBounds(Left, Top, Width, Height);
        label->SetVariable(Notes);
        return label;
    }
};

// The rich-text records of a page.
struct RtfDraws {
    // Rich-text draw records of the visited page, in the order the visitor meets them.
    std::vector<TIvoRecRtfDrawDocument> Records;
    // Overload resolution picks this one for rich-text records. Every other record type falls to
    // the template below and is ignored.
    void operator()(const TIvoRecRtfDrawDocument& r) { Records.push_back(r); }
    template <class R>
    void operator()(const R&)
    {
    }
    // Takes an int and ignores it, so record kinds the visitor does not know leave Records
    // untouched.
    void Unknown(int) {}
};

// Calls Records for the page, then visits that page of the recorded file and returns only its
// rich-text draw records.
std::vector<TIvoRecRtfDrawDocument> DrawsOf(RtfReport& R, int Page)
{
    R.Rec.Records(Page);
    RtfDraws draws;
    R.Rec.Output().IvoFile()->VisitPage(Page, draws);
    return draws.Records;
}

// Builds a document of bold, italic and coloured runs (colour 1 is the table's red entry), one
// paragraph per number. Thirty of them in a 300-pixel-wide label run over several pages.
QByteArray LongDocument(int Paragraphs)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red200\\green0\\blue0;}\\fs20 ";
    for (int i = 1; i <= Paragraphs; ++i)
        rtf += "{\\b Paragraph " + QByteArray::number(i) + "} of a {\\i long} description that {\\cf1 wraps}.\\par ";
    return rtf + "}";
}

// Loads the bytes into a rich-edit document and returns its text length. This is the position the
// last continuation must end at.
int TextLengthOf(const QByteArray& Rtf)
{
    TRichEditDocument document;
    document.Load(Rtf);
    return document.TextLength();
}

// Left 10 × 15 = 150 and Top 20 × 15 = 300. Right is the start of pixel 111, (110 + 1) × 15 =
// 1665, less one twip: 150 + 101 × 15 − 1 = 1664. Bottom is likewise 300 + 51 × 15 − 1 = 1064.
TEST(IvoRtfDraw, ScaleRectGivesTwipsOneTwipInsideTheNextPixel)
{
    TIvoRtfDraw draw;
    draw.SetPixelsPerInchX(96);
    draw.SetPixelsPerInchY(96);
    const TRect twips = draw.ScaleRect(TRect{10, 20, 110, 70});
    EXPECT_EQ(twips.Left, 150);
    EXPECT_EQ(twips.Top, 300);
    EXPECT_EQ(twips.Right, 150 + 101 * 15 - 1);
    EXPECT_EQ(twips.Bottom, 300 + 51 * 15 - 1);
}

TEST(IvoRtfDraw, ALineTallerThanTheRoomIsStillMeasured)
{
    TIvoRtfDraw draw;
    draw.SetPixelsPerInchX(96);
    draw.SetPixelsPerInchY(96);
    // \fs200 is 100-point text, about 133 pixels high, far taller than the 30-pixel rectangle set
    // next.
    draw.LoadFromBytes("{\\rtf1\\ansi {\\fs200 Tall}\\par small\\par}");
    draw.SetOutRect(TRect{0, 0, 300, 30});
    // The tall line (and its end of paragraph) is what fits; the height is
    // that of the last trial bottom, within one 140-twip step (about nine
    // pixels) of the rectangle's.
    EXPECT_EQ(draw.PrintCount(), 5);
    EXPECT_LE(draw.Height(), 29);
    EXPECT_GT(draw.Height(), 29 - 10);
}

// The text is three paragraphs, "one", "two" and "three". The 300-pixel rectangle holds all of it,
// so the first PrintCount equals TextLength.
TEST(IvoRtfDraw, PositionAndRangeSelectWhatIsMeasured)
{
    TIvoRtfDraw draw;
    draw.SetPixelsPerInchX(96);
    draw.SetPixelsPerInchY(96);
    draw.LoadFromBytes("{\\rtf1\\ansi one\\par two\\par three\\par}");
    draw.SetOutRect(TRect{0, 0, 300, 300});
    EXPECT_EQ(draw.TextLength(), 13);
    EXPECT_EQ(draw.PrintCount(), 13);
    // Starting after "one" and its paragraph end leaves 13 − 4 = 9 characters.
    draw.SetPosition(4);
    EXPECT_EQ(draw.PrintCount(), 9);
    // Ending the range at 8 keeps just "two" and its paragraph end, 8 − 4 = 4 characters.
    draw.SetRangeEnd(8);
    EXPECT_EQ(draw.PrintCount(), 4);
    // A position at the text's end measures nothing, and the height is then zero too.
    draw.SetPosition(13);
    EXPECT_EQ(draw.PrintCount(), 0);
    EXPECT_EQ(draw.Height(), 0);
}

TEST(KelRichTextLabel, ContinuesOnTheNextPageAtTheNextCharacter)
{
    // A single border gives the label a border margin of 2. The label starts 5 pixels into the
    // band on the first page only.
    RtfReport r(LongDocument(30));
    auto* label = r.Add(10, 5, 300, 40);
    label->SetStretch(true);
    label->SetBorderType(btSingle);
    label->StartPrint();
    int pages = 1;
    // The first page offers 200 pixels, and every later page 300. The cap of 50 pages ends the
    // loop if the label never reports that it is done.
    int space = 200;
    while (!label->EndPrint() && pages < 50) {
        const int need = label->SpendHeight(r.Page, space);
        EXPECT_LE(need, space) << "page " << pages;
        // A continuation asks for one pixel more than it then uses.
        const int used = label->PrintHeight(r.Page, space, need);
        EXPECT_GE(used, need - 1) << "page " << pages;
        EXPECT_LE(used, need) << "page " << pages;
        // A new page is recorded only while text is left, so the loop's page count equals the
        // number of recorded pages.
        if (!label->EndPrint()) {
            r.Rec.NewPage();
            ++pages;
            space = 300;
        }
    }
    ASSERT_TRUE(label->EndPrint());
    ASSERT_GT(pages, 2);
    int32_t next = 0;
    TIvoIvoFile& file = *r.Rec.Output().IvoFile();
    // The first page's record names the stored document; the file must keep the label's bytes
    // unchanged.
    const int32_t document = DrawsOf(r, 1).at(0).Document;
    EXPECT_EQ(file.RichTextDocument(document), r.Document);
    for (int p = 1; p <= pages; ++p) {
        const std::vector<TIvoRecRtfDrawDocument> draws = DrawsOf(r, p);
        ASSERT_EQ(draws.size(), 1u) << "page " << p;
        // Every page draws from the one document stored on the first.
        EXPECT_EQ(draws[0].Document, document) << "page " << p;
        // Each page starts where the previous one ended, so no character is drawn twice or
        // skipped.
        EXPECT_EQ(draws[0].StartPos, next) << "page " << p;
        EXPECT_GT(draws[0].EndPos, draws[0].StartPos);
        // Inside the border margin; the continuation starts one pixel below the band's top.
        EXPECT_EQ(draws[0].Rect.Left, 50 + 10 + 2);
        EXPECT_EQ(draws[0].Rect.Top, p == 1 ? 100 + 5 + 2 : 100 + 1 + 2);
        next = draws[0].EndPos;
    }
    EXPECT_EQ(next, TextLengthOf(r.Document)) << "the last page ends with the last character";
}

// Without stretch the label takes its box height whatever space is offered, and it is finished
// after one print.
TEST(KelRichTextLabel, WithoutStretchTheDocumentIsCutAtTheBox)
{
    RtfReport r(LongDocument(30));
    auto* label = r.Add(0, 0, 300, 80);
    label->StartPrint();
    EXPECT_EQ(label->SpendHeight(r.Page, 1000), 80);
    EXPECT_EQ(label->PrintHeight(r.Page, 1000, 80), 80);
    EXPECT_TRUE(label->EndPrint());
    const std::vector<TIvoRecRtfDrawDocument> draws = DrawsOf(r, 1);
    ASSERT_EQ(draws.size(), 1u);
    // The box less 2 × BorderMargin and BottomMargin: 80 − 4 − 20.
    EXPECT_EQ(draws[0].Rect.Bottom - draws[0].Rect.Top, 56);
    EXPECT_EQ(draws[0].StartPos, 0);
    EXPECT_LT(draws[0].EndPos, TextLengthOf(r.Document));
    // A drawer measuring the same document with the label's font in the recorded rectangle must
    // stop at the recorded end position. This ties the cut to what the drawer says fits.
    TIvoRtfDraw measure;
    measure.SetPixelsPerInchX(96);
    measure.SetPixelsPerInchY(96);
    measure.LoadFromBytes(r.Document);
    measure.SetFont(*label->Font());
    measure.SetOutRect(draws[0].Rect);
    EXPECT_EQ(draws[0].EndPos, measure.PrintCount());
}

TEST(KelRichTextLabel, BottomMarginKeepsRoomBelowTheText)
{
    // BottomMargin defaults to 20 pixels, and a stretching label adds exactly that below its text.
    RtfReport r("{\\rtf1\\ansi Short text.\\par}");
    auto* label = r.Add(0, 10, 300, 20);
    label->SetStretch(true);
    EXPECT_EQ(label->BottomMargin(), 20);
    label->StartPrint();
    const int withMargin = label->SpendHeight(r.Page, 500);
    label->SetBottomMargin(0);
    // StartPrint is called again so the second measurement starts from the document's beginning
    // rather than continuing the first.
    label->StartPrint();
    const int withoutMargin = label->SpendHeight(r.Page, 500);
    EXPECT_EQ(withMargin - withoutMargin, 20);
    // One line of 12-point text, the margins and the label's top.
    EXPECT_GT(withoutMargin, 10 + 4 + 15);
}

TEST(KelRichTextLabel, DefaultFontGivesPlainTextTheLabelsFont)
{
    // The data has no rich-text header, so it is loaded as plain text.
    RtfReport r("A plain text description without any format.");
    auto* label = r.Add(0, 0, 400, 20);
    label->SetStretch(true);
    label->Font()->SetSize(28);
    label->StartPrint();
    const int plain = label->SpendHeight(r.Page, 500);
    // With SetDefaultFont the label's 28-point font replaces the document's own size. The draw
    // record carries the flag for playback.
    label->SetSetDefaultFont(true);
    label->StartPrint();
    const int withFont = label->SpendHeight(r.Page, 500);
    // 28 points against the document's 12: at least 16 points (21 pixels) more.
    EXPECT_GT(withFont - plain, 20);
    label->PrintHeight(r.Page, 500, withFont);
    const std::vector<TIvoRecRtfDrawDocument> draws = DrawsOf(r, 1);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_TRUE(draws[0].SetDefFont);
}

// Without a variable a stretching label takes no height, prints nothing and is finished at once.
// Its display text names what is missing.
TEST(KelRichTextLabel, WithoutVariableItPrintsNothingInStretchingBands)
{
    RtfReport r("{\\rtf1 x}");
    auto* label = r.Add(0, 0, 100, 20);
    label->SetVariable(nullptr);
    label->SetStretch(true);
    label->StartPrint();
    EXPECT_EQ(label->SpendHeight(r.Page, 100), 0);
    EXPECT_EQ(label->PrintHeight(r.Page, 100, 100), 0);
    EXPECT_TRUE(label->EndPrint());
    EXPECT_EQ(label->DisplayText(), QStringLiteral("Fill in variable."));
}

TEST(KelRichTextLabel, RecordedPagePlaysOnAnImage)
{
    // The colour table's entry 1 is blue, and \fs48 makes the title 24 points bold.
    RtfReport r("{\\rtf1\\ansi{\\colortbl;\\red0\\green0\\blue255;}{\\cf1\\b\\fs48 BLUE TITLE}\\par}");
    auto* label = r.Add(0, 0, 400, 80);
    label->StartPrint();
    label->PrintHeight(r.Page, 200, 80);
    r.Rec.Records(1);
    TImageDevice device(600, 300, 96, 96);
    r.Rec.Output().IvoFile()->PlayPage(&device, 1);
    // The label sits at the page origin (50, 100), so this 250 × 50 area covers the title's first
    // line. Counting clearly blue pixels shows the played record drew it in its colour.
    int blue = 0;
    const QImage& image = device.Image();
    for (int y = 100; y < 150; ++y)
        for (int x = 50; x < 300; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 150 && c.red() < 100 && c.green() < 100)
                ++blue;
        }
    EXPECT_GT(blue, 100) << "the RtfDraw record drew the blue title where the label was";
}

TEST(KelRichTextLabel, ReadsAndWritesItsPropertiesInAForm)
{
    TFormRoot original;
    original.SetName("NotesForm");
    auto* report = new TKelReport(&original);
    report->SetName("Report");
    TKelGrouppage* page = report->ToolAddPage();
    page->AddMainBands();
    auto* notes = new TKelExprVar(&original);
    notes->SetName("NotesVar");
    notes->SetParent(page);
    auto* label = new TKelRichTextLabel(&original);
    label->SetName("Notes");
    label->SetParent(page->Detail());
    label->SetVariable(notes);
    label->SetStretch(true);
    label->SetBottomMargin(8);
    label->SetSetDefaultFont(true);
    label->SetBorderType(btUnderLine);
    // Setting the variable also sets the caption to the variable's name.
    EXPECT_EQ(label->Caption(), QStringLiteral("NotesVar")) << "setting the variable sets the caption";

    const QString written = QString::fromUtf8(WriteForm(original));
    // The label's block runs from its object line to the first "end" at that indentation.
    // Searching only inside it keeps another component's properties from matching.
    const QString part = written.section("object Notes: TKelRichTextLabel", 1).section("\n    end", 0, 0);
    EXPECT_TRUE(part.contains("Variable = NotesVar")) << part.toStdString();
    EXPECT_TRUE(part.contains("BottomMargin = 8"));
    EXPECT_TRUE(part.contains("SetDefaultFont = True"));
    EXPECT_TRUE(part.contains("Stretch = True"));

    // An older file's AutoSize is read and ignored; BottomMargin is stored
    // even at its default.
    QString older = written;
    // The replacement uses the eight-space indentation of the label's property lines. BottomMargin
    // 20 is the default, so the final write checks that a default value is still written.
    older.replace("BottomMargin = 8", "AutoSize = True\n        BottomMargin = 20");
    TFormRoot again;
    ReadForm(older.toUtf8(), "older.kfm", again);
    auto* read = dynamic_cast<TKelRichTextLabel*>(again.FindComponent("Notes"));
    ASSERT_NE(read, nullptr);
    // The variable is stored by name and resolved to the component of that name in the form read
    // back.
    EXPECT_EQ(read->Variable(), again.FindComponent("NotesVar"));
    EXPECT_EQ(read->BottomMargin(), 20);
    EXPECT_TRUE(read->SetDefaultFont());
    EXPECT_TRUE(read->Stretch());
    EXPECT_EQ(read->BorderType(), btUnderLine);
    EXPECT_TRUE(QString::fromUtf8(WriteForm(again)).contains("BottomMargin = 20"));
}

}  // namespace
