// Expressions in a running report: an expression variable, a total over it
// and PrintWhen conditions give the expected pages; a type error ends the
// run with its message; forms keep their expressions when saved and loaded,
// and a form whose expression names something unknown fails to load.
#include "report_support.h"

#include "host/formfile.h"
#include "values/kelexpr.h"

#include <gtest/gtest.h>

using namespace ivo;
using namespace ivo::test;

namespace {

// Orders of two customers; each amount doubled by an expression, a total of
// the doubled amounts per customer printed only above 100, and a "big" mark
// beside the doubled amounts of 50 or more.
struct ExpressionReport : ReportForm {
    TKelGroup* ByCustomer = nullptr;
    TKelExprVar* Doubled = nullptr;
    TKelTotalvar* Total = nullptr;
    TKelTextLabel* Big = nullptr;

    ExpressionReport()
    {
        Form.SetName("Form");
        Orders->SetName("Orders");
        Source->SetName("dsOrders");
        Report->SetName("Report");
        Page->SetName("Page");
        AddOrder(1, "Anna", 10);
        AddOrder(2, "Anna", 30);
        AddOrder(3, "Ben", 60);
        TKelDBVar* customer = Field("Customer");
        customer->SetName("Customer");
        ByCustomer = Group(customer);
        ByCustomer->SetName("ByCustomer");
        ByCustomer->Header()->SetName("CustomerHeader");
        ByCustomer->Footer()->SetName("CustomerFooter");
        Doubled = new TKelExprVar(&Form);
        Doubled->SetName("Doubled");
        Doubled->SetParent(Page);
        Doubled->SetDataType(dtypeFloat);
        Doubled->SetUpdateLevel(Page->Detail()->UpdateLevel());
        Doubled->SetExpression("Orders.Amount * 2");
        Total = new TKelTotalvar(&Form);
        Total->SetName("totDoubled");
        Total->SetParent(Page);
        Total->SetVariable(Doubled);
        Total->SetUpdateLevel(Page->Detail()->UpdateLevel());
        Value(Page->Detail(), Doubled, 0, 0, 100);
        Big = Text(Page->Detail(), "big", 120, 0, 60);
        Big->SetName("Big");
        Big->SetPrintWhen("Doubled >= 50");
        Text(ByCustomer->Footer(), "Customer total", 0, 0, 150);
        auto* total = new TKelTotalvarLabel(&Form);
        total->SetParent(ByCustomer->Footer());
        total->SetBounds(200, 0, 100, 16);
        total->SetTotalVariable(Total);
        ByCustomer->Footer()->SetPrintWhen("totDoubled > 100");
    }
};

TEST(ExpressionReport, VariableTotalAndPrintWhenGiveTheExpectedPage)
{
    ExpressionReport r;
    const std::vector<QStringList> pages = r.Run();
    // Anna's doubled amounts (20 + 60 = 80) stay under the threshold, so her
    // footer is left out; Ben's 120 is shown. "big" marks 60 and 120.
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], QStringList({"20", "60", "big", "120", "big", "Customer total", "120.00"}));
}

TEST(ExpressionReport, AHandlerRunsAfterTheExpressionAndMayOverrideIt)
{
    ExpressionReport r;
    r.Doubled->OnGetData = [](TKelExprVar* Var) {
        if (Var->AsFloat() == 120)
            Var->SetAsFloat(7);
    };
    const std::vector<QStringList> pages = r.Run();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], QStringList({"20", "60", "big", "7"}));
}

TEST(ExpressionReport, ATypeErrorEndsTheRunWithItsMessage)
{
    ExpressionReport r;
    r.Doubled->SetExpression("Orders.Customer + 1");
    try {
        r.Report->Run();
        FAIL() << "the run went on";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "Doubled.Expression, column 17: cannot apply '+' to text and a number");
    }
}

TEST(ExpressionReport, AConditionThatIsNotBooleanEndsTheRun)
{
    ExpressionReport r;
    r.Big->SetPrintWhen("Doubled");
    try {
        r.Report->Run();
        FAIL() << "the run went on";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "Big.PrintWhen: expected a Boolean condition, found a number");
    }
}

TEST(ExpressionReport, ExpressionsAreSavedAndLoadedBack)
{
    ExpressionReport r;
    const QByteArray text = WriteForm(r.Form);
    EXPECT_TRUE(text.contains("Expression = 'Orders.Amount * 2'")) << text.constData();
    EXPECT_TRUE(text.contains("PrintWhen = 'totDoubled > 100'"));
    EXPECT_TRUE(text.contains("PrintWhen = 'Doubled >= 50'"));

    TFormRoot loaded;
    ReadForm(text, "saved.kfm", loaded);
    auto* doubled = dynamic_cast<TKelExprVar*>(loaded.FindComponent("Doubled"));
    auto* footer = dynamic_cast<TKelBand*>(loaded.FindComponent("CustomerFooter"));
    auto* big = dynamic_cast<TKelLabel*>(loaded.FindComponent("Big"));
    ASSERT_TRUE(doubled && footer && big);
    EXPECT_EQ(doubled->Expression(), "Orders.Amount * 2");
    EXPECT_EQ(footer->PrintWhen(), "totDoubled > 100");
    EXPECT_EQ(big->PrintWhen(), "Doubled >= 50");
    EXPECT_EQ(WriteForm(loaded), text);
    EXPECT_TRUE(KelCheckExpressions(r.Form).isEmpty()) << KelCheckExpressions(r.Form).join("\n").toStdString();
    // A memory table keeps no columns in the form: the check says so.
    EXPECT_EQ(KelCheckExpressions(loaded),
              QStringList({"Doubled.Expression, column 1: unknown field Amount of Orders, which has no columns"}));
}

// Reads Text as a form and returns the error message, or "loaded".
QString LoadError(const QByteArray& Text)
{
    try {
        TFormRoot root;
        ReadForm(Text, "report.kfm", root);
    } catch (const EFormError& E) {
        return E.Message();
    }
    return QStringLiteral("loaded");
}

TEST(ExpressionReport, AnUnknownNameFailsTheLoadNamingComponentPropertyAndColumn)
{
    EXPECT_EQ(LoadError("object Form: TFormRoot\n"
                        "  object Rate: TKelExprVar\n"
                        "    DataType = dtypeFloat\n"
                        "  end\n"
                        "  object Doubled: TKelExprVar\n"
                        "    DataType = dtypeFloat\n"
                        "    Expression = 'Rate * Qantity'\n"
                        "  end\n"
                        "end\n"),
              "report.kfm, line 5: Doubled.Expression, column 8: unknown name Qantity; expected a variable or total of "
              "the page, Source.Field or a function");
}

TEST(ExpressionReport, ASyntaxErrorFailsTheLoadAtItsLine)
{
    EXPECT_EQ(LoadError("object Form: TFormRoot\n"
                        "  object Doubled: TKelExprVar\n"
                        "    DataType = dtypeFloat\n"
                        "    Expression = '(2 * 3'\n"
                        "  end\n"
                        "end\n"),
              "report.kfm, line 4: Doubled.Expression, column 7: expected ')' to close the '(' at column 1, found the "
              "end of the text");
}

TEST(ExpressionReport, AnExpressionWithoutAKindFailsTheLoad)
{
    EXPECT_EQ(LoadError("object Form: TFormRoot\n"
                        "  object Doubled: TKelExprVar\n"
                        "    Expression = '2 * 3'\n"
                        "  end\n"
                        "end\n"),
              "report.kfm, line 2: Doubled.Expression: expected a DataType for the value of the expression, such as "
              "dtypeFloat or dtypeString, found dtypeUnknown");
}

}  // namespace

TEST(ExpressionReport, TextOverTheLimitEndsTheRunNamingTheVariable)
{
    // v1 holds 8 characters and each further variable twice the one before:
    // v23 holds 2^25 characters, exactly the limit, and v24 would hold twice that.
    struct Case {
        int Shown;           // the variable whose length is printed
        const char* Raised;  // empty: the run prints the length
    };
    const Case cases[] = {
        {23, ""},
        {24, "v24.Expression, column 5: the text would be 67108864 characters long; text holds at most 33554432 "
             "characters (64 MB)"},
    };
    for (const Case& c : cases) {
        ReportForm r;
        r.AddOrder(1, "Anna", 10);
        for (int i = 1; i <= c.Shown; ++i) {
            auto* var = new TKelExprVar(&r.Form);
            var->SetName(QStringLiteral("v%1").arg(i));
            var->SetParent(r.Page);
            var->SetDataType(dtypeString);
            var->SetUpdateLevel(r.Page->Detail()->UpdateLevel());
            var->SetExpression(i == 1 ? QStringLiteral("'xxxxxxxx'") : QStringLiteral("v%1 + v%1").arg(i - 1));
        }
        auto* length = new TKelExprVar(&r.Form);
        length->SetName("Len");
        length->SetParent(r.Page);
        length->SetDataType(dtypeInteger);
        length->SetUpdateLevel(r.Page->Detail()->UpdateLevel());
        length->SetExpression(QStringLiteral("Length(v%1)").arg(c.Shown));
        r.Value(r.Page->Detail(), length);

        QString raised;
        std::vector<QStringList> pages;
        try {
            pages = r.Run();
        } catch (const Exception& E) {
            raised = E.Message();
        }
        EXPECT_EQ(raised, QLatin1String(c.Raised)) << c.Shown;
        if (!*c.Raised) {
            EXPECT_EQ(Flatten(pages), QStringList{"33554432"});
        }
    }
}
