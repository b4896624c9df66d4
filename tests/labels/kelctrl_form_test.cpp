/*
 * Checks that the label classes survive the text form format. ReadForm builds components from form
 * text into a TFormRoot, and the tests fetch them by name with FindComponent and dynamic_cast and
 * check each property. They then WriteForm the tree and, in the first three tests, read the text
 * back and require the second write to equal the first. TLabelTestBand is the parent of every
 * label in the first, third and fourth tests, and it records the labels that join it so their
 * order can be checked. The second test instead builds a report page in code and checks that
 * references between labels, variables and levels are restored by name.
 */
#include "labels/kelctrl.h"

#include "engine/kelrep.h"

#include "host/formfile.h"
#include "host/typinfo.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <vector>

using namespace ivo;

namespace {

// The smallest band labels accept, so that the label classes can be read
// and written without a whole report.
class TLabelTestBand : public TCustomPanel, public TKelLabelBand {
    IVO_CLASS(TLabelTestBand, TCustomPanel)

public:
    using TCustomPanel::TCustomPanel;
    // Returns no page, so anything that asks this band for its page gets null; these tests only
    // stream properties and never print through the band.
    TKelLabelPage* LabelPage() const override { return nullptr; }
    // Appends in call order; the first test expects Notes, Title, Sum, the order the form text
    // lists them, so sorting or de-duplicating here would break that check.
    void InsertLabel(TControl* Label) override { FLabels.push_back(Label); }
    // std::erase drops every copy of the pointer and does nothing when it is absent.
    void RemoveLabel(TControl* Label) override { std::erase(FLabels, Label); }
    // Null level as well; the total label in kForm turns AutoLevel off and stores no Level line.
    TKelLevel* UpdateLevel() const override { return nullptr; }

    // Public so the tests can compare the join order directly.
    std::vector<TControl*> FLabels;
};

// Registers the band so that the class name TLabelTestBand in the form text can be matched to this
// class when the form is read.
IVO_REGISTER_CLASSES(LabelTestBand)
{
    RegisterClass<TLabelTestBand>();
}

// Notes stores AutoSize = True on purpose, because the test expects it to be read but dropped.
// Title uses a list property written as a parenthesised list of strings, and Sum turns both
// AutoSize and AutoLevel off. Dotted names such as DataFormat.DisplayFormat set a property of a
// nested object.
const char* const kForm = R"(object Form: TFormRoot
  object Band: TLabelTestBand
    Left = 0
    Top = 0
    Width = 600
    Height = 80
    object Notes: TKelvarlabel
      Left = 10
      Top = 2
      Width = 200
      Height = 17
      AutoSize = True
      AlignHorizontal = laRight
      Shade = spLight
      WrapText = True
      Stretch = True
      WrapHeightPercent = 150
      JustifyMemo = True
      DataFormat.DisplayFormat = '#,##0.00'
      SuppressRepeats = True
      Row = 2
    end
    object Title: TKelTextLabel
      Left = 220
      Top = 2
      Width = 100
      Height = 17
      AutoSize = True
      Caption = 'Orders'
      BorderType = btSingle
      Lines = (
        'first'
        'second')
    end
    object Sum: TKelTotalvarLabel
      Left = 330
      Top = 2
      Width = 80
      Height = 17
      AutoSize = False
      AutoLevel = False
      TotalType = ttAverage
      DataFormat.Digits = 3
    end
  end
end
)";

}  // namespace

TEST(KelLabelForm, ReadsAndWritesTheLabelsProperties)
{
    TFormRoot root;
    ReadForm(kForm, "labels.kfm", root);
    // A missing name or the wrong class gives null, and the ASSERT below stops the test before any
    // of these pointers is used.
    auto* band = dynamic_cast<TLabelTestBand*>(root.FindComponent("Band"));
    auto* notes = dynamic_cast<TKelvarlabel*>(root.FindComponent("Notes"));
    auto* title = dynamic_cast<TKelTextLabel*>(root.FindComponent("Title"));
    auto* sum = dynamic_cast<TKelTotalvarLabel*>(root.FindComponent("Sum"));
    ASSERT_TRUE(band && notes && title && sum);
    EXPECT_EQ(band->FLabels, (std::vector<TControl*>{notes, title, sum})) << "labels joined their band";

    EXPECT_EQ(notes->AlignHorizontal(), laRight);
    EXPECT_EQ(notes->Shade(), spLight);
    // Transparent is not in kForm, so this checks its default value.
    EXPECT_FALSE(notes->Transparent());
    EXPECT_TRUE(notes->WrapText());
    EXPECT_EQ(notes->WrapHeightPercent(), 150);
    EXPECT_TRUE(notes->JustifyMemo());
    EXPECT_EQ(notes->DataFormat()->DisplayFormat(), "#,##0.00");
    EXPECT_TRUE(notes->SuppressRepeats());
    EXPECT_EQ(notes->Row(), 2);
    // The form says True, so false here means the value was consumed without being applied.
    EXPECT_FALSE(notes->AutoSize()) << "a variable label's stored AutoSize is read and ignored";
    EXPECT_TRUE(title->AutoSize());
    EXPECT_EQ(title->Caption(), "Orders");
    EXPECT_EQ(title->BorderType(), btSingle);
    EXPECT_EQ(title->Lines(), (QStringList{"first", "second"}));
    EXPECT_FALSE(sum->AutoLevel());
    EXPECT_EQ(sum->TotalType(), ttAverage);
    EXPECT_EQ(sum->DataFormat()->Digits(), 3);

    const QString written = QString::fromUtf8(WriteForm(root));
    // A section from field 0 to field 0 keeps everything before the first "object Title": the form
    // and band headers plus the whole Notes block. The checks on notesPart therefore look at Notes
    // alone.
    const QString notesPart = written.section("object Title", 0, 0);
    EXPECT_FALSE(notesPart.contains("AutoSize")) << "never written for variable labels";
    EXPECT_TRUE(written.contains("AutoSize = True")) << "text labels store it";
    EXPECT_TRUE(notesPart.contains("WrapHeightPercent = 150"));
    // No label in kForm sets BorderMargin, so any occurrence would mean a default value was
    // written.
    EXPECT_FALSE(written.contains("BorderMargin")) << "defaults stay out";
    // A section from field 1 onward is everything after the Sum header. Sum never sets
    // AlignHorizontal in kForm.
    EXPECT_FALSE(written.section("object Sum", 1).contains("AlignHorizontal"))
        << "laRight is the total label's default";

    // Reading the written text and writing it again must give the same text, so the written form
    // is a fixed point.
    TFormRoot again;
    ReadForm(written.toUtf8(), "written.kfm", again);
    EXPECT_EQ(QString::fromUtf8(WriteForm(again)), written);
}

TEST(KelLabelForm, ReportLabelsKeepTheirReferencesThroughAFormFile)
{
    TFormRoot original;
    original.SetName("OrdersForm");
    auto* report = new TKelReport(&original);
    report->SetName("Report");
    // ToolAddPage creates the page inside the report. After AddMainBands, the test reaches the
    // page's Detail() and Foot() bands.
    TKelGrouppage* page = report->ToolAddPage();
    page->AddMainBands();
    auto* amount = new TKelExprVar(&original);
    amount->SetName("AmountVar");
    amount->SetParent(page);
    // The variables are parented to the page, not a band, and take the detail band's update level.
    amount->SetUpdateLevel(page->Detail()->UpdateLevel());
    auto* total = new TKelTotalvar(&original);
    total->SetName("AmountTotal");
    total->SetParent(page);
    total->SetVariable(amount);
    total->SetUpdateLevel(page->Detail()->UpdateLevel());

    auto* value = new TKelvarlabel(&original);
    value->SetName("AmountLabel");
    value->SetParent(page->Detail());
    value->SetVariable(amount);
    value->SetBounds(300, 2, 80, 17);
    auto* sum = new TKelTotalvarLabel(&original);
    sum->SetName("AmountSum");
    sum->SetParent(page->Detail());
    sum->SetTotalVariable(total);
    // With AutoLevel off, the label keeps the level set on the next line: the foot band's. The
    // loaded copy must match it.
    sum->SetAutoLevel(false);
    sum->SetLevel(page->Foot()->UpdateLevel());
    sum->SetBounds(300, 20, 80, 17);

    const QByteArray text = WriteForm(original);
    TFormRoot loaded;
    ReadForm(text, "orders.kfm", loaded);
    // The page is found by the name ToolAddPage gave it, not by a fixed name.
    auto* loadedPage = dynamic_cast<TKelPage*>(loaded.FindComponent(page->Name()));
    auto* loadedValue = dynamic_cast<TKelvarlabel*>(loaded.FindComponent("AmountLabel"));
    auto* loadedSum = dynamic_cast<TKelTotalvarLabel*>(loaded.FindComponent("AmountSum"));
    ASSERT_TRUE(loadedPage && loadedValue && loadedSum);
    // Each reference must point at the loaded component of the same name, not at the original
    // component.
    EXPECT_EQ(loadedValue->Variable(), loaded.FindComponent("AmountVar"));
    EXPECT_EQ(loadedSum->TotalVariable(), loaded.FindComponent("AmountTotal"));
    EXPECT_EQ(loadedSum->Level(), loadedPage->Foot()->UpdateLevel());
    // Both labels joined the loaded detail band in the order they were written. A page count of 2
    // shows that no label was counted twice.
    EXPECT_EQ(loadedPage->Detail()->Labels(), (std::vector<TControl*>{loadedValue, loadedSum}));
    EXPECT_EQ(loadedPage->Labels().size(), 2u);
    // Byte-for-byte equality with the first write.
    EXPECT_EQ(WriteForm(loaded), text);
}

namespace {

// A 2 × 1 PNG behind its class name, as a picture's Data stores it.
QByteArray PictureData()
{
    // A 2 × 1 RGB32 image in one colour, encoded as PNG into png through a QBuffer.
    QImage image(2, 1, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The leading byte 9 is the length of the nine-letter class name that follows; the PNG bytes
    // come after it.
    return QByteArray("\x09TPngImage") + png;
}

// Picture.Data = {%1} is a placeholder filled at run time with the hex of PictureData. Pen, Brush
// and BarCodeBrush use dotted names into nested objects.
const char* const kGraphicForm = R"(object Form: TFormRoot
  object Band: TLabelTestBand
    Left = 0
    Top = 0
    Width = 600
    Height = 80
    object Photo: TKelImageLabel
      Left = 10
      Top = 2
      Width = 100
      Height = 60
      Picture.Data = {%1}
      Center = True
      KeepAspect = True
      KeepBorderAspect = True
      Stretch = True
      BorderType = btSingle
    end
    object Paid: TKelCheckLabel
      Left = 120
      Top = 2
      Width = 12
      Height = 12
      Transparent = False
      Pen.Color = clRed
      Pen.Width = 3
      CheckStyle = csCheck
      BorderType = btSingle
      Shade = spLight
    end
    object Badge: TKelShape
      Left = 140
      Top = 2
      Width = 40
      Height = 40
      Brush.Color = clYellow
      Pen.Width = 2
      ShapeType = sstRoundSquare
    end
    object Rule: TKelLine
      Left = 190
      Top = 2
      Width = 100
      Height = 10
      Pen.Width = 2
      AlignVertical = laTop
      AlignHorizontal = laCenter
      LineType = ltDiagonalRight
    end
    object Divider: TKelVerticalDivider
      Left = 300
      Top = 1
      Width = 4
      Height = 79
      DividerWidth = 3
      DividerColor = clNavy
    end
    object Code: TKelBarCodeLabel
      Left = 320
      Top = 2
      Width = 200
      Height = 40
      Direction = bdVertical
      NarrowWidth = 10
      WideWidth = 25
      BarCodeBrush.Color = clBlue
      AlignVertical = laMiddle
      AlignHorizontal = laCenter
      BorderMargin = 4
      BarCodeType = bct2of5
      WidthInInches_1000 = True
    end
  end
end
)";

}  // namespace

TEST(KelLabelForm, GraphicLabelsAndBarCodesReadAndWriteTheirProperties)
{
    TFormRoot root;
    // arg puts the upper-case hex of the class-name-prefixed PNG in place of %1 before the text is
    // read.
    ReadForm(QString::fromLatin1(kGraphicForm).arg(QString::fromLatin1(PictureData().toHex().toUpper())).toUtf8(),
             "graphics.kfm", root);
    auto* photo = dynamic_cast<TKelImageLabel*>(root.FindComponent("Photo"));
    auto* paid = dynamic_cast<TKelCheckLabel*>(root.FindComponent("Paid"));
    auto* badge = dynamic_cast<TKelShape*>(root.FindComponent("Badge"));
    auto* rule = dynamic_cast<TKelLine*>(root.FindComponent("Rule"));
    auto* divider = dynamic_cast<TKelVerticalDivider*>(root.FindComponent("Divider"));
    auto* code = dynamic_cast<TKelBarCodeLabel*>(root.FindComponent("Code"));
    ASSERT_TRUE(photo && paid && badge && rule && divider && code);

    ASSERT_FALSE(photo->Picture()->Empty());
    // Width 2 comes from the 2 × 1 PNG, which shows the bytes were decoded into an image.
    EXPECT_EQ(photo->Picture()->Width(), 2);
    EXPECT_TRUE(photo->Center() && photo->KeepAspect() && photo->KeepBorderAspect() && photo->Stretch());
    EXPECT_EQ(photo->BorderType(), btSingle);
    EXPECT_FALSE(paid->Transparent());
    EXPECT_EQ(paid->Pen()->Color(), clRed);
    EXPECT_EQ(paid->Pen()->Width(), 3);
    EXPECT_EQ(paid->CheckStyle(), csCheck);
    EXPECT_EQ(paid->Shade(), spLight);
    EXPECT_EQ(badge->Brush()->Color(), clYellow);
    EXPECT_EQ(badge->ShapeType(), sstRoundSquare);
    EXPECT_EQ(rule->LineType(), ltDiagonalRight);
    EXPECT_EQ(rule->AlignVertical(), laTop);
    EXPECT_EQ(rule->AlignHorizontal(), laCenter);
    EXPECT_EQ(divider->DividerWidth(), 3);
    EXPECT_EQ(divider->DividerColor(), clNavy);
    // The values 300, 1, 4, 79 are kept as written. Width 4 is DividerWidth 3 plus 1, and height
    // 79 is the band's 80 less 1, matching the way the divider sizes itself.
    EXPECT_EQ(divider->BoundsRect(), Bounds(300, 1, 4, 79));
    EXPECT_EQ(code->Direction(), bdVertical);
    EXPECT_EQ(code->NarrowWidth(), 10);
    EXPECT_EQ(code->WideWidth(), 25);
    EXPECT_EQ(code->BarCodeBrush()->Color(), clBlue);
    EXPECT_EQ(code->BorderMargin(), 4);
    EXPECT_EQ(code->BarCodeType(), bct2of5);
    EXPECT_TRUE(code->WidthInInches_1000());

    const QString written = QString::fromUtf8(WriteForm(root));
    // On failure, the whole written text is printed.
    EXPECT_TRUE(written.contains("Picture.Data = {")) << written.toStdString();
    TFormRoot again;
    ReadForm(written.toUtf8(), "written.kfm", again);
    EXPECT_EQ(QString::fromUtf8(WriteForm(again)), written);
}

TEST(KelLabelForm, GraphicLabelDefaultsStayOutOfTheFile)
{
    TFormRoot root;
    auto* band = new TLabelTestBand(&root);
    band->SetName("Band");
    band->SetBounds(0, 0, 600, 80);
    // Names each label and parents it to the band, leaving every other property at its default.
    const auto add = [&](TKelLabel* Label, const char* Name) {
        Label->SetName(Name);
        Label->SetParent(band);
    };
    add(new TKelImageLabel(&root), "Photo");
    add(new TKelCheckLabel(&root), "Paid");
    add(new TKelShape(&root), "Badge");
    add(new TKelLine(&root), "Rule");
    add(new TKelVerticalDivider(&root), "Divider");
    add(new TKelBarCodeLabel(&root), "Code");
    const QString written = QString::fromUtf8(WriteForm(root));
    // None of these names may appear anywhere in the output. The check is on substrings, so
    // "Picture" also covers Picture.Data.
    for (const char* property : {"Picture", "Center", "KeepAspect", "CheckStyle", "ShapeType", "LineType",
                                 "DividerWidth", "DividerColor", "Direction", "NarrowWidth", "WideWidth",
                                 "BarCodeType", "WidthInInches_1000", "AlignVertical", "Transparent"})
        EXPECT_FALSE(written.contains(QLatin1String(property))) << property << " in\n" << written.toStdString();
    // Unlike the names above, the bar code brush colour is written even on a fresh label, and its
    // value there is black.
    EXPECT_TRUE(written.contains("BarCodeBrush.Color = clBlack")) << "the bar code brush is black, not white";
}
