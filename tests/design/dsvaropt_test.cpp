// The data control center: keeping automatic variables in step, the lists,
// their commands and drops.
#include "tools_support.h"

#include <QTimer>

using namespace ivo;
using namespace ivo::test;

namespace {

struct DataControl : DesignTools {
    // Set by Open.
    TKelDSVariableOptions* Center = nullptr;

    // Opens the data control center as the Data button does.
    void Open()
    {
        // The center is made in answer to the update message, then its lists are filled from the
        // page.
        Manager->Perform(KM_UPDATEDATACONTROL);
        Center = Manager->DataControl();
        ASSERT_NE(Center, nullptr);
        Center->RefreshLists();
    }
    // The modal window the 100-variable rule shows is closed as soon as its
    // modal loop runs.
    void CloseModalWindows()
    {
        // Each message box records its text, answers OK and arranges for the center's modal run to
        // be closed, so the test does not block.
        TApplication::OnMessageBox = [this](const QString& Text, const QString&, int) {
            Messages << Text;
            CloseWhenModal();
            return int(TApplication::IDOK);
        };
    }
    void CloseWhenModal()
    {
        // A zero-delay timer runs on a later pass of the event loop. Until the center exists and
        // is modal it re-arms itself, so it closes the window once the modal loop is running.
        QTimer::singleShot(0, [this] {
            TKelDSVariableOptions* center = Manager->DataControl();
            if (center && center->Modal())
                center->Close();
            else
                CloseWhenModal();
        });
    }
    // at checks the index, so asking for a guide the page lacks throws instead of reading past the
    // end.
    TKelDSGuide* Guide(int Index) const { return Page->DataSourceList().at(size_t(Index)); }
    // The automatic database variables the page holds for that guide.
    std::vector<TKelDBVar*> AutoVars(int Index) const { return KelGuideAutoVars(*Page, Guide(Index)); }
    void SelectNames(TKelVarListView* List, const QStringList& Names)
    {
        List->ClearSelection();
        for (int i = 0; i < List->Count(); ++i)
            List->Selected[size_t(i)] = Names.contains(List->Names()[i]);
    }
    // A label on the detail that shows Var, so that the page uses it.
    void Use(TKelVar* Var)
    {
        // The label is named after the variable, so using two variables gives two labels with
        // distinct names.
        auto* label = Add<TKelvarlabel>("UseOf" + Var->Name(), Page->Detail());
        label->SetVariable(Var);
    }
    // Created says whether the two guides' total of missing variables stays under the limit.
    void CheckMissingRule(int First, int Second, bool Created);
};

}  // namespace

// Two guides missing First + Second automatic variables between them.
void DataControl::CheckMissingRule(int First, int Second, bool Created)
{
    // Installed before the guides are made, since opening the center can already show the message.
    CloseModalWindows();
    Source("dsA", FieldNames(First, "A"));
    Source("dsB", FieldNames(Second, "B"));
    Page->UpdateVarList();
    ASSERT_EQ(Page->DataSourceList().size(), 2u);
    Open();
    // 60 + 39 = 99 missing variables are all created. With 60 + 40 = 100, neither guide gets any
    // and both stop creating variables.
    if (Created) {
        EXPECT_TRUE(Messages.isEmpty());
        EXPECT_EQ(AutoVars(0).size(), size_t(First));
        EXPECT_EQ(AutoVars(1).size(), size_t(Second));
        EXPECT_TRUE(Guide(0)->CreateVariables());
        return;
    }
    // The text is compared exactly, double space included.
    EXPECT_EQ(Messages, QStringList{"There is 100 fields.  You must manually create the db Variables when > 99."});
    EXPECT_TRUE(AutoVars(0).empty());
    EXPECT_TRUE(AutoVars(1).empty());
    EXPECT_FALSE(Guide(0)->CreateVariables());
    EXPECT_FALSE(Guide(1)->CreateVariables());
}

TEST_F(DataControl, NinetyNineMissingVariablesAreAllCreated)
{
    CheckMissingRule(60, 39, true);
}

TEST_F(DataControl, AHundredMissingVariablesAreNeverCreated)
{
    CheckMissingRule(60, 40, false);
}

TEST_F(DataControl, GuideWithoutFieldNamesKeepsItsVariablesAndLevelsAreRestored)
{
    TDataSource* orders = Source("dsOrders", {"Id", "Total"});
    Page->UpdateVarList();
    Open();
    ASSERT_EQ(AutoVars(0).size(), 2u);
    TKelDBVar* id = AutoVars(0).front();
    // The expected name joins the lower-cased source name, "table", the field and "Var": dsOrders
    // and Id give dsorderstableIdVar.
    EXPECT_EQ(id->Name(), "dsorderstableIdVar");
    EXPECT_EQ(id->UpdateLevel(), Guide(0)->UpdateLevel());

    // A level changed by hand goes back to the guide's.
    id->SetUpdateLevel(Page->PageHead()->UpdateLevel());
    Center->UpdateVars();
    EXPECT_EQ(id->UpdateLevel(), Guide(0)->UpdateLevel());

    // A data set that names no fields deletes nothing.
    static_cast<TMemoryTable*>(orders->DataSet())->FieldDefs().Clear();
    Center->UpdateVars();
    EXPECT_EQ(AutoVars(0).size(), 2u);
}

TEST_F(DataControl, ListsShowFieldsVariablesAndUse)
{
    Source("dsOrders", {"Id", "Total"});
    Page->UpdateVarList();
    Open();
    TKelVarListView* clist = Center->List("clist");
    ASSERT_EQ(clist->Count(), 2);
    Use(AutoVars(0).front());
    Center->RefreshLists();
    // A used field is marked with a leading "> "; Total, which is unused, shows its name alone.
    EXPECT_EQ(clist->DisplayText(0, 0), "> Id");
    EXPECT_EQ(clist->DisplayText(1, 0), "Total");
    // flist stays empty while every field has a variable.
    EXPECT_TRUE(Center->List("flist")->Lines().empty());
    ASSERT_EQ(Center->DsgList().size(), 1u);
    EXPECT_EQ(Center->DsgList()[0]->DataSourceName, "dsOrders");
    EXPECT_TRUE(Center->DsgList()[0]->CreateVariables);
}

TEST_F(DataControl, UnDefineIsRefusedWhileTheGuideCreatesVariables)
{
    Source("dsOrders", {"Id", "Total"});
    Page->UpdateVarList();
    Open();
    TKelVarListView* clist = Center->List("clist");
    TKelVarListView* flist = Center->List("flist");
    SelectNames(clist, {"Total"});
    Center->UpdateMenu(clist);
    // While the guide creates variables, both the Un&Define command and a drag from clist to flist
    // are refused.
    EXPECT_FALSE(Center->MenuOf(clist)->Items()->Find("Un&Define")->Enabled());
    EXPECT_FALSE(Center->AcceptsDrop(flist, clist));

    // Switched off, Total can be un-defined and defined again.
    Center->ToggleCreateVariables(0);
    EXPECT_FALSE(Guide(0)->CreateVariables());
    SelectNames(clist, {"Total"});
    Center->UpdateMenu(clist);
    EXPECT_TRUE(Center->MenuOf(clist)->Items()->Find("Un&Define")->Enabled());
    ASSERT_TRUE(Center->AcceptsDrop(flist, clist));
    const int modified = Designer.ModifiedCount;
    // Dropping Total on flist un-defines it: one variable is left, Total is listed as a bare field
    // and the designer is told. Dropping it back defines it again.
    Center->DropOn(flist, clist);
    EXPECT_GT(Designer.ModifiedCount, modified);
    EXPECT_EQ(AutoVars(0).size(), 1u);
    EXPECT_EQ(flist->Names(), QStringList{"Total"});
    SelectNames(flist, {"Total"});
    Center->DropOn(clist, flist);
    EXPECT_EQ(AutoVars(0).size(), 2u);
}

TEST_F(DataControl, DeletingAnUnusedGuideAsksNothingUntilAddedBack)
{
    Source("dsOrders", {"Id"});
    Page->UpdateVarList();
    Open();
    // Cleared so that only messages caused by the delete are counted.
    Messages.clear();
    Center->DeleteGuide();
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_TRUE(Page->DataSourceList().empty());
    // The deleted guide's source goes on the page's no-guide list, and UpdateVarList then leaves
    // the guide out.
    EXPECT_EQ(Page->NoDsgList(), QStringList{"dsOrders"});
    Page->UpdateVarList();
    EXPECT_TRUE(Page->DataSourceList().empty());

    // The name carries its accelerator marker, as a menu caption would. The guide comes back with
    // its variable and the source leaves the no-guide list.
    Center->AddGuideBack("&dsOrders");
    EXPECT_TRUE(Page->NoDsgList().isEmpty());
    ASSERT_EQ(Page->DataSourceList().size(), 1u);
    EXPECT_EQ(AutoVars(0).size(), 1u);
}

TEST_F(DataControl, DeletingAGuideWithUsedVariablesAsks)
{
    Source("dsOrders", {"Id"});
    Page->UpdateVarList();
    Open();
    Use(AutoVars(0).front());
    // Answering No to the question keeps the guide.
    AnswerMessages(TApplication::IDNO);
    // Refreshed so the center knows of the new use before the delete.
    Center->RefreshLists();
    Center->DeleteGuide();
    EXPECT_EQ(Messages, QStringList{"There are variables that are being used from this DataSource."});
    EXPECT_EQ(Page->DataSourceList().size(), 1u);
}

TEST_F(DataControl, OptimizeKeepsAGuideWithAUsedVariable)
{
    Source("dsOrders", {"Id", "Total"});
    Source("dsCustomers", {"Name"});
    Page->UpdateVarList();
    Open();
    ASSERT_EQ(Page->DataSourceList().size(), 2u);
    TKelDSGuide* orders = Page->GetDataSourceGuide("dsOrders");
    Use(KelGuideAutoVars(*Page, orders).front());
    // Optimize keeps only the guide with a used variable, stops it creating variables, drops its
    // unused variable and puts the other source on the no-guide list.
    Center->Optimize();
    ASSERT_EQ(Page->DataSourceList(), std::vector<TKelDSGuide*>{orders});
    EXPECT_FALSE(orders->CreateVariables());
    EXPECT_EQ(KelGuideAutoVars(*Page, orders).size(), 1u);
    EXPECT_EQ(Page->NoDsgList(), QStringList{"dsCustomers"});
}

TEST_F(DataControl, DropsMakeManualVariablesAndTotals)
{
    Source("dsOrders", {"Id", "Total"});
    Page->UpdateVarList();
    Open();
    TKelVarListView* clist = Center->List("clist");
    TKelVarListView* db = Center->List("DBVarList");
    TKelVarListView* totals = Center->List("TotalVarList");
    SelectNames(clist, {"Total"});
    // A manual database variable is named DB plus the field and bound to that field; the new row
    // is left selected.
    Center->DropOn(db, clist);
    ASSERT_EQ(Center->DBList().size(), 1u);
    EXPECT_EQ(Center->DBList()[0]->DBName, "DBTotal");
    EXPECT_EQ(Center->DBList()[0]->DataField, "Total");
    EXPECT_EQ(db->SelectedIndexes(), std::vector<int>{0});

    SelectNames(clist, {"Total"});
    Center->DropOn(totals, clist);
    ASSERT_EQ(Center->TotalList().size(), 1u);
    // A total of a field is named TotalOf plus the field and sums that field's automatic variable.
    // A drop from flist, whose fields have no variable, is refused.
    EXPECT_EQ(Center->TotalList()[0]->TotalName, "TotalOfTotal");
    EXPECT_EQ(Center->TotalList()[0]->TotalVarName, "dsorderstableTotalVar");
    EXPECT_FALSE(Center->AcceptsDrop(totals, Center->List("flist")));

    // Type index 3 gives an Integer expression whose event text says where to supply its value;
    // deleting the selected row removes it again.
    Center->AddExpression(3);
    ASSERT_EQ(Center->ExprList().size(), 1u);
    EXPECT_EQ(Center->ExprList()[0]->ExprTypeName, "Integer");
    EXPECT_EQ(Center->ExprList()[0]->ExprEventName, "Fill in OnGetData event.");
    SelectNames(Center->List("ExprVarList"), {Center->ExprList()[0]->ExprName});
    Center->DeleteSelected(Center->List("ExprVarList"));
    EXPECT_TRUE(Center->ExprList().empty());
}
