// The describing reports: the diagnostic findings and summaries, and the
// reports run through the engine.
#include "tools_support.h"

#include "design/ivodescribe.h"
#include "engine/report_support.h"
#include "labels/kelctrl.h"

using namespace ivo;
using namespace ivo::test;

namespace {

// Texts keeps the findings whose Section matches exactly, leading spaces included. " Blank Label
// Errors" has one leading space and "  Misc Errors" has two. A wrong count of spaces yields an
// empty list, not an error.
struct Describe : DesignTools {
    QStringList Texts(const QString& Section)
    {
        QStringList texts;
        for (const TIvoFinding& f : IvoDiagnose(*Page, &Designer))
            if (f.Section == Section)
                texts << f.Text;
        return texts;
    }
    // Makes a string expression variable on Page with its update level copied from LevelOf. A
    // label on a band at another level then draws an UpdateLevel finding.
    TKelExprVar* Var(const QString& Name, TKelBand* LevelOf)
    {
        auto* var = Add<TKelExprVar>(Name, Page);
        var->SetId(vidExprVar);
        var->SetDataType(dtypeString);
        var->SetUpdateLevel(LevelOf->UpdateLevel());
        return var;
    }
};

}  // namespace

TEST_F(Describe, APageWithoutLabelsHasNothingToCheck)
{
    // The two summaries differ only in the capital L of "Labels". Each is expected as written.
    EXPECT_EQ(IvoBlankLabelSummary(*Page, &Designer), "There are no labels to check.");
    EXPECT_EQ(IvoMiscSummary(*Page, &Designer), "There are no Labels to check.");
    EXPECT_TRUE(Texts(" Blank Label Errors").isEmpty());
}

TEST_F(Describe, SubDataBandWithBothEventsIsNotReported)
{
    Select(Page->Detail());
    auto* data = static_cast<TKelSubDataBand*>(Manager->AddDataBand(0));
    // The page's own events are set from the start, so the single finding names the new data band.
    // Only its missing OnDataSkip decides the result.
    Page->OnDataStart = [](TPersistent*) {};
    Page->OnDataSkip = [](TPersistent*) {};
    data->OnDataStart = [](TPersistent*) {};
    EXPECT_EQ(Texts(" DataSource Errors"),
              QStringList{"The TKelSubDataBand, " + data->Name() +
                          ", has a nil DataSource and one or both of the OnDataStart and OnDataSkip events are not "
                          "filled in."});
    data->OnDataSkip = [](TPersistent*) {};
    EXPECT_TRUE(Texts(" DataSource Errors").isEmpty());
}

TEST_F(Describe, LevelsOfLabelsOnHeaderBandsAreNotReported)
{
    // The variable takes the Detail band's level. Its use on the page head band gives no finding,
    // but its use on the page foot band gives one naming that footer.
    TKelExprVar* detailVar = Var("DetailVar", Page->Detail());
    auto* onHeader = Add<TKelvarlabel>("OnHeader", Page->PageHead());
    onHeader->SetVariable(detailVar);
    EXPECT_TRUE(Texts(" UpdateLevel Errors").isEmpty());
    auto* onFooter = Add<TKelvarlabel>("OnFooter", Page->PageFoot());
    onFooter->SetVariable(detailVar);
    EXPECT_EQ(Texts(" UpdateLevel Errors"),
              QStringList{"OnFooter's variable, DetailVar, has a different UpdateLevel than OnFooter's parent, " +
                          Page->PageFoot()->Name()});
}

TEST_F(Describe, BlankVariableLabelsByWhatIsSet)
{
    TKelExprVar* var = Var("V", Page->Detail());
    struct Row {
        bool Variable, Caption, Lines;
        const char* Finding;  // after the label's name; null for none
    };
    // Each row sets the variable, caption and lines. It expects the finding text appended to the
    // label's name, or no finding when Finding is null. Trailing spaces are part of the expected
    // text.
    const Row rows[] = {
        {false, false, false, " has no variable, its lines property is nil, and its caption is blank. "},
        {false, true, true, " has its caption and its Lines property set. The Lines property will not be displayed."},
        {true, false, true, " has its lines property and its variable set. The caption property will not be displayed. "},
        {true, true, false, " has its variable and its caption set. The caption property will not be displayed. "},
        {true, true, true,
         " has its variable, its caption, and its Lines properties set. The caption and Lines properties will not be "
         "displayed. "},
        {true, false, false, nullptr},
    };
    // Numbering the labels L1, L2, and so on lets SCOPED_TRACE name the row that failed.
    int n = 0;
    for (const Row& row : rows) {
        const QString name = "L" + QString::number(++n);
        SCOPED_TRACE(name.toStdString());
        auto* label = Add<TKelvarlabel>(name, Page->Detail());
        label->SetCaption(row.Caption ? "text" : "");
        label->SetLines(row.Lines ? QStringList{"line"} : QStringList{});
        label->SetVariable(row.Variable ? var : nullptr);
        EXPECT_EQ(Texts(" Blank Label Errors"), row.Finding ? QStringList{name + row.Finding} : QStringList{});
        // Each label is detached and freed before the next row, so every row's findings concern
        // one label only.
        label->SetParent(nullptr);
        label->Free();
    }
}

TEST_F(Describe, StretchAndColourFindingsShareOneRowInOrder)
{
    auto* label = Add<TKelvarlabel>("Wide", Page->Detail());
    label->SetVariable(Var("V", Page->Detail()));
    label->SetWrapText(true);
    label->SetStretch(true);
    label->SetColor(clYellow);
    label->SetTransparent(true);
    // Stretch without a stretching band and a colour on a transparent label must come back as one
    // finding. The stretch text comes first, and the colour text follows "is tall enough".
    const QStringList texts = Texts("  Misc Errors");
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith("The label Wide has its Stretch property  set to True, but the Stretch property "
                                    "of its band is false."));
    EXPECT_GT(texts[0].indexOf("You have changed the color of Wide"), texts[0].indexOf("is tall enough"));
    // Once any Misc finding exists, the summary changes from the "no labels" sentence to this
    // warning.
    EXPECT_EQ(IvoMiscSummary(*Page, &Designer),
              "The above errors effect the appearance of your report, and should probably be fixed.");
}

TEST_F(Describe, DetailSourceAtAnotherLevelIsSevere)
{
    TDataSource* orders = Source("dsOrders", {"Id"});
    Page->SetDataSource(orders);
    // UpdateVarList builds one data source entry from the page's DataSource. At first it sits at
    // the Detail level, so no finding appears.
    Page->UpdateVarList();
    ASSERT_EQ(Page->DataSourceList().size(), 1u);
    EXPECT_TRUE(Texts(" UpdateLevel Errors").isEmpty());
    // Moving that entry to the page head's level makes it differ from the Detail band, which is
    // reported under UpdateLevel Errors.
    Page->DataSourceList().front()->SetUpdateLevel(Page->PageHead()->UpdateLevel());
    EXPECT_EQ(Texts(" UpdateLevel Errors"),
              QStringList{"The DataSources updatelevel is different than the Detail bands updatelevel"});
}

TEST_F(Describe, ReportsRunThroughTheEngine)
{
    auto* label = Add<TKelvarlabel>("Shown", Page->Detail());
    label->SetVariable(Var("V", Page->Detail()));
    // Both the plain and the diagnostic describing reports must run through the engine and produce
    // at least one page.
    for (const bool diagnostic : {false, true}) {
        SCOPED_TRACE(diagnostic);
        std::unique_ptr<TIvoIvoFile> pages = IvoDescribingPages(Report, diagnostic, &Designer);
        ASSERT_NE(pages, nullptr);
        EXPECT_GE(pages->PageCount(), 1);
    }
}

TEST(DesignerHelpers, MethodNameOfAnEventComesFromTheForm)
{
    TApplication::EnsureInitialized();
    TFormRootPtr root(new TFormRoot(nullptr));
    // The form text names PageOfPages as the OnGetData handler. The test checks that
    // IvoGetMethodValue returns that name from the loaded component.
    ReadForm("object F: TFormRoot\n  object V: TKelExprVar\n    OnGetData = PageOfPages\n  end\nend\n", "test",
             *root);
    TComponent* var = root->FindComponent("V");
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(IvoGetMethodValue(var, "OnGetData", nullptr), "PageOfPages");
}

namespace {

QStringList AllTexts(TIvoIvoFile& File)
{
    // Joins the texts of every page into one list, so a test can search the whole report at once.
    return Flatten(PageTexts(File));
}

}  // namespace

TEST_F(Describe, DiagnosticPagesOfAPageWithoutLabels)
{
    std::unique_ptr<TIvoIvoFile> pages = IvoDescribingPages(Report, true, &Designer);
    const QStringList texts = AllTexts(*pages);
    // Even with no labels, the diagnostic report shows every section heading and both "no labels"
    // summaries.
    for (const char* text : {"Diagnostic Report", "Severe Problems", " UpdateLevel Errors", " DataSource Errors",
                             "Possible Errors", " Blank Label Errors", "There are no labels to check.",
                             "Suggestions and Hints", "  Misc Errors", "There are no Labels to check."})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(text))) << text;
}

TEST_F(Describe, VariablesReportListsEachGuideOnce)
{
    Source("dsOrders", {"Id", "Total"});
    Source("dsCustomers", {"Name"});
    Page->UpdateVarList();
    Manager->Perform(KM_UPDATEDATACONTROL);
    TKelDSVariableOptions* center = Manager->DataControl();
    ASSERT_NE(center, nullptr);
    center->RefreshLists();
    // One data source loses its guide: the report lists the other alone.
    center->List("DataSourceList")->ItemIndex = 1;
    center->DeleteGuide();
    ASSERT_EQ(Page->DataSourceList().size(), 1u);
    std::unique_ptr<TIvoIvoFile> pages = IvoVariablesPages(Page, *center);
    ASSERT_NE(pages, nullptr);
    const QStringList texts = AllTexts(*pages);
    const QString kept = Page->DataSourceList().front()->DataSource()->Name();
    EXPECT_EQ(texts.count(kept), 1);
    EXPECT_EQ(texts.count(kept == "dsOrders" ? "dsCustomers" : "dsOrders"), 0);
    for (const char* text : {"Data Control Center Report", "Data Source Guides", "Total Variables",
                             "Expression Variables", "Database Variables", "AutoCreate", "Page 1"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(text))) << text;
}
