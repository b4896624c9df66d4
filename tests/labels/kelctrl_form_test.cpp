#include "labels/kelctrl.h"

#include "engine/kelrep.h"

#include "host/formfile.h"
#include "host/typinfo.h"

#include <gtest/gtest.h>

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
    TKelLabelPage* LabelPage() const override { return nullptr; }
    void InsertLabel(TControl* Label) override { FLabels.push_back(Label); }
    void RemoveLabel(TControl* Label) override { std::erase(FLabels, Label); }
    TKelLevel* UpdateLevel() const override { return nullptr; }

    std::vector<TControl*> FLabels;
};

IVO_REGISTER_CLASSES(LabelTestBand)
{
    RegisterClass<TLabelTestBand>();
}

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
    auto* band = dynamic_cast<TLabelTestBand*>(root.FindComponent("Band"));
    auto* notes = dynamic_cast<TKelvarlabel*>(root.FindComponent("Notes"));
    auto* title = dynamic_cast<TKelTextLabel*>(root.FindComponent("Title"));
    auto* sum = dynamic_cast<TKelTotalvarLabel*>(root.FindComponent("Sum"));
    ASSERT_TRUE(band && notes && title && sum);
    EXPECT_EQ(band->FLabels, (std::vector<TControl*>{notes, title, sum})) << "labels joined their band";

    EXPECT_EQ(notes->AlignHorizontal(), laRight);
    EXPECT_EQ(notes->Shade(), spLight);
    EXPECT_FALSE(notes->Transparent());
    EXPECT_TRUE(notes->WrapText());
    EXPECT_EQ(notes->WrapHeightPercent(), 150);
    EXPECT_TRUE(notes->JustifyMemo());
    EXPECT_EQ(notes->DataFormat()->DisplayFormat(), "#,##0.00");
    EXPECT_TRUE(notes->SuppressRepeats());
    EXPECT_EQ(notes->Row(), 2);
    EXPECT_FALSE(notes->AutoSize()) << "a variable label's stored AutoSize is read and ignored";
    EXPECT_TRUE(title->AutoSize());
    EXPECT_EQ(title->Caption(), "Orders");
    EXPECT_EQ(title->BorderType(), btSingle);
    EXPECT_EQ(title->Lines(), (QStringList{"first", "second"}));
    EXPECT_FALSE(sum->AutoLevel());
    EXPECT_EQ(sum->TotalType(), ttAverage);
    EXPECT_EQ(sum->DataFormat()->Digits(), 3);

    const QString written = QString::fromUtf8(WriteForm(root));
    const QString notesPart = written.section("object Title", 0, 0);
    EXPECT_FALSE(notesPart.contains("AutoSize")) << "never written for variable labels";
    EXPECT_TRUE(written.contains("AutoSize = True")) << "text labels store it";
    EXPECT_TRUE(notesPart.contains("WrapHeightPercent = 150"));
    EXPECT_FALSE(written.contains("BorderMargin")) << "defaults stay out";
    EXPECT_FALSE(written.section("object Sum", 1).contains("AlignHorizontal"))
        << "laRight is the total label's default";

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
    TKelGrouppage* page = report->ToolAddPage();
    page->AddMainBands();
    auto* amount = new TKelExprVar(&original);
    amount->SetName("AmountVar");
    amount->SetParent(page);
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
    sum->SetAutoLevel(false);
    sum->SetLevel(page->Foot()->UpdateLevel());
    sum->SetBounds(300, 20, 80, 17);

    const QByteArray text = WriteForm(original);
    TFormRoot loaded;
    ReadForm(text, "orders.kfm", loaded);
    auto* loadedPage = dynamic_cast<TKelPage*>(loaded.FindComponent(page->Name()));
    auto* loadedValue = dynamic_cast<TKelvarlabel*>(loaded.FindComponent("AmountLabel"));
    auto* loadedSum = dynamic_cast<TKelTotalvarLabel*>(loaded.FindComponent("AmountSum"));
    ASSERT_TRUE(loadedPage && loadedValue && loadedSum);
    EXPECT_EQ(loadedValue->Variable(), loaded.FindComponent("AmountVar"));
    EXPECT_EQ(loadedSum->TotalVariable(), loaded.FindComponent("AmountTotal"));
    EXPECT_EQ(loadedSum->Level(), loadedPage->Foot()->UpdateLevel());
    EXPECT_EQ(loadedPage->Detail()->Labels(), (std::vector<TControl*>{loadedValue, loadedSum}));
    EXPECT_EQ(loadedPage->Labels().size(), 2u);
    EXPECT_EQ(WriteForm(loaded), text);
}
