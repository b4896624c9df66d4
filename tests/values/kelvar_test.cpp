/*
 * Drives report variables through a minimal page and checks how each step works. It covers
 * handler-fed expression variables, page-number and date-time variables, totals that keep sum,
 * count, min and max per level, and circular references found both while running and statically
 * over a form. TestPage records the variables and levels that register with it, and VarForm builds
 * levels and variables on one owning component. UpdateLevel runs one step in the page's order:
 * keep the last values, mark all for update, then update. Look-ahead is a step followed by
 * ReverseUpdate.
 */
#include "host/sysutils.h"
#include "values/kelfloat.h"
#include "values/kelvar.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace ivo;

namespace {

// The smallest page variables can live on: levels in a list, with the
// detail level at index 0 unless a test adds more.
class TestPage : public TWinControl, public TKelVarPage {
public:
    explicit TestPage(TComponent* AOwner) : TWinControl(AOwner) {}
    void InsertLevel(TKelLevel* L) override { FLevels.push_back(L); }
    void RemoveLevel(TKelLevel* L) override { std::erase(FLevels, L); }
    // The IsTotal flag passed by the variable decides the list, which is what
    // VariablesJoinAndLeaveThePage counts.
    void InsertVar(TKelVar* V, bool IsTotal) override { (IsTotal ? Totals : Vars).push_back(V); }
    void RemoveVar(TKelVar* V) override
    {
        // Erases from both lists because removal does not say which kind the variable is.
        std::erase(Vars, V);
        std::erase(Totals, V);
    }
    void VarChanged(TKelVar*) override { ++Changes; }
    const std::vector<TKelLevel*>& Levels() const override { return FLevels; }
    // Null until a level is added; otherwise the first level added.
    TKelLevel* DetailLevel() const override { return FLevels.empty() ? nullptr : FLevels[0]; }
    TKelLevel* ReportHeaderLevel() const override { return nullptr; }
    TKelLevel* PageHeaderLevel() const override { return nullptr; }
    bool ActivateDataSource(TDataSource*) override { return false; }

    std::vector<TKelVar*> Vars;
    std::vector<TKelVar*> Totals;
    int Changes = 0;

private:
    std::vector<TKelLevel*> FLevels;
};

// A form with a page and levels numbered as a run numbers them.
struct VarForm {
    TComponent Form{nullptr};
    TestPage* Page = new TestPage(&Form);

    TKelLevel* AddLevel(bool IsHeader = false)
    {
        auto* level = new TKelLevel(&Form);
        level->SetIsHeader(IsHeader);
        level->SetParent(Page);
        // The number is taken after SetParent, so it depends on the level already being in the
        // page's list. With that in place, the first level gets 0 and the next gets 1.
        level->SetLevel(int32_t(Page->Levels().size()) - 1);
        return level;
    }

    // An expression variable reading the next of Values at every update.
    TKelExprVar* Feed(const char* Name, TKelDataTypes Kind, std::vector<QVariant> Values, TKelLevel* Level)
    {
        auto* var = new TKelExprVar(&Form);
        var->SetName(Name);
        var->SetParent(Page);
        var->SetDataType(Kind);
        var->SetUpdateLevel(Level);
        // The position is shared through a pointer, so every copy of the handler advances one
        // common counter and the lambda need not be mutable.
        auto next = std::make_shared<size_t>(0);
        var->OnGetData = [Values, next](TKelExprVar* v) {
            // Values repeat in a cycle: with three values the fourth call reads the first again.
            const QVariant value = Values.at((*next)++ % Values.size());
            // A null entry marks the variable null instead of storing a value.
            if (value.isNull())
                v->SetIsNull(true);
            else
                v->DataNow()->SetValue(value);
        };
        var->Initialize();
        return var;
    }
};

// The page's update protocol for one level.
void UpdateLevel(const std::vector<TKelVar*>& Vars)
{
    // Every variable keeps its previous value before any new one is built, and all are marked
    // before any update. A variable that reads another during its update therefore finds it marked
    // for this step, not already finished or stale.
    for (TKelVar* v : Vars)
        v->UpdateLast();
    for (TKelVar* v : Vars)
        v->SetUpdateMode(umNeedUpdate);
    for (TKelVar* v : Vars)
        v->UpdateData();
}

}  // namespace

TEST(KelVar, GroupBreakLookAheadAndReverse)
{
    VarForm f;
    TKelLevel* detail = f.AddLevel();
    // The feed is A, A, B, so the third step is the first whose current value differs from the
    // last.
    TKelExprVar* group = f.Feed("Customer", dtypeString, {"A", "A", "B"}, detail);

    UpdateLevel({group});
    EXPECT_EQ(group->AsString(), "A");
    UpdateLevel({group});
    EXPECT_EQ(group->DataNow()->AsString(), group->DataLast()->AsString()) << "no break between A and A";
    UpdateLevel({group});
    EXPECT_EQ(group->DataNow()->AsString(), "B");
    EXPECT_EQ(group->DataLast()->AsString(), "A") << "the break is seen";
    // Going back one step restores A as the current value, which is what a group footer prints.
    group->ReverseUpdate();
    EXPECT_EQ(group->AsString(), "A") << "the footer shows the last record of the group";
}

TEST(KelVar, ReadsBetweenUpdatesAreStable)
{
    VarForm f;
    TKelLevel* detail = f.AddLevel();
    TKelExprVar* v = f.Feed("Amount", dtypeInteger, {1, 2, 3}, detail);
    UpdateLevel({v});
    EXPECT_EQ(v->AsInteger(), 1);
    // A second read does not call the handler again; only the next step advances the value to 2.
    EXPECT_EQ(v->AsInteger(), 1);
    UpdateLevel({v});
    EXPECT_EQ(v->AsInteger(), 2);
}

TEST(KelVar, ExpressionVariableErrorsAndEmptyHandler)
{
    VarForm f;
    TKelLevel* detail = f.AddLevel();
    auto* never = new TKelExprVar(&f.Form);
    never->SetName("Never");
    // Never has no data type set, so updating it fails on the type before any handler runs.
    never->SetUpdateMode(umNeedUpdate);
    try {
        never->UpdateData();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Datatype is bad for variable: Never");
    }

    // Reading a variable inside its own handler gives the value being
    // built; updating it again from there is the circle.
    auto* a = new TKelExprVar(&f.Form);
    a->SetName("A");
    a->SetDataType(dtypeInteger);
    a->SetUpdateLevel(detail);
    a->Initialize();
    // The handler reads the value being built, the reset 0 plus one, then updates the variable
    // again while it is still updating, which closes the circle.
    a->OnGetData = [](TKelExprVar* self) {
        self->SetAsInteger(self->AsInteger() + 1);
        self->UpdateData();
    };
    a->SetUpdateMode(umNeedUpdate);
    try {
        a->UpdateData();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Circular variable reference for variable: A");
    }
    EXPECT_EQ(a->UpdateMode(), umUpdating) << "an error leaves the update open";

    auto* quiet = new TKelExprVar(&f.Form);
    quiet->SetDataType(dtypeFloat);
    quiet->Initialize();
    quiet->OnGetData = [](TKelExprVar*) {};
    quiet->SetUpdateMode(umNeedUpdate);
    // Reading straight after marking gives the reset 0.0 from an empty handler.
    EXPECT_EQ(quiet->AsFloat(), 0.0);
    EXPECT_FALSE(quiet->IsNull()) << "a handler that does nothing leaves a reset value, not null";
}

TEST(KelVar, PageAndDateTimeVariables)
{
    VarForm f;
    TKelLevel* pageHead = f.AddLevel(true);
    auto* page = new TKelPageVar(&f.Form);
    page->SetUpdateLevel(pageHead);
    page->Initialize();
    // The page variable counts steps on the header level: 1, then 2.
    UpdateLevel({page});
    EXPECT_EQ(page->AsInteger(), 1);
    UpdateLevel({page});
    EXPECT_EQ(page->AsInteger(), 2);

    auto* now = new TKelDateTimeVar(&f.Form);
    now->SetUpdateLevel(pageHead);
    now->Initialize();
    // The value is captured after Initialize, and the later step must not change it.
    const double started = now->AsDateTime();
    UpdateLevel({now});
    EXPECT_EQ(now->AsDateTime(), started) << "the run's start time on every page";
}

TEST(KelVar, VariablesJoinAndLeaveThePage)
{
    VarForm f;
    auto* v = new TKelExprVar(&f.Form);
    v->SetParent(f.Page);
    auto* t = new TKelTotalvar(&f.Form);
    t->SetParent(f.Page);
    EXPECT_EQ(f.Page->Vars.size(), 1u);
    EXPECT_EQ(f.Page->Totals.size(), 1u);
    t->SetVariable(v);
    // Freeing the source clears the total's link to it and removes it from the page's list.
    v->Free();
    EXPECT_EQ(t->Variable(), nullptr) << "the source reference is cleared";
    EXPECT_TRUE(f.Page->Vars.empty());

    // Names match regardless of letter case; an unknown name throws with the enum's name in the
    // message.
    EXPECT_EQ(KelStringToVarId("VIDTOTALVAR"), vidTotalVar);
    try {
        KelStringToVarId("vidMystery");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot find vidMystery in TKelVarId");
    }
}

namespace {

// Figures expected after each value has been fed once at the detail level.
struct TotalCase {
    const char* name;
    TKelDataTypes kind;
    std::vector<QVariant> values;
    bool ignoreNulls;
    double sum;
    int count;
    double min;
    double max;
};

double Figure(TKelTotalvar* Total, TKelLevel* Level, TKelTotalType Type)
{
    // The cast assumes Getlevel returns a float value for every total type read here, count
    // included.
    return static_cast<TKelFloat*>(Total->Getlevel(Level, Type))->ValueFloat();
}

}  // namespace

TEST(KelTotalvar, FiguresOfTheSourceKinds)
{
    // Booleans give min 0 and max 1 from false and true. Text sources leave sum, min and max at 0.
    const TotalCase cases[] = {
        {"numbers", dtypeInteger, {3, 5, 4}, false, 12, 3, 3, 5},
        // A null counts as 0 unless nulls are ignored.
        {"null counted", dtypeFloat, {2.0, QVariant(), 4.0}, false, 6, 3, 0, 4},
        {"null ignored", dtypeFloat, {2.0, QVariant(), 4.0}, true, 6, 2, 2, 4},
        // True counts as 1.
        {"booleans", dtypeBoolean, {true, false, true}, false, 2, 3, 0, 1},
        // Text only counts records.
        {"strings", dtypeString, {"x", "y"}, false, 0, 2, 0, 0},
    };
    for (const TotalCase& c : cases) {
        VarForm f;
        TKelLevel* detail = f.AddLevel();
        TKelExprVar* source = f.Feed("Source", c.kind, c.values, detail);
        auto* total = new TKelTotalvar(&f.Form);
        total->SetParent(f.Page);
        total->SetVariable(source);
        total->SetIgnoreNulls(c.ignoreNulls);
        total->SetUpdateLevel(detail);
        total->Initialize();
        // One step per value, so each value is fed exactly once.
        for (size_t i = 0; i < c.values.size(); ++i)
            UpdateLevel({source, total});
        EXPECT_EQ(Figure(total, detail, ttSum), c.sum) << c.name;
        EXPECT_EQ(Figure(total, detail, ttCount), c.count) << c.name;
        EXPECT_EQ(Figure(total, detail, ttMin), c.min) << c.name;
        EXPECT_EQ(Figure(total, detail, ttMax), c.max) << c.name;
    }
}

TEST(KelTotalvar, CurrencySumsAreExactAndOwnValueIsRefused)
{
    VarForm f;
    TKelLevel* detail = f.AddLevel();
    auto* source = new TKelExprVar(&f.Form);
    source->SetDataType(dtypeCurrency);
    source->SetUpdateLevel(detail);
    source->Initialize();
    int n = 0;
    // The counter captured by reference gives raw 1000 on the first step and 2000 afterwards.
    source->OnGetData = [&n](TKelExprVar* v) { v->SetAsCurrency(Currency::FromRaw(++n == 1 ? 1000 : 2000)); };
    auto* total = new TKelTotalvar(&f.Form);
    total->SetName("Total");
    total->SetParent(f.Page);
    total->SetVariable(source);
    total->SetUpdateLevel(detail);
    total->Initialize();
    // The total takes the currency kind from its source.
    EXPECT_TRUE(total->IsCurrency());
    UpdateLevel({source, total});
    UpdateLevel({source, total});
    EXPECT_EQ(total->Getlevel(detail, ttSum)->AsCurrency(), Currency::FromRaw(3000)) << "0.1 + 0.2 is 0.3 exactly";
    try {
        (void)total->AsString();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid access to totalvar: Total");
    }
}

TEST(KelTotalvar, LevelsResetAtTheirOwnTimeAndOneStepUndoes)
{
    VarForm f;
    TKelLevel* detail = f.AddLevel();
    TKelLevel* groupHead = f.AddLevel(true);
    TKelLevel* groupFoot = f.AddLevel();
    TKelLevel* report = f.AddLevel();
    // Levels are detail 0, group head 1, group foot 2 and report 3. The feed is 1, 2 and then 4.
    TKelExprVar* source = f.Feed("Amount", dtypeFloat, {1.0, 2.0, 4.0}, detail);
    auto* total = new TKelTotalvar(&f.Form);
    total->SetParent(f.Page);
    total->SetVariable(source);
    total->SetUpdateLevel(detail);
    total->Initialize();

    UpdateLevel({source, total});  // r1 of group A
    UpdateLevel({source, total});  // r2 of group A
    UpdateLevel({source, total});  // r3 of group B: the look-ahead …
    source->ReverseUpdate();       // … sees the break and undoes it
    // Both variables go back in step order, so the total drops r3 and the footer holds 1 + 2.
    total->ReverseUpdate();
    EXPECT_EQ(Figure(total, groupFoot, ttSum), 3) << "footer of A: r1 + r2";
    // ResetLevel only marks the footer; the figures are cleared when the next step begins.
    total->ResetLevel(groupFoot);
    EXPECT_EQ(Figure(total, groupFoot, ttSum), 3) << "a marked reset waits for the next step";

    // The next step repeats r3 and first resets the group footer's figures.
    source->OnGetData = [](TKelExprVar* v) { v->SetAsFloat(4.0); };
    UpdateLevel({source, total});
    EXPECT_EQ(Figure(total, groupFoot, ttSum), 4) << "footer of B: r3 only";
    // The report holds 1 + 2 + 4: the reversed r3 is not counted twice.
    EXPECT_EQ(Figure(total, report, ttSum), 7) << "the report level keeps everything";
    EXPECT_EQ(Figure(total, groupHead, ttCount), 0) << "header levels never accumulate";

    // UpdateLast, UpdateData, ReverseUpdate leave everything as it was.
    total->ResetLevel(report);
    const std::vector<uint8_t> flags = total->ResetNowList();
    // A full step and its reversal restore both the pending reset flags and the figures.
    UpdateLevel({total});
    total->ReverseUpdate();
    EXPECT_EQ(total->ResetNowList(), flags);
    EXPECT_EQ(Figure(total, report, ttSum), 7);

    // A pending reset is carried out before a page footer prints.
    total->ResetMarkedLevel(report);
    EXPECT_EQ(Figure(total, report, ttSum), 0);
    EXPECT_EQ(total->ResetNowList()[size_t(report->Level())], 0);
}

namespace {

// The message a variable that depends on itself is refused with.
QString CircularMessage(std::function<void()> Step)
{
    try {
        Step();
    } catch (const Exception& e) {
        return e.Message();
    }
    // Returning this text when nothing throws makes a missing error show up in the failure
    // message.
    return QStringLiteral("no error");
}

TKelExprVar* ExpressionVar(VarForm& F, const char* Name, TKelLevel* Level)
{
    auto* var = new TKelExprVar(&F.Form);
    var->SetName(Name);
    var->SetParent(F.Page);
    var->SetDataType(dtypeFloat);
    var->SetUpdateLevel(Level);
    var->Initialize();
    return var;
}

// Left uninitialized, so each case can set the source before Initialize or call Initialize itself.
TKelTotalvar* Total(VarForm& F, const char* Name, TKelLevel* Level)
{
    auto* total = new TKelTotalvar(&F.Form);
    total->SetName(Name);
    total->SetParent(F.Page);
    total->SetUpdateLevel(Level);
    return total;
}

}  // namespace

// A variable whose value depends on itself is refused with "Circular
// variable reference" at the first step that would go round the circle,
// instead of recursing until the stack runs out (totals) or reading a
// value that is half made (expressions).
TEST(KelVar, CircularReferencesAreRefusedAtTheFirstStep)
{
    {
        SCOPED_TRACE("a total whose source is itself");
        VarForm f;
        TKelLevel* detail = f.AddLevel();
        TKelTotalvar* t = Total(f, "T", detail);
        t->SetVariable(t);
        EXPECT_EQ(CircularMessage([&] { t->Initialize(); }), "Circular variable reference for variable: T");
        // Asking for the data type also walks to the source, so it is refused in the same way.
        EXPECT_EQ(CircularMessage([&] { (void)t->DataType(); }), "Circular variable reference for variable: T");
    }
    {
        SCOPED_TRACE("a total made its own source after it was initialized");
        VarForm f;
        TKelLevel* detail = f.AddLevel();
        TKelTotalvar* t = Total(f, "T", detail);
        t->Initialize();
        t->SetVariable(t);
        EXPECT_EQ(CircularMessage([&] { t->Initialize(); }), "Circular variable reference for variable: T");
    }
    {
        SCOPED_TRACE("two totals of each other");
        VarForm f;
        TKelLevel* detail = f.AddLevel();
        TKelTotalvar* a = Total(f, "TotalA", detail);
        TKelTotalvar* b = Total(f, "TotalB", detail);
        a->SetVariable(b);
        b->SetVariable(a);
        EXPECT_EQ(CircularMessage([&] { a->Initialize(); }), "Circular variable reference for variable: TotalA");
        EXPECT_EQ(CircularMessage([&] { b->Initialize(); }), "Circular variable reference for variable: TotalB");
    }
    {
        SCOPED_TRACE("an expression that names its own variable");
        VarForm f;
        TKelLevel* detail = f.AddLevel();
        TKelExprVar* x = ExpressionVar(f, "X", detail);
        x->SetExpression("X + 1");
        EXPECT_EQ(CircularMessage([&] { UpdateLevel({x}); }), "Circular variable reference for variable: X");
    }
    {
        SCOPED_TRACE("two expressions that name each other");
        VarForm f;
        TKelLevel* detail = f.AddLevel();
        TKelExprVar* a = ExpressionVar(f, "A", detail);
        TKelExprVar* b = ExpressionVar(f, "B", detail);
        a->SetExpression("B + 1");
        b->SetExpression("A * 2");
        EXPECT_EQ(CircularMessage([&] { UpdateLevel({a, b}); }), "Circular variable reference for variable: A");
    }
    {
        SCOPED_TRACE("an expression that reads a total of itself");
        VarForm f;
        TKelLevel* detail = f.AddLevel();
        TKelExprVar* a = ExpressionVar(f, "A", detail);
        TKelTotalvar* t = Total(f, "T", detail);
        t->SetVariable(a);
        a->SetExpression("T + 1");
        t->Initialize();
        // The circle is reported under T's name, the first variable in the step.
        EXPECT_EQ(CircularMessage([&] { UpdateLevel({t, a}); }), "Circular variable reference for variable: T");
    }
}

TEST(KelVar, CircularVariablesOfAFormAreFoundWithoutRunning)
{
    VarForm f;
    TKelLevel* detail = f.AddLevel();
    TKelExprVar* a = ExpressionVar(f, "A", detail);
    TKelExprVar* b = ExpressionVar(f, "B", detail);
    TKelExprVar* reader = ExpressionVar(f, "ReadsTheCircle", detail);
    TKelExprVar* plain = ExpressionVar(f, "Plain", detail);
    TKelTotalvar* self = Total(f, "OwnTotal", detail);
    TKelTotalvar* sum = Total(f, "SumOfPlain", detail);
    a->SetExpression("B + 1");
    b->SetExpression("A * 2");
    // Reads a variable of the circle but is read by none of it.
    reader->SetExpression("A + Plain");
    sum->SetVariable(plain);
    self->SetVariable(self);
    // Only members of the circle and the self-sourced total are returned, in the order created.
    // ReadsTheCircle reads A but nothing in the circle reads it, and SumOfPlain's source is in no
    // circle.
    EXPECT_EQ(KelCircularVariables(f.Form), (std::vector<TKelVar*>{a, b, self}));
}
