// Registration, the reference property editors and the page's component editor.
#include "design_support.h"

#include "design/kelreg.h"
#include "design/kelrepds.h"
#include "design/pageman.h"
#include "labels/kelctrl.h"
#include "values/kelvar.h"

#include <QStringList>

using namespace ivo;
using namespace ivo::test;

namespace {

// Registration is done first, then a variable label on the detail band, a total label on the foot,
// and an expression variable and a total variable on the page, each named so the editors can find
// them.
struct Editors : DesignedForm {
    TKelvarlabel* Label = nullptr;
    TKelTotalvarLabel* TotalLabel = nullptr;
    TKelExprVar* Amount = nullptr;
    TKelTotalvar* Sum = nullptr;

    void SetUp() override
    {
        DesignedForm::SetUp();
        Register();
        Label = Add<TKelvarlabel>("Label1", Page->Detail());
        TotalLabel = Add<TKelTotalvarLabel>("Total1", Page->Foot());
        Amount = Add<TKelExprVar>("Amount", Page);
        Sum = Add<TKelTotalvar>("SumAmount", Page);
    }
    void TearDown() override
    {
        // Unregistered before the base teardown so that later tests start without registration.
        UnregisterDesignTime();
        DesignedForm::TearDown();
    }

    std::unique_ptr<TPropertyEditor> Editor(TPersistent* Component, const char* Property)
    {
        // Finds the property by name on the component's class, then asks for the editor registered
        // for this designer and this one component.
        const TPropInfo* prop = FindPropInfo(Component->ClassInfo(), QString::fromLatin1(Property));
        EXPECT_NE(prop, nullptr) << Property;
        return GetPropertyEditor(&Designer, {Component}, *prop);
    }

    static QStringList Values(TPropertyEditor& Editor)
    {
        QStringList values;
        // Collects the names an editor offers, in the order it offers them.
        Editor.GetValues([&values](const QString& Value) { values << Value; });
        return values;
    }

    // Returns the message of the Exception that Do throws, or an empty string when it throws none;
    // other exception types are not caught.
    template <class E>
    static QString MessageOf(E&& Do)
    {
        try {
            Do();
        } catch (const Exception& e) {
            return e.Message();
        }
        return {};
    }
};

}  // namespace

TEST(Registration, PutsTheReportComponentsOnOnePaletteInOrder)
{
    // Unregistered first so entries left by earlier tests are gone.
    UnregisterDesignTime();
    Register();
    QStringList names;
    for (const TPaletteEntry& entry : PaletteEntries()) {
        // Every entry must be on the report palette page.
        EXPECT_EQ(entry.Page, KelPalettePage);
        names << QString::fromLatin1(entry.Class->Name);
    }
    // Label kinds this build does not hold yet are left out; the order of
    // the others stands.
    const QStringList expected{"TKelvarlabel", "TKelTotalvarLabel", "TKelLine", "TKelShape", "TKelImageLabel",
                               "TKelVerticalDivider", "TKelCheckLabel", "TKelBarCodeLabel", "TKelCustomLabel",
                               "TKelReportButton", "TKelRichTextLabel", "TKelReport", "TIvoMeter", "TIvoPreview"};
    // Keeps only the expected names whose classes are in the class registry, but keeps the TIvo
    // names regardless.
    QStringList present;
    for (const QString& name : expected)
        if (FindClassEntry(name) || name.startsWith("TIvo"))
            present << name;
    EXPECT_EQ(names, present);
    EXPECT_TRUE(names.contains("TKelReport"));
    EXPECT_TRUE(names.contains("TIvoPreview"));
    // These classes are registered for streaming but have no palette icon.
    for (const char* name : {"TKelTextLabel", "TKelGroup", "TKelGrouppage", "TKelOverlayBand", "TKelLevel", "TKelDBVar"})
        EXPECT_TRUE(IsRegisteredNoIcon(*FindClassEntry(name)->Info)) << name;
    // Made only by the engine: streamed, never offered.
    EXPECT_FALSE(IsRegisteredNoIcon(TKelDateTimeVar::StaticClassInfo()));
    EXPECT_FALSE(IsRegisteredNoIcon(TKelPageVar::StaticClassInfo()));
    UnregisterDesignTime();
}

TEST(Registration, LoadingTheLibraryInstallsTheDesignerHookAndAnnouncesRegister)
{
    // Just linking the library has already pointed the designer hook at KelRepDesign and put
    // ivodsg on the package list.
    EXPECT_EQ(KelDesignCreate, &KelRepDesign);
    EXPECT_TRUE(LoadDesignPackages().contains("ivodsg"));
}

TEST_F(Editors, ChooseTheMostSpecificRegistration)
{
    // Each reference property gets the editor of its own kind.
    EXPECT_NE(dynamic_cast<TKelVarProperty*>(Editor(Label, "Variable").get()), nullptr);
    EXPECT_NE(dynamic_cast<TKelTotalVarProperty*>(Editor(TotalLabel, "TotalVariable").get()), nullptr);
    EXPECT_NE(dynamic_cast<TKelTotalLevelProperty*>(Editor(TotalLabel, "Level").get()), nullptr);
    EXPECT_NE(dynamic_cast<TKelLevelProperty*>(Editor(Amount, "UpdateLevel").get()), nullptr);
    // Band levels and the page's Detail are shown read-only, and Detail opens out into
    // sub-properties.
    auto bandLevel = Editor(Page->Detail(), "Updatelevel");
    EXPECT_NE(dynamic_cast<TKelReadOnlySubProperty*>(bandLevel.get()), nullptr);
    auto detail = Editor(Page, "Detail");
    ASSERT_NE(dynamic_cast<TKelReadOnlySubProperty*>(detail.get()), nullptr);
    EXPECT_TRUE(detail->GetAttributes().Contains(paSubProperties));
    EXPECT_TRUE(detail->GetAttributes().Contains(paReadOnly));
    // The reserve-space object is not a component, yet its Band property still gets its own
    // editor.
    EXPECT_NE(dynamic_cast<TKelReserveBandProperty*>(
                  GetPropertyEditor(&Designer, {Page->Detail()->ReserveSpace()},
                                    *FindPropInfo(TKelReserveSpace::StaticClassInfo(), "Band"))
                      .get()),
              nullptr);
}

TEST_F(Editors, VariableNameInAnotherCaseSelectsIt)
{
    auto editor = Editor(Label, "Variable");
    // The name is matched without regard to case, and the editor then shows the variable's own
    // spelling.
    editor->SetValue("aMOUNT");
    EXPECT_EQ(Label->Variable(), Amount);
    EXPECT_EQ(editor->GetValue(), "Amount");
    // The list offers the variables, totals left out, with the automatic ones.
    const QStringList values = Values(*editor);
    EXPECT_TRUE(values.contains("Amount"));
    EXPECT_FALSE(values.contains("SumAmount"));
    EXPECT_TRUE(values.contains("svarDateTime"));
}

TEST_F(Editors, TotalAndVariableReferencesRefuseEachOthersKind)
{
    auto variable = Editor(Label, "Variable");
    // Each wrong kind throws with its own message and leaves the reference unset.
    EXPECT_EQ(MessageOf([&] { variable->SetValue("sumamount"); }),
              "You cannot assign a Total Variable to a Variable Property");
    EXPECT_EQ(Label->Variable(), nullptr);
    auto total = Editor(TotalLabel, "TotalVariable");
    EXPECT_EQ(MessageOf([&] { total->SetValue("Amount"); }), "You must assign a Total Variable.");
    // An unknown name throws EPropertyError with the message "Invalid Property".
    EXPECT_THROW(total->SetValue("Nothing"), EPropertyError);
    EXPECT_EQ(MessageOf([&] { total->SetValue("Nothing"); }), "Invalid Property");
    total->SetValue("SUMAMOUNT");
    EXPECT_EQ(TotalLabel->TotalVariable(), Sum);
    EXPECT_EQ(Values(*total), QStringList{"SumAmount"});
    // An empty value clears the reference.
    total->SetValue("");
    EXPECT_EQ(TotalLabel->TotalVariable(), nullptr);
}

TEST_F(Editors, ClearingALevelNeedsThePageButClearingAVariableDoesNot)
{
    // Owned by the form but placed on no page, so the editor has no page to search.
    auto* stray = new TKelvarlabel(Form.get());
    stray->SetName("Stray");
    auto level = Editor(stray, "Variable");
    // Clearing a variable works without a page; naming one does not.
    level->SetValue("");
    EXPECT_EQ(stray->Variable(), nullptr);
    EXPECT_EQ(MessageOf([&] { level->SetValue("Amount"); }), "variable property editor can not find page");

    auto* strayTotal = new TKelTotalvarLabel(Form.get());
    strayTotal->SetName("StrayTotal");
    auto totalLevel = Editor(strayTotal, "Level");
    // For a total label's level, even clearing needs the page.
    EXPECT_EQ(MessageOf([&] { totalLevel->SetValue(""); }), "variable property editor can not find page");
}

TEST_F(Editors, TotalLabelsAreNeverOfferedHeaderLevels)
{
    const QString pageHeaderLevel = Page->PageHeaderLevel()->Name();
    const QString detailLevel = Page->DetailLevel()->Name();
    auto forVariable = Editor(Amount, "UpdateLevel");
    const QStringList all = Values(*forVariable);
    // A variable may use any level, headers included.
    EXPECT_TRUE(all.contains(pageHeaderLevel));
    EXPECT_TRUE(all.contains(detailLevel));
    auto forTotalLabel = Editor(TotalLabel, "Level");
    const QStringList noHeaders = Values(*forTotalLabel);
    // A total label is offered no header levels, and a header level name is refused even when
    // typed in.
    EXPECT_FALSE(noHeaders.contains(pageHeaderLevel));
    EXPECT_TRUE(noHeaders.contains(detailLevel));
    EXPECT_THROW(forTotalLabel->SetValue(pageHeaderLevel), EPropertyError);
    // Lower case is accepted and resolves to the detail level.
    forTotalLabel->SetValue(detailLevel.toLower());
    EXPECT_EQ(TotalLabel->Level(), Page->DetailLevel());
}

TEST_F(Editors, NamesOfAnotherPageAreNeverOffered)
{
    // A second report gives a second page, whose names must stay out of every list on the first
    // page.
    TKelReport* other = DropReport("KelReport2");
    auto* otherPage = static_cast<TKelGrouppage*>(other->Page());
    ASSERT_NE(otherPage, nullptr);
    Add<TKelExprVar>("Elsewhere", otherPage);
    auto variable = Editor(Label, "Variable");
    EXPECT_FALSE(Values(*variable).contains("Elsewhere"));
    EXPECT_THROW(variable->SetValue("Elsewhere"), EPropertyError);
    auto level = Editor(Amount, "UpdateLevel");
    const QStringList levels = Values(*level);
    EXPECT_FALSE(levels.contains(otherPage->DetailLevel()->Name()));
    // The reserve band list holds only bands of the owner's own page. The other page's foot is
    // refused, and this page's foot given in upper case is accepted.
    auto reserve = GetPropertyEditor(&Designer, {Page->Detail()->ReserveSpace()},
                                     *FindPropInfo(TKelReserveSpace::StaticClassInfo(), "Band"));
    QStringList bands;
    reserve->GetValues([&bands](const QString& Name) { bands << Name; });
    EXPECT_TRUE(bands.contains(Page->Foot()->Name()));
    EXPECT_FALSE(bands.contains(otherPage->Foot()->Name()));
    EXPECT_THROW(reserve->SetValue(otherPage->Foot()->Name()), EPropertyError);
    reserve->SetValue(Page->Foot()->Name().toUpper());
    EXPECT_EQ(Page->Detail()->ReserveSpace()->Band(), Page->Foot());
}

TEST_F(Editors, DataSetPropertyOnlyInforms)
{
    QString shown;
    // Captures the text instead of showing a dialog.
    TApplication::OnMessageBox = [&](const QString& Text, const QString&, int) {
        shown = Text;
        return int(TApplication::IDOK);
    };
    auto* source = new TDataSource(Form.get());
    source->SetName("dsOrders");
    const TPropInfo* prop = FindPropInfo(TKelPage::StaticClassInfo(), "DataSource");
    ASSERT_NE(prop, nullptr);
    TKelDataSetProperty editor(&Designer, {Page}, *prop);
    // GetValues offers nothing and shows the notice; setting a name leaves the page's DataSource
    // empty.
    EXPECT_TRUE(Values(editor).isEmpty());
    EXPECT_EQ(shown, "Dataset is no longer being supported, use the DataSource property instead");
    editor.SetValue("dsOrders");
    EXPECT_EQ(Page->DataSource(), nullptr);
}

TEST_F(Editors, FirstEditAfterMakingTheManagerShowsNothing)
{
    ASSERT_EQ(Page->PageManager(), nullptr);
    // Making the editor also makes the page manager, bound to this page and designer, without
    // showing it.
    auto editor = GetComponentEditor(Page, &Designer);
    auto* pageEditor = dynamic_cast<TKelGrouppageEditor*>(editor.get());
    ASSERT_NE(pageEditor, nullptr);
    EXPECT_EQ(editor->GetVerbCount(), 1);
    EXPECT_EQ(editor->GetVerb(0), "Page Manager");
    auto* manager = dynamic_cast<TKelPageManager*>(Page->PageManager());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->Page(), Page);
    EXPECT_EQ(manager->PageDesigner(), &Designer);
    EXPECT_FALSE(manager->Showing());
    // Edit on a manager just made shows nothing; only the Page Manager verb shows it.
    editor->Edit();
    EXPECT_FALSE(manager->Showing());
    editor->ExecuteVerb(0);
    EXPECT_TRUE(manager->Showing());
    manager->Close();

    // An editor made for a page that has its manager shows it at once.
    auto second = GetComponentEditor(Page, &Designer);
    EXPECT_EQ(Page->PageManager(), manager);
    second->Edit();
    EXPECT_TRUE(manager->Showing());
    manager->Close();
}
