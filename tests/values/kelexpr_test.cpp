// The expression language: values of expressions by type, nulls,
// precedence, exact currency, dates and every function; the messages of
// broken expressions; names of variables, totals and fields.
#include "values/kelexpr.h"

#include "host/dbtables.h"
#include "values/kelvar.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace ivo;

namespace {

// The value as "<type> <text>", so a table states both.
QString Show(const TKelExprValue& V)
{
    // Prefixes each value with its type so one string checks both; floats print to 15 significant
    // digits and dates as yyyy-mm-dd hh:nn.
    switch (V.Type) {
    case etNull: return QStringLiteral("null");
    case etBoolean: return V.Boolean ? QStringLiteral("boolean true") : QStringLiteral("boolean false");
    case etInteger: return QStringLiteral("integer %1").arg(V.Integer);
    case etFloat: return QStringLiteral("float %1").arg(V.Number, 0, 'g', 15);
    case etCurrency: return QStringLiteral("currency ") + CurrToStr(V.Money);
    case etString: return QStringLiteral("text ") + V.Text;
    case etDateTime: return QStringLiteral("date ") + FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), V.Number);
    }
    // Reached only if Type holds none of the listed values; the empty text then matches no
    // expected row.
    return QString();
}

// A page that only numbers pages, and a holder reading totals at one level.
class FakePage : public TKelVarPage {
public:
    // Level and variable bookkeeping does nothing here; only the page number 3 and page count 7
    // matter, as the PageNumber and PageCount rows expect.
    void InsertLevel(TKelLevel*) override {}
    void RemoveLevel(TKelLevel*) override {}
    void InsertVar(TKelVar*, bool) override {}
    void RemoveVar(TKelVar*) override {}
    void VarChanged(TKelVar*) override {}
    const std::vector<TKelLevel*>& Levels() const override { return FLevels; }
    TKelLevel* DetailLevel() const override { return nullptr; }
    TKelLevel* ReportHeaderLevel() const override { return nullptr; }
    TKelLevel* PageHeaderLevel() const override { return nullptr; }
    bool ActivateDataSource(TDataSource*) override { return true; }
    int32_t PageNumber() const override { return 3; }
    int32_t PageCount() const override { return 7; }

private:
    std::vector<TKelLevel*> FLevels;
};

// Hands the expression the level it was given, none by default, plus its own page, and offers no
// expression properties.
class FakeHolder : public TKelExprHolder {
public:
    TKelLevel* Level = nullptr;
    FakePage Page;
    TKelLevel* ExprLevel() override { return Level; }
    TKelVarPage* ExprPage() override { return &Page; }
    std::vector<TKelExpressionProperty*> ExprProperties() override { return {}; }
};

// Builds the expression, binds it against Form without the field check, and evaluates it through
// Holder if given or else a fresh holder; any error propagates to the caller.
QString Evaluate(const QString& Text, TComponent* Form = nullptr, TKelExprHolder* Holder = nullptr)
{
    FakeHolder holder;
    TKelExpression expression(Text, QStringLiteral("Calc.Expression"));
    expression.Bind(Form, false);
    return Show(expression.Evaluate(Holder ? Holder : &holder));
}

// The message of the first error of parsing, binding or evaluating Text.
QString ErrorOf(const QString& Text, TComponent* Form = nullptr, bool CheckFields = false)
{
    // Each of the three calls can throw; the first EKelExprError ends the attempt and its message
    // becomes the result.
    try {
        FakeHolder holder;
        TKelExpression expression(Text, QStringLiteral("Calc.Expression"));
        expression.Bind(Form, CheckFields);
        expression.Evaluate(&holder);
    } catch (const EKelExprError& E) {
        return E.Message();
    }
    // A text that raises nothing reports this fixed string, which matches no expected error
    // message.
    return QStringLiteral("no error");
}

// One table row: the test name, the expression text, and the expected Show text or error message.
struct Case {
    const char* Name;
    const char* Text;
    const char* Expected;
};

// Names the row in Google Test output instead of a dump of its pointer fields.
void PrintTo(const Case& C, std::ostream* Out)
{
    *Out << C.Name;
}

class ExpressionValues : public ::testing::TestWithParam<Case> {};

// Each row runs as its own test, named after its Name by the lambda at the end of the
// instantiation.
TEST_P(ExpressionValues, EvaluatesToTypedValue)
{
    EXPECT_EQ(Evaluate(QString::fromUtf8(GetParam().Text)), QString::fromUtf8(GetParam().Expected))
        << GetParam().Text;
}

// Names must be unique and valid test-name characters, since the generator lambda uses them
// directly.
INSTANTIATE_TEST_SUITE_P(
    Table, ExpressionValues,
    ::testing::Values(
        // Types of literals: whole numbers, amounts with up to four decimals,
        // floating point beyond that, texts in either quote.
        Case{"Integer", "42", "integer 42"},
        Case{"AmountLiteral", "12.5", "currency 12.5"},
        Case{"FiveDecimalsAreFloat", "0.00001 * 2", "float 2e-05"},
        Case{"ExponentIsFloat", "1e2 + 1", "float 101"},
        Case{"SingleQuotes", "'it''s'", "text it's"},
        Case{"DoubleQuotes", "\"say \"\"hi\"\"\"", "text say \"hi\""},
        Case{"TrueFalse", "TRUE and not false", "boolean true"},
        Case{"NullLiteral", "null", "null"},
        // Precedence: * before +, comparison before not, not before and,
        // and before or; parentheses first.
        Case{"MultiplyBeforeAdd", "1 + 2 * 3", "integer 7"},
        Case{"Parentheses", "(1 + 2) * 3", "integer 9"},
        Case{"UnaryMinus", "-2 * -3", "integer 6"},
        Case{"SubtractLeftToRight", "10 - 4 - 3", "integer 3"},
        Case{"NotBindsLooserThanComparison", "not 1 = 2", "boolean true"},
        Case{"AndBeforeOr", "true or false and false", "boolean true"},
        Case{"ComparisonOfSums", "1 + 1 = 2 and 3 > 2", "boolean true"},
        // Whole numbers divide to floating point; div and mod stay whole.
        Case{"DivideIntegers", "7 / 2", "float 3.5"},
        Case{"IntegerDivide", "7 div 2", "integer 3"},
        Case{"Modulo", "7 mod 2", "integer 1"},
        // Currency is exact: 0.1 + 0.2 is 0.3, not 0.30000000000000004.
        Case{"CurrencyExactSum", "0.1 + 0.2", "currency 0.3"},
        Case{"CurrencyExactCompare", "0.1 + 0.2 = 0.3", "boolean true"},
        Case{"CurrencyTimesInteger", "19.99 * 3", "currency 59.97"},
        Case{"CurrencyTimesCurrency", "1.25 * 1.25", "currency 1.5625"},
        // 10 / 3 rounded to the fourth decimal; two amounts' product too,
        // ties to even: 0.0001 * 0.5 = 0.00005 -> 0.
        Case{"CurrencyDivision", "10.00 / 3", "currency 3.3333"},
        Case{"CurrencyProductTieToEven", "0.0001 * 0.5", "currency 0"},
        Case{"CurrencyWithFloatIsFloat", "0.5 * 1e0", "float 0.5"},
        Case{"IntegerAndCurrencyCompare", "3 = 3.0", "boolean true"},
        // Text: + joins texts; comparison is by character codes.
        Case{"Concatenation", "'ab' + \"cd\"", "text abcd"},
        Case{"TextCompare", "'abc' < 'abd'", "boolean true"},
        // Nulls: operators give null; and/or are three-valued.
        Case{"NullPlusNumber", "null + 1", "null"},
        Case{"NullEqualsNull", "null = null", "null"},
        Case{"TrueOrNull", "true or null", "boolean true"},
        Case{"FalseAndNull", "false and null", "boolean false"},
        Case{"NullAndTrue", "null and true", "null"},
        Case{"NotNull", "not null", "null"},
        // Dates: days as numbers.
        Case{"DateOfParts", "Date(2024, 2, 29)", "date 2024-02-29 00:00"},
        Case{"DatePlusDays", "Date(2024, 1, 31) + 1", "date 2024-02-01 00:00"},
        Case{"DatePlusFraction", "Date(2024, 1, 31) + 0.75", "date 2024-01-31 18:00"},
        Case{"DaysBetweenDates", "Date(2024, 3, 1) - Date(2024, 2, 1)", "float 29"},
        Case{"DatePartOfDateTime", "Date(Date(2024, 1, 31) + 0.75)", "date 2024-01-31 00:00"},
        Case{"DateCompare", "Date(2024, 1, 31) < Date(2024, 2, 1)", "boolean true"},
        Case{"Year", "Year(Date(2024, 2, 29))", "integer 2024"},
        Case{"Month", "Month(Date(2024, 2, 29))", "integer 2"},
        Case{"Day", "Day(Date(2024, 2, 29))", "integer 29"},
        // Every other function.
        Case{"IfTrue", "If(2 > 1, 'yes', 'no')", "text yes"},
        Case{"IfNullIsFalse", "If(null, 1, 2)", "integer 2"},
        Case{"IfOnlyEvaluatesItsBranch", "If(true, 1, 1 / 0)", "integer 1"},
        Case{"IsNull", "IsNull(null + 1)", "boolean true"},
        Case{"IsNullOfValue", "IsNull(0)", "boolean false"},
        Case{"Coalesce", "Coalesce(null, null, 3)", "integer 3"},
        Case{"CoalesceAllNull", "Coalesce(null, null)", "null"},
        Case{"Upper", "Upper('abc')", "text ABC"},
        Case{"Lower", "Lower('ABC')", "text abc"},
        Case{"Trim", "Trim('  x y  ')", "text x y"},
        Case{"Copy", "Copy('abcdef', 2, 3)", "text bcd"},
        Case{"CopyToTheEnd", "Copy('abcdef', 4)", "text def"},
        Case{"CopyPastTheEnd", "Copy('abc', 9, 2)", "text "},
        Case{"Length", "Length('abc')", "integer 3"},
        Case{"Pos", "Pos('c', 'abc')", "integer 3"},
        Case{"PosMissing", "Pos('z', 'abc')", "integer 0"},
        // Round's halves go to the even neighbour, as the host's Round.
        Case{"RoundHalfToEven", "Round(2.5)", "integer 2"},
        Case{"RoundHalfUpToEven", "Round(3.5)", "integer 4"},
        Case{"RoundAmountToCents", "Round(2.345, 2)", "currency 2.34"},
        Case{"RoundFloatToDecimals", "Round(2.71828e0, 3)", "float 2.718"},
        Case{"RoundInteger", "Round(7)", "integer 7"},
        Case{"Trunc", "Trunc(-2.7)", "integer -2"},
        Case{"TruncFloat", "Trunc(9.99e0)", "integer 9"},
        Case{"AbsInteger", "Abs(-3)", "integer 3"},
        Case{"AbsAmount", "Abs(-1.25)", "currency 1.25"},
        Case{"MinOfNumbers", "Min(3, 1.5, 2)", "currency 1.5"},
        Case{"MaxOfTexts", "Max('a', 'c', 'b')", "text c"},
        Case{"MaxWithNull", "Max(1, null)", "null"},
        Case{"FormatFloat", "FormatFloat('0.00', 3.14159e0)", "text 3.14"},
        Case{"FormatFloatAmount", "FormatFloat('0.000', 2.5)", "text 2.500"},
        Case{"FormatDateTime", "FormatDateTime('yyyy-mm-dd', Date(2024, 2, 29))", "text 2024-02-29"},
        Case{"PageNumber", "PageNumber", "integer 3"},
        Case{"PageCountWithParentheses", "PageCount()", "integer 7"},
        Case{"FunctionNamesIgnoreCase", "upper('x') + LOWER('Y')", "text Xy"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

class BrokenExpressions : public ::testing::TestWithParam<Case> {};

// Each row expects the complete message: the subject, the 1-based column of the offending token,
// and what was expected and found; in "1 +" the text ends after column 3, so the missing operand
// is at column 4.
TEST_P(BrokenExpressions, SayWhereAndWhatWasExpected)
{
    EXPECT_EQ(ErrorOf(QString::fromUtf8(GetParam().Text)), QString::fromUtf8(GetParam().Expected))
        << GetParam().Text;
}

// A type error points at its operator, as at column 5 for the '+' in 'a' + 1 and for the '/' in
// 1.5 / 0.
INSTANTIATE_TEST_SUITE_P(
    Table, BrokenExpressions,
    ::testing::Values(
        // Syntax, found when the text is parsed.
        Case{"MissingOperand", "1 +", "Calc.Expression, column 4: expected an operand, found the end of the text"},
        Case{"UnclosedParenthesis", "(1 + 2",
             "Calc.Expression, column 7: expected ')' to close the '(' at column 1, found the end of the text"},
        Case{"TwoOperands", "1 2", "Calc.Expression, column 3: expected an operator or the end, found the number 2"},
        Case{"UnknownCharacter", "1 ? 2", "Calc.Expression, column 3: expected an operand or an operator, found '?'"},
        Case{"UnclosedText", "'abc", "Calc.Expression, column 1: expected the closing ' of the text"},
        Case{"ChainedComparison", "1 < 2 < 3",
             "Calc.Expression, column 7: expected 'and' or 'or' between two comparisons, found '<'"},
        Case{"OperatorAsOperand", "1 + and", "Calc.Expression, column 5: expected an operand, found the operator and"},
        Case{"WrongArgumentCount", "If(true, 2)", "Calc.Expression, column 1: expected 3 arguments for If, found 2"},
        Case{"DateWithTwoArguments", "Date(2024, 1)",
             "Calc.Expression, column 1: expected no argument, one (a date-time) or three (year, month, day) for Date, "
             "found 2"},
        Case{"MissingField", "Orders.", "Calc.Expression, column 8: expected a field name after Orders., found the end "
                                        "of the text"},
        Case{"UnknownFunction", "Sqrt(2)",
             "Calc.Expression, column 1: unknown function Sqrt; expected one of If, IsNull, Coalesce, Upper, Lower, "
             "Trim, Copy, Length, Pos, Round, Trunc, Abs, Min, Max, Date, Year, Month, Day, FormatFloat, "
             "FormatDateTime, PageNumber, PageCount"},
        // Names, found when the form is read.
        Case{"UnknownName", "2 * Qty",
             "Calc.Expression, column 5: unknown name Qty; expected a variable or total of the page, Source.Field or a "
             "function"},
        Case{"UnknownSource", "Nowhere.Amount",
             "Calc.Expression, column 1: unknown data source Nowhere in Nowhere.Amount; expected a data source or data "
             "set of the form, or a total"},
        // Types, found when the expression is evaluated.
        Case{"TextPlusNumber", "'a' + 1", "Calc.Expression, column 5: cannot apply '+' to text and a number"},
        Case{"DivisionByZero", "1 / 0", "Calc.Expression, column 3: division by zero"},
        Case{"AmountDivisionByZero", "1.5 / 0", "Calc.Expression, column 5: division by zero"},
        Case{"FunctionArgumentType", "Upper(1)", "Calc.Expression, column 1: expected text as argument 1 of Upper, found a number"},
        Case{"ConditionNotBoolean", "1 and true", "Calc.Expression, column 3: expected a Boolean for 'and', found a number"},
        Case{"DivOfAmounts", "1.5 div 1", "Calc.Expression, column 5: expected whole numbers for 'div', found a number "
                                          "and a number"},
        Case{"IntegerOverflow", "9223372036854775807 + 1", "Calc.Expression, column 21: the result of '+' is out of range"},
        Case{"NoSuchDate", "Date(2023, 2, 29)", "Calc.Expression, column 1: there is no date 2023-2-29"},
        Case{"CompareTextAndDate", "'a' = Date()", "Calc.Expression, column 5: cannot apply '=' to text and a date"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A form with a table of order lines and variables over them.
struct LinesForm {
    // Declared first, so Form exists when the two member initializers below pass it as their
    // owner.
    TComponent Form{nullptr};
    TMemoryTable* Lines = new TMemoryTable(&Form);
    TDataSource* Source = new TDataSource(&Form);

    // Builds one record, 3 of rope at 19.99 with no shipped date, so the field reads below give
    // 59.97 and a null date.
    LinesForm()
    {
        Lines->SetName("Lines");
        Source->SetName("dsLines");
        Lines->FieldDefs().Add("qty", ftInteger);
        Lines->FieldDefs().Add("price", ftCurrency);
        Lines->FieldDefs().Add("item", ftString, 20);
        Lines->FieldDefs().Add("shipped", ftDate);
        Source->SetDataSet(Lines);
        // The empty QVariant leaves shipped null, which IsNull(Lines.shipped) relies on.
        Lines->AppendRecord({3, 19.99, "rope", QVariant()});
        Lines->Open();
    }

    // Creates a variable owned by Form, so expressions bound to Form find it by name; name and
    // kind are set before Initialize is called.
    TKelExprVar* Variable(const QString& Name, TKelDataTypes Kind)
    {
        auto* var = new TKelExprVar(&Form);
        var->SetName(Name);
        var->SetDataType(Kind);
        var->Initialize();
        return var;
    }
};

// A field is reachable through both the data set name and its data source name, and names match in
// any letter case, as lines.ITEM shows.
TEST(ExpressionNames, FieldsAreReadByTheirTypeThroughSourceOrDataSet)
{
    LinesForm f;
    EXPECT_EQ(Evaluate("Lines.qty * Lines.price", &f.Form), "currency 59.97");
    EXPECT_EQ(Evaluate("dsLines.qty * dsLines.price", &f.Form), "currency 59.97");
    EXPECT_EQ(Evaluate("Upper(lines.ITEM)", &f.Form), "text ROPE");
    EXPECT_EQ(Evaluate("IsNull(Lines.shipped)", &f.Form), "boolean true");
}

TEST(ExpressionNames, VariablesAreReadAsTheirKind)
{
    LinesForm f;
    f.Variable("Rate", dtypeFloat)->SetAsFloat(0.5);
    f.Variable("Price", dtypeCurrency)->SetAsCurrency(Currency::FromRaw(199900));
    f.Variable("Label", dtypeString)->SetAsString("item");
    TKelExprVar* missing = f.Variable("Missing", dtypeInteger);
    missing->SetIsNull(true);
    EXPECT_EQ(Evaluate("Price * 2", &f.Form), "currency 39.98");
    EXPECT_EQ(Evaluate("Rate * 2", &f.Form), "float 1");
    EXPECT_EQ(Evaluate("Label + ':'", &f.Form), "text item:");
    EXPECT_EQ(Evaluate("Coalesce(Missing, -1)", &f.Form), "integer -1");
}

// A total needs a figure from the listed names and a level to be read at; the holder here supplies
// no level, so the bare total name fails.
TEST(ExpressionNames, TotalsNeedAKnownFigureAndALevel)
{
    LinesForm f;
    TKelExprVar* amount = f.Variable("Amount", dtypeCurrency);
    auto* level = new TKelLevel(&f.Form);
    auto* total = new TKelTotalvar(&f.Form);
    total->SetName("totAmount");
    total->SetVariable(amount);
    (void)level;
    EXPECT_EQ(ErrorOf("totAmount.Avg", &f.Form),
              "Calc.Expression, column 1: unknown figure Avg of the total totAmount; expected one of Sum, Count, Max, "
              "Min, Average, Value");
    EXPECT_EQ(ErrorOf("totAmount", &f.Form), "Calc.Expression, column 1: the total totAmount is read at no level");
}

// The column 13 is where the name Lines.prise starts; with CheckFields Bind rejects it, without it
// the error only appears when the field is read, in a different message.
TEST(ExpressionNames, AMisspeltFieldIsFoundByTheCheckAndWhenRead)
{
    LinesForm f;
    EXPECT_EQ(ErrorOf("Lines.qty * Lines.prise", &f.Form, true),
              "Calc.Expression, column 13: unknown field prise of Lines; expected one of qty, price, item, shipped");
    EXPECT_EQ(ErrorOf("Lines.qty * Lines.prise", &f.Form, false),
              "Calc.Expression, column 13: the data set Lines has no field prise; its fields are qty, price, item, "
              "shipped");
}

// A component found by name but of another class is reported with its class name.
TEST(ExpressionNames, AComponentThatIsNotAVariableIsNamedForWhatItIs)
{
    LinesForm f;
    EXPECT_EQ(ErrorOf("dsLines + 1", &f.Form), "Calc.Expression, column 1: dsLines is a TDataSource; expected a "
                                                "variable or a total");
}

// After opRemove the property drops its resolved variable, so the next Evaluate looks Rate up by
// name again and, with it deleted, reports it unknown; the notice comes before delete so no stale
// pointer is read.
TEST(ExpressionNames, ARemovedVariableIsResolvedAgainAndThenMissed)
{
    LinesForm f;
    TKelExprVar* rate = f.Variable("Rate", dtypeFloat);
    auto* owner = new TKelExprVar(&f.Form);
    owner->SetName("Doubled");
    FakeHolder holder;
    TKelExpressionProperty property(*owner, holder, "Expression");
    property.SetText("Rate * 2");
    rate->SetAsFloat(2);
    EXPECT_EQ(Show(property.Evaluate()), "float 4");
    property.Notification(rate, opRemove);
    delete rate;
    try {
        property.Evaluate();
        FAIL() << "a removed variable was read";
    } catch (const EKelExprError& E) {
        EXPECT_TRUE(E.Message().contains("unknown name Rate")) << E.Message().toStdString();
    }
}

// KelStoreExprValue writes the result into a value of the variable's kind: an amount becomes the
// text 12.5, null sets IsNull, and text into a float raises with the subject in the message.
TEST(ExpressionStorage, ValuesAreStoredInTheVariablesKind)
{
    const auto stored = [](TKelDataTypes Kind, const QString& Text) {
        TKelExpression expression(Text, QStringLiteral("v.Expression"));
        expression.Bind(nullptr, false);
        std::unique_ptr<TKelData> data = KelCreateData(Kind);
        // None of these expressions reads a page, level or name, so a null holder is passed.
        KelStoreExprValue(expression.Evaluate(nullptr), *data, expression.Subject());
        return data->IsNull() ? QStringLiteral("null") : data->AsString();
    };
    EXPECT_EQ(stored(dtypeCurrency, "0.1 + 0.2"), "0.3");
    EXPECT_EQ(stored(dtypeFloat, "7 / 2"), "3.5");
    EXPECT_EQ(stored(dtypeInteger, "6 * 7"), "42");
    EXPECT_EQ(stored(dtypeString, "12.5"), "12.5");
    EXPECT_EQ(stored(dtypeBoolean, "1 < 2"), "True");
    EXPECT_EQ(stored(dtypeFloat, "null"), "null");
    try {
        stored(dtypeFloat, "'text'");
        FAIL() << "text went into a number";
    } catch (const EKelExprError& E) {
        EXPECT_EQ(E.Message(), "v.Expression: a TKelFloat value cannot hold text");
    }
}

}  // namespace
