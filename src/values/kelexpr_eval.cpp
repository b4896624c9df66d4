// Evaluating expressions: every node writes its value into its own slot, so
// an operator reads its operands' slots and nothing is allocated for numbers,
// Booleans and dates. Types are checked as values meet, with SQL's nulls:
// an operator or function given null gives null, except IsNull, Coalesce,
// If and the three-valued and/or.

#include "values/kelexpr.h"

#include "host/formatting.h"
#include "values/kelexpr_functions.h"
#include "values/kelvar.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace ivo {

using namespace kelexpr;

// Only the three number kinds have a double; every other kind gives 0. Dates keep their serial
// value in Number and are read directly where they are used, not through this method.
double TKelExprValue::AsDouble() const
{
    switch (Type) {
    case etInteger: return double(Integer);
    case etFloat: return Number;
    case etCurrency: return Money.ToDouble();
    default: return 0;
    }
}

// Whole numbers, floats and currency all read "a number", so mismatch messages do not tell numeric
// kinds apart. The final return is reached only for a value outside the listed kinds.
QString TKelExprValue::TypeName(TKelExprType Type)
{
    switch (Type) {
    case etNull: return QStringLiteral("null");
    case etBoolean: return QStringLiteral("a Boolean");
    case etInteger:
    case etFloat:
    case etCurrency: return QStringLiteral("a number");
    case etString: return QStringLiteral("text");
    case etDateTime: return QStringLiteral("a date");
    }
    return QString();
}

namespace {

using TValue = TKelExprValue;

// Wide enough for the product of two currency amounts.
__extension__ typedef __int128 TWide;

// Numbers meet at the wider of their kinds: whole numbers, then exact
// currency amounts, then floating point.
int NumberRank(const TValue& V)
{
    // Called only after both operands passed IsNumber, so rank 2 means floating point. The larger
    // rank of two operands picks the arithmetic, e.g. whole number plus currency gives rank 1.
    return V.Type == etInteger ? 0 : V.Type == etCurrency ? 1 : 2;
}

// The amount of a whole number or currency value, times 10 000, wide enough
// that no conversion overflows.
TWide ScaledAmount(const TValue& V)
{
    // A whole number is scaled up and a currency value already holds its amount times 10 000 in
    // Raw, e.g. 3 gives 30000 and 1.5 gives 15000, so the two can be added or compared exactly.
    return V.Type == etInteger ? TWide(V.Integer) * Currency::Scale : TWide(V.Money.Raw());
}

// Quotient rounded to the nearest integer, ties to even (the currency rule).
TWide DivideRounded(TWide Numerator, TWide Denominator)
{
    // C++ division truncates toward zero and the remainder takes the numerator's sign. Making the
    // denominator positive lets the remainder's size be compared with it. For example, 25/10 gives
    // quotient 2 and a half remainder, and 2 is even, so the result stays 2. 35/10 gives 3, which
    // is odd, so the result becomes 4. -35/10 gives -3, which steps away from zero to -4.
    if (Denominator < 0)
        Numerator = -Numerator, Denominator = -Denominator;
    TWide quotient = Numerator / Denominator;
    TWide remainder = Numerator % Denominator;
    if (remainder < 0)
        remainder = -remainder;
    const TWide twice = remainder * 2;
    if (twice > Denominator || (twice == Denominator && quotient % 2 != 0))
        quotient += Numerator < 0 ? -1 : 1;
    return quotient;
}

bool FitsInt64(TWide Value)
{
    // Checked before a wide result is cast to int64 for Currency::FromRaw, so an amount out of
    // range raises an error instead of wrapping.
    return Value >= std::numeric_limits<int64_t>::min() && Value <= std::numeric_limits<int64_t>::max();
}

// Under the default mode 2.5 gives 2 and 3.5 gives 4.
double RoundHalfEven(double Value)
{
    // nearbyint follows the rounding mode, which is to nearest, ties to even,
    // unless a program changed it.
    return std::nearbyint(Value);
}

}  // namespace

// Data's value by its kind; false for the blob kinds, which have none.
static bool ReadData(TKelData& Data, TKelExprValue& Value)
{
    // A null datum becomes a null value whatever its kind. String and memo data both become text.
    if (Data.IsNull()) {
        Value.SetNull();
        return true;
    }
    switch (Data.DataType()) {
    case dtypeString:
    case dtypeMemo: Value.SetText(Data.AsString()); return true;
    case dtypeInteger: Value.SetInteger(Data.AsInteger()); return true;
    case dtypeFloat: Value.SetFloat(Data.AsFloat()); return true;
    case dtypeCurrency: Value.SetCurrency(Data.AsCurrency()); return true;
    case dtypeBoolean: Value.SetBoolean(Data.AsBoolean()); return true;
    case dtypeDateTime: Value.SetDateTime(Data.AsDateTime()); return true;
    default: return false;
    }
}

// Walks one expression's node array by index. Each node's result is kept in the expression's own
// slot array, so results outlive this short-lived object and are overwritten on the next
// evaluation. Context may be null; then totals fail and page numbers read 0.
class TKelExprEvaluator {
public:
    TKelExprEvaluator(TKelExpression& Expression, TKelExprHolder* Context) : FExpr(Expression), FContext(Context) {}

    // Returns a reference to the node's slot. A parent writes only its own slot, so the operand
    // references it holds stay valid while it computes. Constant slots are returned untouched, so
    // they must already hold their values. Negate, not, and/or and calls are handled first because
    // they have their own null rules or evaluate lazily.
    const TValue& Evaluate(int32_t Index)
    {
        const TKelExpression::TNode& node = FExpr.FNodes[size_t(Index)];
        TValue& out = FExpr.FSlots[size_t(Index)];
        switch (node.Operation) {
        case TKelExpression::opConstant: return out;
        case TKelExpression::opReference: Reference(node, out); return out;
        case TKelExpression::opNegate: Negate(node, Evaluate(node.Left), out); return out;
        case TKelExpression::opNot: Not(node, Evaluate(node.Left), out); return out;
        case TKelExpression::opAnd:
        case TKelExpression::opOr: Logic(node, out); return out;
        case TKelExpression::opCall: Call(node, out); return out;
        default: break;
        }
        // Both operands are evaluated, left first, before the null test. An error in the right
        // operand is raised even when the left one is null.
        const TValue& left = Evaluate(node.Left);
        const TValue& right = Evaluate(node.Right);
        if (left.IsNull() || right.IsNull()) {
            out.SetNull();
            return out;
        }
        // Every binary operation not listed here is one of the six comparisons, which Compare
        // tells apart.
        switch (node.Operation) {
        case TKelExpression::opAdd: Add(node, left, right, out); break;
        case TKelExpression::opSubtract: Subtract(node, left, right, out); break;
        case TKelExpression::opMultiply: Multiply(node, left, right, out); break;
        case TKelExpression::opDivide: Divide(node, left, right, out); break;
        case TKelExpression::opIntDivide:
        case TKelExpression::opModulo: IntDivide(node, left, right, out); break;
        default: Compare(node, left, right, out); break;
        }
        return out;
    }

private:
    using TNode = TKelExpression::TNode;
    using TReference = TKelExpression::TReference;

    // Every evaluation error goes through here and is prefixed with the expression's subject and
    // the node's column.
    [[noreturn]] void Fail(const TNode& Node, const QString& What) const
    {
        throw EKelExprError(QStringLiteral("%1, column %2: %3").arg(FExpr.FSubject).arg(Node.Column).arg(What));
    }

    // The array is indexed by the operation's value, so its order must follow the operation
    // enumeration. Entries for nodes without a symbol are empty.
    static QString OperatorName(const TNode& Node)
    {
        if (Node.Operation == TKelExpression::opCall)
            return QLatin1String(Functions[Node.Function].Name);
        static const char* const names[] = {"", "", "-", "not", "+", "-", "*", "/", "div", "mod",
                                            "=", "<>", "<", "<=", ">", ">=", "and", "or", ""};
        return QLatin1String(names[Node.Operation]);
    }

    // Produces messages such as "cannot apply '+' to a Boolean and text".
    [[noreturn]] void Mismatch(const TNode& Node, const TValue& Left, const TValue& Right) const
    {
        Fail(Node, QStringLiteral("cannot apply '%1' to %2 and %3")
                       .arg(OperatorName(Node), TValue::TypeName(Left.Type), TValue::TypeName(Right.Type)));
    }

    [[noreturn]] void TooLarge(const TNode& Node) const
    {
        Fail(Node, QStringLiteral("the result of '%1' is out of range").arg(OperatorName(Node)));
    }

    // --- Names ---

    void Reference(const TNode& Node, TValue& Out)
    {
        // Each case returns. Unresolved names, and any kind not handled, fall through to the error
        // after the switch.
        TReference& ref = FExpr.FReferences[size_t(Node.Reference)];
        switch (ref.Kind) {
        case TReference::rkVariable: {
            // A variable whose datum does not exist yet is an error, not null.
            TKelData* data = ref.Variable->DataNow();
            if (!data)
                Fail(Node, QStringLiteral("the variable %1 has no value yet").arg(ref.Name));
            // The subject is spelt out only for the message, not per read.
            if (!ReadData(*data, Out))
                Fail(Node, QStringLiteral("a %1 value cannot be used in an expression").arg(QLatin1String(data->KindName())));
            return;
        }
        // Totals and fields are read through their helpers below.
        case TReference::rkTotal: Total(Node, ref, Out); return;
        case TReference::rkField: Field(Node, ref, Out); return;
        // A function-like name used without parentheses, such as the date or a page number, is
        // read like its call.
        case TReference::rkFunction: Page(ref.Function, Out); return;
        case TReference::rkUnresolved: break;
        }
        Fail(Node, QStringLiteral("the name %1 is not resolved").arg(ref.Name));
    }

    // A total reads the accumulator of the level the expression is evaluated
    // at: the band's level for a label or band, the variable's own level.
    void Total(const TNode& Node, TReference& Ref, TValue& Out)
    {
        // A total needs a level from the context, so evaluating one with no context fails.
        TKelLevel* level = FContext ? FContext->ExprLevel() : nullptr;
        if (!level)
            Fail(Node, QStringLiteral("the total %1 is read at no level").arg(Ref.Name));
        TKelData* data = Ref.Total->Getlevel(level, Ref.TotalType);
        if (!data)
            Fail(Node, QStringLiteral("the total %1 has no figures at the level %2").arg(Ref.Name, level->Name()));
        // Counts are kept as floating point and are truncated to a whole number here. Other totals
        // stay currency when the accumulator is currency and are otherwise read as floating point.
        if (Ref.TotalType == ttCount)
            Out.SetInteger(int64_t(data->AsFloat()));
        else if (data->DataType() == dtypeCurrency)
            Out.SetCurrency(data->AsCurrency());
        else
            Out.SetFloat(data->AsFloat());
    }

    static TDataSet* DataSetOf(const TReference& Ref)
    {
        // A data source takes precedence over a directly named data set.
        return Ref.DataSource ? Ref.DataSource->DataSet() : Ref.DataSet;
    }

    // A missing or closed data set reads as null rather than failing. The field pointer and index
    // are cached in the reference between evaluations.
    void Field(const TNode& Node, TReference& Ref, TValue& Out)
    {
        TDataSet* dataSet = DataSetOf(Ref);
        if (!dataSet || !dataSet->Active()) {
            Out.SetNull();
            return;
        }
        // A data set opened again has new field objects: find the field anew.
        if (!Ref.Field || Ref.FieldIndex >= dataSet->FieldCount() || dataSet->Fields()[Ref.FieldIndex] != Ref.Field) {
            Ref.Field = dataSet->FindField(Ref.Member);
            if (!Ref.Field)
                Fail(Node, QStringLiteral("the data set %1 has no field %2; its fields are %3")
                               .arg(dataSet->DisplayName(), Ref.Member, dataSet->GetFieldNames().join(QStringLiteral(", "))));
            Ref.FieldIndex = Ref.Field->Index();
        }
        const TField& field = *Ref.Field;
        const QVariant& stored = field.Value();
        // A null in the field reads as null, whatever the field's type.
        if (stored.isNull()) {
            Out.SetNull();
            return;
        }
        // Data sets keep whole numbers as qlonglong and floating point as
        // double: those are read in place, the rest through the field.
        const int storedType = stored.typeId();
        // Field types are mapped onto the five value kinds. Every type not listed fails and the
        // message names that type.
        switch (field.DataType()) {
        case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftLongWord:
        case ftShortint: case ftByte:
            Out.SetInteger(storedType == QMetaType::LongLong ? *static_cast<const qlonglong*>(stored.constData())
                                                             : field.AsLargeInt());
            return;
        case ftFloat: case ftSingle: case ftExtended:
            Out.SetFloat(storedType == QMetaType::Double ? *static_cast<const double*>(stored.constData())
                                                         : field.AsFloat());
            return;
        case ftCurrency: case ftBCD: case ftFMTBcd:
            Out.SetCurrency(field.AsCurrency());
            return;
        case ftBoolean:
            Out.SetBoolean(field.AsBoolean());
            return;
        case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
            Out.SetDateTime(field.AsDateTime());
            return;
        case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: case ftMemo: case ftWideMemo:
        case ftFmtMemo: case ftGuid:
            Out.SetText(field.AsString());
            return;
        default:
            Fail(Node, QStringLiteral("the field %1.%2 holds %3 values, which expressions do not read")
                           .arg(Ref.Name, Ref.Member, FieldTypeName(field.DataType())));
        }
    }

    // Function picks what is read. The date needs no page. Without a context or page, the page
    // number and page count both read 0. Any code other than the date and page number reads the
    // page count.
    void Page(uint8_t Function, TValue& Out)
    {
        TKelVarPage* page = FContext ? FContext->ExprPage() : nullptr;
        if (Function == efDate)
            Out.SetDateTime(ivo::Date());
        else
            Out.SetInteger(!page ? 0 : Function == efPageNumber ? page->PageNumber() : page->PageCount());
    }

    // --- Operators ---

    void Negate(const TNode& Node, const TValue& V, TValue& Out)
    {
        // Only numbers negate. Text, Booleans and dates fail, and null stays null.
        switch (V.Type) {
        case etNull: Out.SetNull(); return;
        case etInteger:
            // The most negative int64 has no positive counterpart, so negating it is out of range.
            if (V.Integer == std::numeric_limits<int64_t>::min())
                TooLarge(Node);
            Out.SetInteger(-V.Integer);
            return;
        case etFloat: Out.SetFloat(-V.Number); return;
        case etCurrency: Out.SetCurrency(-V.Money); return;
        default: Fail(Node, QStringLiteral("cannot negate %1").arg(TValue::TypeName(V.Type)));
        }
    }

    // Null passes so that not, and/or and If can apply their three-valued rules. Any other
    // non-Boolean fails.
    void RequireCondition(const TNode& Node, const TValue& V) const
    {
        if (V.Type != etBoolean && V.Type != etNull)
            Fail(Node, QStringLiteral("expected a Boolean for '%1', found %2").arg(OperatorName(Node), TValue::TypeName(V.Type)));
    }

    // Not null is null; otherwise the Boolean is inverted.
    void Not(const TNode& Node, const TValue& V, TValue& Out)
    {
        RequireCondition(Node, V);
        if (V.IsNull())
            Out.SetNull();
        else
            Out.SetBoolean(!V.Boolean);
    }

    // Three-valued, and the right side is evaluated only when the left one
    // does not decide.
    void Logic(const TNode& Node, TValue& Out)
    {
        // For and, a false left side decides the result; for or, a true one does. The right side
        // is then never evaluated, so errors in it do not arise. Otherwise a deciding right side
        // wins; next, any null gives null; else both sides agree. For example, null and false
        // gives false, null and true gives null, and null or true gives true.
        const bool isAnd = Node.Operation == TKelExpression::opAnd;
        const TValue& left = Evaluate(Node.Left);
        RequireCondition(Node, left);
        if (!left.IsNull() && left.Boolean != isAnd) {
            Out.SetBoolean(!isAnd);
            return;
        }
        const TValue& right = Evaluate(Node.Right);
        RequireCondition(Node, right);
        if (!right.IsNull() && right.Boolean != isAnd)
            Out.SetBoolean(!isAnd);
        else if (left.IsNull() || right.IsNull())
            Out.SetNull();
        else
            Out.SetBoolean(isAnd);
    }

    // Two texts are joined. A date and a number add in either order. Everything else goes to
    // Arithmetic, which rejects non-numbers.
    void Add(const TNode& Node, const TValue& L, const TValue& R, TValue& Out)
    {
        if (L.Type == etString && R.Type == etString) {
            // The limit minus the right length is compared, so the sum itself is never formed
            // before the check.
            if (L.Text.size() > KelMaxTextLength - R.Text.size())
                Fail(Node, QStringLiteral("the text would be %1 characters long; text holds at most %2 characters (64 MB)")
                               .arg(L.Text.size() + R.Text.size())
                               .arg(KelMaxTextLength));
            // Reuses the slot's buffer when it is its own.
            Out.Text.truncate(0);
            // Out is this node's slot, distinct from the operand slots L and R, so clearing it
            // does not disturb them.
            Out.Text.append(L.Text).append(R.Text);
            Out.Type = etString;
            return;
        }
        // The number is added to the date's serial value, so in the day-based TDateTime scheme
        // adding 1 moves the date one day on.
        if (L.Type == etDateTime && R.IsNumber())
            return Out.SetDateTime(L.Number + R.AsDouble());
        if (L.IsNumber() && R.Type == etDateTime)
            return Out.SetDateTime(L.AsDouble() + R.Number);
        Arithmetic(Node, L, R, Out);
    }

    void Subtract(const TNode& Node, const TValue& L, const TValue& R, TValue& Out)
    {
        // The difference of two dates is a plain floating-point number, not a date. A date minus a
        // number stays a date, and a number minus a date goes to Arithmetic.
        if (L.Type == etDateTime && R.Type == etDateTime)
            return Out.SetFloat(L.Number - R.Number);
        if (L.Type == etDateTime && R.IsNumber())
            return Out.SetDateTime(L.Number - R.AsDouble());
        Arithmetic(Node, L, R, Out);
    }

    void Multiply(const TNode& Node, const TValue& L, const TValue& R, TValue& Out) { Arithmetic(Node, L, R, Out); }

    // +, - and * on two numbers.
    void Arithmetic(const TNode& Node, const TValue& L, const TValue& R, TValue& Out)
    {
        // Whole numbers use checked int64 arithmetic. Floating point is involved when the rank is
        // 2. Rank 1 means at least one currency value and no floating point, and is computed
        // exactly in 128 bits.
        if (!L.IsNumber() || !R.IsNumber())
            Mismatch(Node, L, R);
        const int rank = std::max(NumberRank(L), NumberRank(R));
        const auto op = Node.Operation;
        if (rank == 2) {
            const double a = L.AsDouble(), b = R.AsDouble();
            Out.SetFloat(op == TKelExpression::opAdd ? a + b : op == TKelExpression::opSubtract ? a - b : a * b);
            return;
        }
        if (rank == 0) {
            int64_t result = 0;
            // The builtins report overflow instead of wrapping, so, for example, int64 max + 1
            // fails as out of range.
            const bool overflow = op == TKelExpression::opAdd        ? __builtin_add_overflow(L.Integer, R.Integer, &result)
                                  : op == TKelExpression::opSubtract ? __builtin_sub_overflow(L.Integer, R.Integer, &result)
                                                                     : __builtin_mul_overflow(L.Integer, R.Integer, &result);
            if (overflow)
                TooLarge(Node);
            Out.SetInteger(result);
            return;
        }
        TWide result;
        // A whole number is unscaled, so multiplying it by a raw amount keeps the scale: 3 times
        // 2.5 (raw 25000) gives raw 75000, which is 7.5. Two raw amounts carry the scale twice:
        // 1.5 times 2.5 gives 15000 × 25000 = 375000000, and dividing by 10 000 gives 37500, which
        // is 3.75.
        if (op == TKelExpression::opMultiply) {
            // A whole number times an amount is exact; two amounts are
            // rounded to the fourth decimal.
            if (L.Type == etInteger || R.Type == etInteger)
                result = TWide(L.Type == etInteger ? L.Integer : R.Integer) *
                         (L.Type == etInteger ? R.Money.Raw() : L.Money.Raw());
            else
                result = DivideRounded(TWide(L.Money.Raw()) * R.Money.Raw(), Currency::Scale);
        } else {
            // Both sides are brought to the raw scale first, e.g. 3 + 1.5 gives 30000 + 15000 =
            // 45000, which is 4.5.
            const TWide a = ScaledAmount(L), b = ScaledAmount(R);
            result = op == TKelExpression::opAdd ? a + b : a - b;
        }
        if (!FitsInt64(result))
            TooLarge(Node);
        Out.SetCurrency(Currency::FromRaw(int64_t(result)));
    }

    // Whole numbers give a floating-point quotient; amounts stay exact
    // amounts, rounded to the fourth decimal.
    void Divide(const TNode& Node, const TValue& L, const TValue& R, TValue& Out)
    {
        // Two whole numbers, or any floating point, give a floating-point quotient, so 7 / 2 is
        // 3.5.
        if (!L.IsNumber() || !R.IsNumber())
            Mismatch(Node, L, R);
        const int rank = std::max(NumberRank(L), NumberRank(R));
        // At rank 1 the left amount is scaled twice so that the quotient keeps the raw scale. For
        // example, 10 / 3 currency gives 1000000000 / 30000 = 33333.33, which rounds to 33333,
        // that is 3.3333.
        if (rank == 1) {
            const TWide b = ScaledAmount(R);
            if (b == 0)
                Fail(Node, QStringLiteral("division by zero"));
            const TWide result = DivideRounded(ScaledAmount(L) * Currency::Scale, b);
            if (!FitsInt64(result))
                TooLarge(Node);
            Out.SetCurrency(Currency::FromRaw(int64_t(result)));
            return;
        }
        const double b = R.AsDouble();
        // The test also catches -0.0. A zero divisor is always an error, never infinity.
        if (b == 0)
            Fail(Node, QStringLiteral("division by zero"));
        Out.SetFloat(L.AsDouble() / b);
    }

    void IntDivide(const TNode& Node, const TValue& L, const TValue& R, TValue& Out)
    {
        // div and mod take whole numbers only, including currency values without decimals being
        // rejected.
        if (L.Type != etInteger || R.Type != etInteger)
            Fail(Node, QStringLiteral("expected whole numbers for '%1', found %2 and %3")
                           .arg(OperatorName(Node), TValue::TypeName(L.Type), TValue::TypeName(R.Type)));
        if (R.Integer == 0)
            Fail(Node, QStringLiteral("division by zero"));
        // The most negative int64 divided by -1 has no int64 result.
        if (R.Integer == -1 && L.Integer == std::numeric_limits<int64_t>::min())
            TooLarge(Node);
        // Both truncate toward zero, so -7 div 2 is -3 and -7 mod 2 is -1.
        Out.SetInteger(Node.Operation == TKelExpression::opIntDivide ? L.Integer / R.Integer : L.Integer % R.Integer);
    }

    // -1, 0 or 1; raises when the values cannot be compared.
    int Order(const TNode& Node, const TValue& L, const TValue& R) const
    {
        // Numbers of different kinds compare by value: 1 and currency 1.0000 both scale to 10000
        // and are equal. Floating point is compared as double.
        if (L.IsNumber() && R.IsNumber()) {
            const int rank = std::max(NumberRank(L), NumberRank(R));
            if (rank == 2) {
                const double a = L.AsDouble(), b = R.AsDouble();
                return a < b ? -1 : a > b ? 1 : 0;
            }
            const TWide a = ScaledAmount(L), b = ScaledAmount(R);
            return a < b ? -1 : a > b ? 1 : 0;
        }
        // Apart from numbers, only equal kinds compare. Any other pairing is a mismatch.
        if (L.Type != R.Type)
            Mismatch(Node, L, R);
        switch (L.Type) {
        case etString: {
            // QString::compare is case-sensitive and compares UTF-16 code units.
            const int c = L.Text.compare(R.Text);
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        case etDateTime: return L.Number < R.Number ? -1 : L.Number > R.Number ? 1 : 0;
        // False orders before true.
        case etBoolean: return int(L.Boolean) - int(R.Boolean);
        default: Mismatch(Node, L, R);
        }
    }

    void Compare(const TNode& Node, const TValue& L, const TValue& R, TValue& Out)
    {
        // Order raises for values that cannot be compared, so Compare never gets an unusable
        // order. The default branch is >=.
        const int order = Order(Node, L, R);
        switch (Node.Operation) {
        case TKelExpression::opEqual: Out.SetBoolean(order == 0); break;
        case TKelExpression::opNotEqual: Out.SetBoolean(order != 0); break;
        case TKelExpression::opLess: Out.SetBoolean(order < 0); break;
        case TKelExpression::opLessEqual: Out.SetBoolean(order <= 0); break;
        case TKelExpression::opGreater: Out.SetBoolean(order > 0); break;
        default: Out.SetBoolean(order >= 0); break;
        }
    }

    // --- Functions ---

    const TValue& Argument(const TNode& Node, int Index)
    {
        // A call's arguments are node indexes stored contiguously from Node.First, and each is
        // evaluated afresh on every read.
        return Evaluate(FExpr.FArguments[size_t(Node.First + Index)]);
    }

    [[noreturn]] void ArgumentError(const TNode& Node, int Index, const char* Expected, const TValue& Found) const
    {
        // The argument is numbered from 1 in the message.
        Fail(Node, QStringLiteral("expected %1 as argument %2 of %3, found %4")
                       .arg(QLatin1String(Expected))
                       .arg(Index + 1)
                       .arg(QLatin1String(Functions[Node.Function].Name), TValue::TypeName(Found.Type)));
    }

    // Argument Index evaluated and checked to be of Type (numbers: any
    // number); false when it is null.
    bool Typed(const TNode& Node, int Index, TKelExprType Type, const TValue*& V)
    {
        // Null is not an error here: the caller returns null for it.
        V = &Argument(Node, Index);
        if (V->IsNull())
            return false;
        const bool ok = Type == etFloat ? V->IsNumber() : V->Type == Type;
        if (!ok) {
            // The array is indexed by the expected type's value, so its order must follow the type
            // enumeration.
            static const char* const expected[] = {"null", "a Boolean", "a whole number", "a number", "a number",
                                                   "text", "a date"};
            ArgumentError(Node, Index, expected[Type], *V);
        }
        return true;
    }

    void Call(const TNode& Node, TValue& Out)
    {
        const TValue* a = nullptr;
        const TValue* b = nullptr;
        // Each function reads only the arguments it needs.
        switch (TFunction(Node.Function)) {
        case efIf: {
            // A null condition chooses the third argument, like false, and only the chosen branch
            // is evaluated.
            const TValue& condition = Argument(Node, 0);
            if (condition.Type != etBoolean && condition.Type != etNull)
                ArgumentError(Node, 0, "a Boolean", condition);
            Out = Argument(Node, condition.Type == etBoolean && condition.Boolean ? 1 : 2);
            return;
        }
        case efIsNull: Out.SetBoolean(Argument(Node, 0).IsNull()); return;
        // Arguments are tried in order, and those after the first non-null one are not evaluated.
        case efCoalesce:
            for (int i = 0; i < Node.Count; ++i)
                if (const TValue& v = Argument(Node, i); !v.IsNull()) {
                    Out = v;
                    return;
                }
            Out.SetNull();
            return;
        case efUpper:
        case efLower:
        case efTrim:
            if (!Typed(Node, 0, etString, a))
                return Out.SetNull();
            Out.SetText(Node.Function == efUpper   ? a->Text.toUpper()
                        : Node.Function == efLower ? a->Text.toLower()
                                                   : a->Text.trimmed());
            return;
        case efCopy: Copy(Node, Out); return;
        case efLength:
            if (!Typed(Node, 0, etString, a))
                return Out.SetNull();
            // The length is counted in UTF-16 code units.
            Out.SetInteger(a->Text.size());
            return;
        case efPos:
            if (!Typed(Node, 0, etString, a) || !Typed(Node, 1, etString, b))
                return Out.SetNull();
            // The first argument is searched for in the second. indexOf gives -1 when there is no
            // match, so the result is 0 for no match and 1-based otherwise: 'lo' in 'hello' gives
            // 4. An empty search text gives 0.
            Out.SetInteger(a->Text.isEmpty() ? 0 : b->Text.indexOf(a->Text) + 1);
            return;
        case efRound: Round(Node, Out); return;
        case efTrunc:
            if (!Typed(Node, 0, etFloat, a))
                return Out.SetNull();
            // Currency is truncated by integer division of the raw amount, so -2.5 (raw -25000)
            // gives -2 with no floating-point rounding.
            Out.SetInteger(WholeNumber(Node, a->Type == etCurrency ? double(a->Money.Raw() / Currency::Scale)
                                                                     : std::trunc(a->AsDouble())));
            return;
        case efAbs: {
            if (!Typed(Node, 0, etFloat, a))
                return Out.SetNull();
            // The sign is read in each kind's own field. Negate rejects the most negative int64.
            const bool negative = a->Type == etInteger    ? a->Integer < 0
                                  : a->Type == etCurrency ? a->Money.Raw() < 0
                                                          : a->Number < 0;
            if (negative)
                Negate(Node, *a, Out);
            else
                Out = *a;
            return;
        }
        case efMin:
        case efMax: Extreme(Node, Out); return;
        case efDate: Date(Node, Out); return;
        case efYear:
        case efMonth:
        case efDay: {
            if (!Typed(Node, 0, etDateTime, a))
                return Out.SetNull();
            int year = 0, month = 0, day = 0;
            // DecodeDate's conversion errors become expression errors.
            Guarded(Node, [&] { DecodeDate(a->Number, year, month, day); });
            Out.SetInteger(Node.Function == efYear ? year : Node.Function == efMonth ? month : day);
            return;
        }
        case efFormatFloat:
            if (!Typed(Node, 0, etString, a) || !Typed(Node, 1, etFloat, b))
                return Out.SetNull();
            // Currency is formatted through FormatCurr so its exact amount is not converted to
            // double.
            Out.SetText(b->Type == etCurrency ? FormatCurr(a->Text, b->Money) : FormatFloat(a->Text, b->AsDouble()));
            return;
        case efFormatDateTime:
            if (!Typed(Node, 0, etString, a) || !Typed(Node, 1, etDateTime, b))
                return Out.SetNull();
            Guarded(Node, [&] { Out.SetText(FormatDateTime(a->Text, b->Number)); });
            return;
        case efPageNumber:
        case efPageCount: Page(Node.Function, Out); return;
        }
    }

    // Host conversion errors (a date out of range) become errors of the
    // expression, naming where they happened.
    template <class F>
    void Guarded(const TNode& Node, F Action)
    {
        // Only EConvertError is caught; other exceptions pass through unchanged.
        try {
            Action();
        } catch (const EConvertError& E) {
            Fail(Node, E.Message());
        }
    }

    int64_t WholeNumber(const TNode& Node, double Value) const
    {
        // The bounds lie just inside the int64 range, so the cast is defined. Written as a negated
        // test, it also rejects NaN, because every comparison with NaN is false.
        if (!(Value >= -9.2e18 && Value <= 9.2e18))
            Fail(Node, QStringLiteral("the result of %1 is out of range").arg(QLatin1String(Functions[Node.Function].Name)));
        return int64_t(Value);
    }

    // Copy(Text, Index, Count): Count characters from the 1-based Index; the
    // rest of the text without Count.
    void Copy(const TNode& Node, TValue& Out)
    {
        // The count is optional; without it, count stays null and the rest of the text is taken.
        const TValue *text = nullptr, *index = nullptr, *count = nullptr;
        if (!Typed(Node, 0, etString, text) || !Typed(Node, 1, etInteger, index) ||
            (Node.Count > 2 && !Typed(Node, 2, etInteger, count)))
            return Out.SetNull();
        // An index below 1 counts as 1 and a negative count as 0. For example, Copy('hello', 2, 3)
        // starts at offset 1 and gives 'ell'.
        const int64_t start = std::max<int64_t>(index->Integer, 1) - 1;
        const int64_t length = count ? std::max<int64_t>(count->Integer, 0) : text->Text.size();
        // A start past the end gives empty text.
        if (start >= text->Text.size())
            return Out.SetText(QString());
        // Clamping the length to the text size keeps the int64 count within qsizetype.
        // QString::mid then trims it to the rest of the text.
        Out.SetText(text->Text.mid(qsizetype(start), qsizetype(std::min<int64_t>(length, text->Text.size()))));
    }

    // Round(X) is a whole number; Round(X, Decimals) keeps X's kind. Halves
    // go to the even neighbour, as the host's Round does.
    void Round(const TNode& Node, TValue& Out)
    {
        const TValue *x = nullptr, *decimals = nullptr;
        if (!Typed(Node, 0, etFloat, x) || (Node.Count > 1 && !Typed(Node, 1, etInteger, decimals)))
            return Out.SetNull();
        const int64_t places = decimals ? decimals->Integer : 0;
        // Decimals outside 0 to 15 fail before any rounding, even for whole numbers.
        if (places < 0 || places > 15)
            Fail(Node, QStringLiteral("expected 0 to 15 decimals for Round, found %1").arg(places));
        if (x->Type == etInteger) {
            Out = *x;
            return;
        }
        if (x->Type == etCurrency) {
            // unit is 10 to the power of (4 - places), or 1 from four decimals up. For 2.345 (raw
            // 23450) with 2 places, unit is 100: 234.5 is a tie and rounds to the even 234, giving
            // 23400, which is 2.34. Without decimals, 2.5 rounds to 2 and is returned as the whole
            // number 2.
            TWide unit = 1;
            for (int64_t i = places; i < 4; ++i)
                unit *= 10;
            const TWide rounded = DivideRounded(x->Money.Raw(), unit) * unit;
            if (!decimals)
                return Out.SetInteger(int64_t(rounded / Currency::Scale));
            return Out.SetCurrency(Currency::FromRaw(int64_t(rounded)));
        }
        if (!decimals)
            return Out.SetInteger(WholeNumber(Node, RoundHalfEven(x->Number)));
        // Scaling, rounding and scaling back can land on a double near the decimal value rather
        // than on it exactly.
        const double scale = std::pow(10.0, double(places));
        Out.SetFloat(RoundHalfEven(x->Number * scale) / scale);
    }

    // Min and Max of numbers, texts or dates; null when any argument is.
    void Extreme(const TNode& Node, TValue& Out)
    {
        // best holds the index of the winning argument, not its value. The winner is re-evaluated
        // into its own slot each time it is compared and once more at the end. Ties keep the
        // earlier argument, for both Min and Max. Mixed kinds, such as text against a number, fail
        // in Order.
        const bool isMax = Node.Function == efMax;
        int best = -1;
        for (int i = 0; i < Node.Count; ++i) {
            const TValue& v = Argument(Node, i);
            if (v.IsNull())
                return Out.SetNull();
            if (v.Type == etBoolean)
                ArgumentError(Node, i, "a number, text or a date", v);
            if (best >= 0) {
                const TValue& current = Argument(Node, best);
                const int order = Order(Node, v, current);
                if (isMax ? order <= 0 : order >= 0)
                    continue;
            }
            best = i;
        }
        Out = Argument(Node, best);
    }

    void Date(const TNode& Node, TValue& Out)
    {
        // With no arguments, Date gives today.
        if (Node.Count == 0)
            return Out.SetDateTime(ivo::Date());
        const TValue *year = nullptr, *month = nullptr, *day = nullptr;
        if (Node.Count == 1) {
            if (!Typed(Node, 0, etDateTime, year))
                return Out.SetNull();
            // Truncating the serial value drops the time of day, leaving only the date.
            return Out.SetDateTime(std::trunc(year->Number));
        }
        if (!Typed(Node, 0, etInteger, year) || !Typed(Node, 1, etInteger, month) || !Typed(Node, 2, etInteger, day))
            return Out.SetNull();
        TDateTime value = 0;
        // FitsInt keeps each part between 0 and 100000 before the cast to int. TryEncodeDate then
        // rejects parts that form no calendar date, such as month 13.
        if (!FitsInt(year->Integer) || !FitsInt(month->Integer) || !FitsInt(day->Integer) ||
            !TryEncodeDate(int(year->Integer), int(month->Integer), int(day->Integer), value))
            Fail(Node, QStringLiteral("there is no date %1-%2-%3").arg(year->Integer).arg(month->Integer).arg(day->Integer));
        Out.SetDateTime(value);
    }

    // The range is inclusive at both ends.
    static bool FitsInt(int64_t Value) { return Value >= 0 && Value <= 100000; }

    TKelExpression& FExpr;
    // The expression's holder, which supplies the level and the page. It may be null.
    TKelExprHolder* FContext;
};

const TKelExprValue& TKelExpression::Evaluate(TKelExprHolder* Context)
{
    // Evaluation requires the expression to be bound first; otherwise it fails with only its
    // subject.
    if (!FBound)
        throw EKelExprError(QStringLiteral("%1: the expression is not bound to its form").arg(FSubject));
    // The returned reference is the root's slot, so the next Evaluate of this expression
    // overwrites it.
    return TKelExprEvaluator(*this, Context).Evaluate(FRoot);
}

// --- Values and variables ---

void KelReadExprValue(TKelData& Data, TKelExprValue& Value, const QString& Subject)
{
    // Unlike a variable read inside an expression, the error here carries only the subject, with
    // no column.
    if (!ReadData(Data, Value))
        throw EKelExprError(QStringLiteral("%1: a %2 value cannot be used in an expression")
                                .arg(Subject, QLatin1String(Data.KindName())));
}

namespace {

QString ValueText(const TKelExprValue& Value)
{
    // Null becomes empty text. Other kinds use the host's conversion functions.
    switch (Value.Type) {
    case etNull: return QString();
    case etBoolean: return Value.Boolean ? QStringLiteral("True") : QStringLiteral("False");
    case etInteger: return IntToStr(Value.Integer);
    case etFloat: return FloatToStr(Value.Number);
    case etCurrency: return CurrToStr(Value.Money);
    case etString: return Value.Text;
    case etDateTime: return DateTimeToStr(Value.Number);
    }
    return QString();
}

[[noreturn]] void StoreMismatch(const TKelExprValue& Value, TKelData& Data, const QString& Subject)
{
    throw EKelExprError(QStringLiteral("%1: a %2 value cannot hold %3")
                            .arg(Subject, QLatin1String(Data.KindName()), TKelExprValue::TypeName(Value.Type)));
}

}  // namespace

void KelStoreExprValue(const TKelExprValue& Value, TKelData& Data, const QString& Subject)
{
    // Data is reset before every store, so a failed store leaves it reset rather than holding its
    // old value.
    Data.Reset();
    if (Value.IsNull()) {
        Data.SetIsNull(true);
        return;
    }
    try {
        // Each kind accepts only certain value kinds. Any that break out of the switch fail in
        // StoreMismatch.
        switch (Data.DataType()) {
        case dtypeString:
        // Text data accepts every value kind through its text form.
        case dtypeMemo: Data.SetAsString(ValueText(Value)); return;
        case dtypeInteger:
            // A Boolean is stored in integer data through SetAsBoolean.
            if (Value.Type == etBoolean)
                return Data.SetAsBoolean(Value.Boolean);
            if (Value.Type == etInteger) {
                // Integer data holds 32 bits, so whole numbers outside the int32 range fail
                // instead of being cut.
                if (Value.Integer < std::numeric_limits<int32_t>::min() || Value.Integer > std::numeric_limits<int32_t>::max())
                    throw EKelExprError(QStringLiteral("%1: %2 is too large for a TKelInteger value").arg(Subject).arg(Value.Integer));
                return Data.SetAsInteger(int32_t(Value.Integer));
            }
            // Currency and floating point reach integer data through SetAsFloat.
            if (Value.IsNumber())
                return Data.SetAsFloat(Value.AsDouble());
            break;
        case dtypeFloat:
            if (Value.IsNumber())
                return Data.SetAsFloat(Value.AsDouble());
            break;
        case dtypeCurrency:
            if (Value.Type == etCurrency)
                return Data.SetAsCurrency(Value.Money);
            if (Value.Type == etInteger) {
                int64_t raw = 0;
                // A whole number is scaled to raw currency with an overflow check, e.g. 5 gives
                // raw 50000.
                if (__builtin_mul_overflow(Value.Integer, Currency::Scale, &raw))
                    throw EKelExprError(QStringLiteral("%1: %2 is too large for a TKelCurrency value").arg(Subject).arg(Value.Integer));
                return Data.SetAsCurrency(Currency::FromRaw(raw));
            }
            if (Value.Type == etFloat)
                return Data.SetAsFloat(Value.Number);
            break;
        case dtypeBoolean:
            if (Value.Type == etBoolean)
                return Data.SetAsBoolean(Value.Boolean);
            break;
        case dtypeDateTime:
            if (Value.Type == etDateTime)
                return Data.SetAsDateTime(Value.Number);
            break;
        default: break;
        }
    } catch (const EKelExprError&) {
        throw;
    } catch (const Exception& E) {
        throw EKelExprError(QStringLiteral("%1: %2").arg(Subject, E.Message()));
    }
    StoreMismatch(Value, Data, Subject);
}

}  // namespace ivo
