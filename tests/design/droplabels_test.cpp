// The drop-labels tool: picking order, layouts, the printable width and undo.
#include "tools_support.h"

#include "design/droplabels.h"
#include "labels/kelctrl.h"

using namespace ivo;
using namespace ivo::test;

namespace {

// Tool is the tool's form, taken by OpenWith. Asked counts how often the overflow question was
// put.
struct DropLabels : DesignTools {
    TIvoDropLabels* Tool = nullptr;
    int Asked = 0;

    // Expression variables named Names, then the tool listing them.
    void OpenWith(const QStringList& Names)
    {
        for (const QString& name : Names) {
            // Each variable is a string expression variable updated at the detail level, so the
            // tool can list it.
            auto* var = Add<TKelExprVar>(name, Page);
            var->SetId(vidExprVar);
            var->SetDataType(dtypeString);
            var->SetUpdateLevel(Page->DetailLevel());
        }
        Design->AutoLabelClick(nullptr);
        auto* tool = dynamic_cast<TIvoDropLabelsTool*>(Design->DropForm());
        ASSERT_NE(tool, nullptr);
        Tool = tool->Form();
        // Item 1 of the variable-selection combo is chosen before the list is filled; the list
        // must then hold exactly the variables made here.
        Tool->Combo("VariableSelection").SetItemIndex(1);
        Tool->FillVariableList();
        ASSERT_EQ(Tool->ListVars().size(), size_t(Names.size()));
    }
    void Pick(const QStringList& Names)
    {
        for (const QString& name : Names) {
            const auto& vars = Tool->ListVars();
            const auto found = std::find_if(vars.begin(), vars.end(), [&](TKelVar* v) { return v->Name() == name; });
            // Each pick is marked and reported on its own, so the tool records the picking order
            // rather than the list order.
            Tool->SList->Selected[size_t(found - vars.begin())] = true;
            Tool->SelectionChanged();
        }
    }
    void Answer(TIvoOverflowChoice Choice)
    {
        // Replaces the tool's overflow question with a fixed answer and counts each call.
        Tool->AskOverflow = [this, Choice] {
            ++Asked;
            return Choice;
        };
    }
    // The drop as the design surface makes it: through the toolbar.
    void Drop(int X, int Y) { Design->KelDroplabels(Tool->SList, Page->Detail(), X, Y); }
    static QStringList Names(int Count)
    {
        QStringList names;
        // Names(3) gives V1, V2, V3.
        for (int i = 1; i <= Count; ++i)
            names << "V" + QString::number(i);
        return names;
    }
    std::vector<TControl*> DetailLabels() const { return Page->Detail()->Labels(); }
};

}  // namespace

TEST_F(DropLabels, LabelsComeInPickingOrderLeftToRight)
{
    OpenWith({"A", "B", "C"});
    Pick({"C", "A", "B"});
    // SelectedList holds list indexes as text, in picking order: C is index 2, A is 0 and B is 1.
    EXPECT_EQ(Tool->SelectedList(), (QStringList{"2", "0", "1"}));
    Answer(ocIgnore);
    Drop(8, 4);
    const auto& values = Tool->VarLabelList();
    ASSERT_EQ(values.size(), 3u);
    QStringList order;
    for (TKelLabel* label : values)
        order << static_cast<TKelvarlabel*>(label)->Variable()->Name();
    EXPECT_EQ(order, (QStringList{"C", "A", "B"}));
    EXPECT_EQ(values[0]->Left(), 8);
    // Each value label starts 10 pixels after the previous one's right edge: with the first at
    // left 8 and width w0, the second starts at 18 + w0.
    EXPECT_EQ(values[1]->Left(), values[0]->Left() + values[0]->Width() + 10);
    EXPECT_EQ(values[2]->Left(), values[1]->Left() + values[1]->Width() + 10);
    EXPECT_EQ(Asked, 0);
    EXPECT_EQ(Designer.Selection.size(), 3u);
    EXPECT_GT(Designer.ModifiedCount, 0);
}

TEST_F(DropLabels, OneLabelNeverAsksAboutTheWidth)
{
    OpenWith({"A"});
    Pick({"A"});
    Answer(ocCancel);
    // Five pixels from the page edge a single label crosses it, yet no question is asked and the
    // label is kept.
    Drop(Page->PageWidth() - 5, 0);
    EXPECT_EQ(Asked, 0);
    EXPECT_EQ(DetailLabels().size(), 1u);
}

TEST_F(DropLabels, WidthOverflowChoices)
{
    struct Row {
        TIvoOverflowChoice Choice;
        const char* Name;
    };
    const Row rows[] = {{ocCancel, "cancel"}, {ocWrap, "wrap"}, {ocDelete, "delete"}, {ocIgnore, "ignore"}};
    // Twelve variables dropped at left 0 pass the page width, so every answer gets exercised.
    OpenWith(Names(12));
    const int width = Page->PageWidth();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Each round starts by undoing the previous drop; in the first round there is nothing to
        // undo.
        Tool->UndoLastDrop();
        ASSERT_TRUE(DetailLabels().empty());
        Tool->SList->SetItems(Tool->SList->Items());
        Pick(Names(12));
        Answer(row.Choice);
        // Reset after Answer so only the drop's questions count; each drop must ask exactly once.
        Asked = 0;
        Drop(0, 0);
        EXPECT_EQ(Asked, 1);
        const auto labels = DetailLabels();
        const auto within = [&](TControl* c) { return c->Left() + c->Width() <= width; };
        switch (row.Choice) {
        case ocCancel: EXPECT_TRUE(labels.empty()); break;
        case ocWrap:
            EXPECT_EQ(labels.size(), 12u);
            EXPECT_TRUE(std::all_of(labels.begin(), labels.end(), within));
            // Wrapping moves the later labels down a row, so the last one is placed below the top.
            EXPECT_GT(Tool->VarLabelList().back()->Top(), 0);
            break;
        case ocDelete:
            ASSERT_FALSE(labels.empty());
            EXPECT_LT(labels.size(), 12u);
            EXPECT_TRUE(std::all_of(labels.begin(), labels.end(), within));
            // After deleting, the tool's own list holds just the labels left on the band.
            EXPECT_EQ(labels.size(), Tool->VarLabelList().size());
            break;
        default:
            EXPECT_EQ(labels.size(), 12u);
            // Ignoring keeps all twelve labels, with at least one past the right edge.
            EXPECT_FALSE(std::all_of(labels.begin(), labels.end(), within));
        }
    }
}

TEST_F(DropLabels, ShrinkingAGreatOverflowLeavesHalfAnInchEach)
{
    OpenWith(Names(30));
    Pick(Names(30));
    Answer(ocShrink);
    Drop(0, 0);
    // Thirty labels overflow by so much that each is shrunk to half an inch: 48 pixels at 96
    // pixels per inch.
    const int halfInch = TApplication::ScreenPixelsPerInch() / 2;
    ASSERT_EQ(Tool->VarLabelList().size(), 30u);
    for (TKelLabel* label : Tool->VarLabelList())
        EXPECT_EQ(label->Width(), halfInch);
}

TEST_F(DropLabels, CaptionsAboveInTheSameBandAndDividers)
{
    OpenWith({"A", "B"});
    // The caption band is set to the detail band itself and the horizontal divider layout is
    // pressed, so captions sit above the values in the same band, with dividers between the
    // columns.
    Tool->Combo("TextBand").SetItemIndex(Tool->Combo("TextBand").Items().indexOf(Page->Detail()->Name()));
    Tool->PressLayout("sbHorizdiv");
    Pick({"A", "B"});
    Drop(10, 0);
    ASSERT_EQ(Tool->TextLabelList().size(), 2u);
    TKelLabel* caption = Tool->TextLabelList()[1];
    TKelLabel* value = Tool->VarLabelList()[1];
    EXPECT_EQ(caption->Caption(), "B");
    // Each value sits 2 pixels under its caption.
    EXPECT_EQ(value->Top(), caption->Top() + caption->Height() + 2);
    ASSERT_EQ(Tool->VarDivList().size(), 1u);
    // Two columns get a single divider, standing 4 pixels left of the second column's caption.
    EXPECT_EQ(Tool->VarDivList()[0]->Left(), caption->Left() - 4);
    // The detail band has to be tall enough to hold the value row.
    EXPECT_GE(Page->Detail()->Height(), value->Top() + value->Height());
}

TEST_F(DropLabels, UndoAfterDeletingByHandFreesNothingTwice)
{
    OpenWith({"A", "B"});
    Pick({"A", "B"});
    Drop(0, 0);
    ASSERT_EQ(DetailLabels().size(), 2u);
    TControl* gone = DetailLabels().front();
    // Unparented and freed without the tool's knowledge. The undo must skip this label and free
    // only the other one, and a second undo then has nothing left to do.
    gone->SetParent(nullptr);
    gone->Free();
    Tool->UndoLastDrop();
    EXPECT_TRUE(DetailLabels().empty());
    Tool->UndoLastDrop();
    EXPECT_TRUE(DetailLabels().empty());
}
