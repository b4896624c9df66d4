// Parsing expressions into their node tree: a hand-written recursive
// descent over a small scanner, one function per precedence level.

#include "values/kelexpr.h"

#include "values/kelexpr_functions.h"

#include <cmath>

namespace ivo {

using namespace kelexpr;

namespace {

// Token kinds; tkEnd is both the default value of a token and the token reported once the text is
// used up.
enum TTokenKind : uint8_t { tkEnd, tkNumber, tkString, tkName, tkSymbol };

// One token of lookahead; Column is 1-based and points at the token's first character, so in "  x"
// the name x has column 3.
struct TToken {
    TTokenKind Kind = tkEnd;
    QString Text;  // the name, the symbol, the number's digits, the string's content
    int32_t Column = 0;
};

// Digits cannot start a name, so a leading digit always leads into ScanNumber instead.
bool IsNameStart(QChar C)
{
    return C.isLetter() || C == QLatin1Char('_');
}

bool IsNamePart(QChar C)
{
    return C.isLetterOrNumber() || C == QLatin1Char('_');
}

}  // namespace

// Fills the TKelExpression passed in: nodes go into FNodes with a matching FSlots entry, names
// into FReferences and call arguments into FArguments. FToken always holds the next unconsumed
// token, and every grammar rule returns the index of the node it built. Each node's children are
// added before the node itself, so a child always has a smaller index than its parent.
class TKelExprParser {
public:
    // FText refers to the expression's own text, so the expression must outlive the parser.
    // Advance is called here so FToken holds the first token before Parse runs.
    TKelExprParser(TKelExpression& Expression) : FExpr(Expression), FText(Expression.FText) { Advance(); }

    void Parse()
    {
        // An empty text and one of only spaces both give tkEnd at once.
        if (FToken.Kind == tkEnd)
            Fail(FToken.Column, QStringLiteral("expected an expression, found an empty text"));
        FExpr.FRoot = ParseOr();
        // Any leftover token means trailing text: in "1 2" ParseOr stops after 1 and FToken is the
        // number 2.
        if (FToken.Kind != tkEnd)
            Fail(FToken.Column, QStringLiteral("expected an operator or the end, found %1").arg(Describe(FToken)));
    }

private:
    using TOp = TKelExpression::TOperation;

    // Messages carry the subject and the column; the throw means no caller code after a Fail ever
    // runs.
    [[noreturn]] void Fail(int32_t Column, const QString& What) const
    {
        throw EKelExprError(QStringLiteral("%1, column %2: %3").arg(FExpr.FSubject).arg(Column).arg(What));
    }

    static QString Describe(const TToken& Token)
    {
        switch (Token.Kind) {
        case tkEnd: return QStringLiteral("the end of the text");
        case tkNumber: return QStringLiteral("the number %1").arg(Token.Text);
        case tkString: return QStringLiteral("the text '%1'").arg(Token.Text);
        case tkName: return QStringLiteral("the name %1").arg(Token.Text);
        case tkSymbol: return QStringLiteral("'%1'").arg(Token.Text);
        }
        // Only reached for a value outside the enum.
        return QString();
    }

    // --- Scanner ---

    void Advance()
    {
        // Spaces are skipped before Column is set, so Column marks the token's start and not the
        // space before it.
        while (FPos < FText.size() && FText[FPos].isSpace())
            ++FPos;
        FToken = TToken();
        FToken.Column = int32_t(FPos + 1);
        if (FPos >= FText.size())
            return;
        const QChar c = FText[FPos];
        // A dot followed by a digit starts a number, so ".5" is a number, while a lone "." becomes
        // a symbol for member access.
        if (c.isDigit() || (c == QLatin1Char('.') && FPos + 1 < FText.size() && FText[FPos + 1].isDigit()))
            ScanNumber();
        else if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            ScanString(c);
        else if (IsNameStart(c))
            ScanName();
        else
            ScanSymbol();
    }

    // Scans digits, an optional fraction and an optional exponent; "1." is taken whole as "1.",
    // with no fraction digits.
    void ScanNumber()
    {
        const qsizetype start = FPos;
        while (FPos < FText.size() && FText[FPos].isDigit())
            ++FPos;
        if (FPos < FText.size() && FText[FPos] == QLatin1Char('.')) {
            ++FPos;
            while (FPos < FText.size() && FText[FPos].isDigit())
                ++FPos;
        }
        // The exponent is taken only when a digit follows: in "1e+5" p moves past the sign, finds
        // 5, and FPos jumps to it; in "2e" the e is left unscanned.
        if (FPos < FText.size() && (FText[FPos] == QLatin1Char('e') || FText[FPos] == QLatin1Char('E'))) {
            qsizetype p = FPos + 1;
            if (p < FText.size() && (FText[p] == QLatin1Char('+') || FText[p] == QLatin1Char('-')))
                ++p;
            if (p < FText.size() && FText[p].isDigit()) {
                FPos = p;
                while (FPos < FText.size() && FText[FPos].isDigit())
                    ++FPos;
            }
        }
        FToken.Kind = tkNumber;
        FToken.Text = FText.mid(start, FPos - start);
        // A letter right after a number, as in "2x" or "2e", is an error rather than two tokens.
        if (FPos < FText.size() && IsNameStart(FText[FPos]))
            Fail(int32_t(FPos + 1), QStringLiteral("expected an operator after the number %1, found '%2'")
                                       .arg(FToken.Text, FText[FPos]));
    }

    // Quotes inside are doubled, as in form files: 'it''s', "say ""hi""".
    void ScanString(QChar Quote)
    {
        // FToken.Column still points at the opening quote, so an unterminated text is reported
        // there.
        ++FPos;
        QString text;
        for (;;) {
            if (FPos >= FText.size())
                Fail(FToken.Column, QStringLiteral("expected the closing %1 of the text").arg(Quote));
            if (FText[FPos] == Quote) {
                // Two quotes in a row give one quote and scanning goes on; a single quote ends the
                // text.
                if (FPos + 1 < FText.size() && FText[FPos + 1] == Quote) {
                    text += Quote;
                    FPos += 2;
                    continue;
                }
                ++FPos;
                break;
            }
            text += FText[FPos++];
        }
        FToken.Kind = tkString;
        FToken.Text = text;
    }

    // Keywords such as and, or, div are scanned as plain names and recognised later by IsKeyword.
    void ScanName()
    {
        const qsizetype start = FPos;
        while (FPos < FText.size() && IsNamePart(FText[FPos]))
            ++FPos;
        FToken.Kind = tkName;
        FToken.Text = FText.mid(start, FPos - start);
    }

    void ScanSymbol()
    {
        // Two-character symbols are tried first so that "<=" is not split into "<" and "=".
        static const char* const twoCharacter[] = {"<>", "<=", ">="};
        for (const char* symbol : twoCharacter)
            if (FText.mid(FPos, 2) == QLatin1String(symbol)) {
                FToken.Kind = tkSymbol;
                FToken.Text = QLatin1String(symbol);
                FPos += 2;
                return;
            }
        const QChar c = FText[FPos];
        // Any other character, such as "#" or ";", fails.
        if (!QStringLiteral("+-*/=<>(),.").contains(c))
            Fail(FToken.Column, QStringLiteral("expected an operand or an operator, found '%1'").arg(c));
        FToken.Kind = tkSymbol;
        FToken.Text = QString(c);
        ++FPos;
    }

    bool IsSymbol(const char* Symbol) const
    {
        return FToken.Kind == tkSymbol && FToken.Text == QLatin1String(Symbol);
    }

    bool IsKeyword(const char* Keyword) const
    {
        // Keywords match in any letter case: "AND" and "And" both work.
        return FToken.Kind == tkName && FToken.Text.compare(QLatin1String(Keyword), Qt::CaseInsensitive) == 0;
    }

    void Expect(const char* Symbol, const QString& Where)
    {
        // Where is appended right after the symbol in the message, so it starts with a space.
        if (!IsSymbol(Symbol))
            Fail(FToken.Column, QStringLiteral("expected '%1'%2, found %3").arg(QLatin1String(Symbol), Where, Describe(FToken)));
        Advance();
    }

    // Nesting is bounded so that a hostile text cannot exhaust the stack of
    // the parser or of the evaluator, which recurses the same way.
    void Enter(int32_t Column)
    {
        // Each caller decrements FDepth after its nested parse returns. Only prefix operators,
        // parentheses and calls count; binary chains do not, since MaxNodes bounds those. With
        // MaxDepth 100, the 101st nested "(" fails.
        if (++FDepth > MaxDepth)
            Fail(Column, QStringLiteral("expected at most %1 nested levels").arg(MaxDepth));
    }

    // --- Tree ---

    int32_t AddNode(const TKelExpression::TNode& Node)
    {
        // Long operator chains nest on their left side when evaluated.
        if (FExpr.FNodes.size() >= MaxNodes)
            Fail(Node.Column, QStringLiteral("expected at most %1 operands and operators").arg(MaxNodes));
        // FSlots grows with FNodes, so index i in both refers to the same node; the returned index
        // is the node's position.
        FExpr.FNodes.push_back(Node);
        FExpr.FSlots.emplace_back();
        return int32_t(FExpr.FNodes.size() - 1);
    }

    // Right stays -1 for the unary operators Not and Negate.
    int32_t AddOperator(TOp Operation, int32_t Column, int32_t Left, int32_t Right = -1)
    {
        TKelExpression::TNode node;
        node.Operation = Operation;
        node.Column = Column;
        node.Left = Left;
        node.Right = Right;
        return AddNode(node);
    }

    // A constant's Constant field is its own index, so its value lives in FSlots at that index;
    // the caller fills the slot, and the null literal leaves it default-constructed.
    int32_t AddConstant(int32_t Column)
    {
        TKelExpression::TNode node;
        node.Operation = TKelExpression::opConstant;
        node.Column = Column;
        const int32_t index = AddNode(node);
        FExpr.FNodes[size_t(index)].Constant = index;
        return index;
    }

    // Callers fill the slot before adding another node, since AddNode may reallocate FSlots and
    // invalidate this reference.
    TKelExprValue& ConstantSlot(int32_t Node) { return FExpr.FSlots[size_t(Node)]; }

    // --- Grammar, loosest binding first ---

    int32_t ParseOr()
    {
        // Left-associative: "a or b or c" builds Or(Or(a, b), c), and each node takes the column
        // of its operator.
        int32_t left = ParseAnd();
        while (IsKeyword("or")) {
            const int32_t column = FToken.Column;
            Advance();
            left = AddOperator(TKelExpression::opOr, column, left, ParseAnd());
        }
        return left;
    }

    int32_t ParseAnd()
    {
        int32_t left = ParseNot();
        while (IsKeyword("and")) {
            const int32_t column = FToken.Column;
            Advance();
            left = AddOperator(TKelExpression::opAnd, column, left, ParseNot());
        }
        return left;
    }

    int32_t ParseNot()
    {
        // "not" binds looser than comparison, so "not a = b" is Not(a = b); "not not x" recurses
        // into Not(Not(x)).
        if (!IsKeyword("not"))
            return ParseComparison();
        const int32_t column = FToken.Column;
        Advance();
        Enter(column);
        const int32_t operand = ParseNot();
        --FDepth;
        return AddOperator(TKelExpression::opNot, column, operand);
    }

    // Comparisons do not chain: a < b < c is an error, not (a < b) < c.
    int32_t ParseComparison()
    {
        const int32_t left = ParseAdditive();
        static const std::pair<const char*, TOp> comparisons[] = {
            {"=", TKelExpression::opEqual},      {"<>", TKelExpression::opNotEqual},
            {"<", TKelExpression::opLess},       {"<=", TKelExpression::opLessEqual},
            {">", TKelExpression::opGreater},    {">=", TKelExpression::opGreaterEqual},
        };
        // "<>", "<=" and ">=" arrive as single tokens, so the order of the table does not matter.
        for (const auto& [symbol, operation] : comparisons) {
            if (!IsSymbol(symbol))
                continue;
            const int32_t column = FToken.Column;
            Advance();
            const int32_t node = AddOperator(operation, column, left, ParseAdditive());
            // Any second comparison symbol fails: "a < b < c" stops at the second "<".
            for (const auto& [again, unused] : comparisons)
                if (IsSymbol(again))
                    Fail(FToken.Column, QStringLiteral("expected 'and' or 'or' between two comparisons, found '%1'")
                                            .arg(FToken.Text));
            return node;
        }
        return left;
    }

    int32_t ParseAdditive()
    {
        // Left-associative: "1 - 2 - 3" builds Subtract(Subtract(1, 2), 3), which is -4.
        int32_t left = ParseMultiplicative();
        for (;;) {
            TOp operation;
            if (IsSymbol("+"))
                operation = TKelExpression::opAdd;
            else if (IsSymbol("-"))
                operation = TKelExpression::opSubtract;
            else
                return left;
            const int32_t column = FToken.Column;
            Advance();
            left = AddOperator(operation, column, left, ParseMultiplicative());
        }
    }

    int32_t ParseMultiplicative()
    {
        int32_t left = ParseUnary();
        for (;;) {
            TOp operation;
            // The keywords div and mod share the level of * and /.
            if (IsSymbol("*"))
                operation = TKelExpression::opMultiply;
            else if (IsSymbol("/"))
                operation = TKelExpression::opDivide;
            else if (IsKeyword("div"))
                operation = TKelExpression::opIntDivide;
            else if (IsKeyword("mod"))
                operation = TKelExpression::opModulo;
            else
                return left;
            const int32_t column = FToken.Column;
            Advance();
            left = AddOperator(operation, column, left, ParseUnary());
        }
    }

    int32_t ParseUnary()
    {
        // Unary plus makes no node, so "+-x" is Negate(x). Unary minus binds tighter than *, so
        // "-a*b" is Multiply(Negate(a), b).
        while (IsSymbol("+"))
            Advance();
        if (IsSymbol("-")) {
            const int32_t column = FToken.Column;
            Advance();
            Enter(column);
            const int32_t operand = ParseUnary();
            --FDepth;
            return AddOperator(TKelExpression::opNegate, column, operand);
        }
        return ParsePrimary();
    }

    int32_t ParsePrimary()
    {
        // A copy, since Advance overwrites FToken.
        const TToken token = FToken;
        switch (token.Kind) {
        case tkNumber:
            Advance();
            return NumberConstant(token);
        case tkString: {
            Advance();
            const int32_t node = AddConstant(token.Column);
            ConstantSlot(node).SetText(token.Text);
            return node;
        }
        case tkName:
            return ParseName();
        case tkSymbol:
            // Parentheses make no node of their own; the inner root is returned directly.
            if (token.Text == QLatin1String("(")) {
                Advance();
                Enter(token.Column);
                const int32_t inner = ParseOr();
                --FDepth;
                Expect(")", QStringLiteral(" to close the '(' at column %1").arg(token.Column));
                return inner;
            }
            break;
        case tkEnd:
            break;
        }
        // No return is needed after this, because Fail never returns.
        Fail(token.Column, QStringLiteral("expected an operand, found %1").arg(Describe(token)));
    }

    // Whole numbers are integers; numbers with at most four decimals and no
    // exponent are exact currency amounts, so 0.1 + 0.2 = 0.3; the others
    // are floating point.
    int32_t NumberConstant(const TToken& Token)
    {
        // Example: "12.5" has its dot at index 2 and one decimal, so digits "125" get three zeros,
        // giving raw 125000, the amount scaled by 10000. "7" becomes an integer, while "0.12345"
        // and "1e3" become floats.
        const int32_t node = AddConstant(Token.Column);
        TKelExprValue& value = ConstantSlot(node);
        const QString& text = Token.Text;
        const qsizetype dot = text.indexOf(QLatin1Char('.'));
        const bool exponent = text.contains(QLatin1Char('e'), Qt::CaseInsensitive);
        bool ok = false;
        if (dot < 0 && !exponent) {
            // An integer too large for 64 bits fails toLongLong and falls through to a float.
            const qlonglong integer = text.toLongLong(&ok);
            if (ok) {
                value.SetInteger(integer);
                return node;
            }
        } else if (!exponent && text.size() - dot - 1 <= 4) {
            QString digits = text;
            digits.remove(dot, 1);
            digits += QString(4 - (text.size() - dot - 1), QLatin1Char('0'));
            const qlonglong raw = digits.toLongLong(&ok);
            if (ok) {
                value.SetCurrency(Currency::FromRaw(raw));
                return node;
            }
        }
        const double number = text.toDouble(&ok);
        // A value such as "1e999" parses to infinity and is rejected here.
        if (!ok || !std::isfinite(number))
            Fail(Token.Column, QStringLiteral("expected a number within range, found %1").arg(text));
        value.SetFloat(number);
        return node;
    }

    int32_t ParseName()
    {
        const TToken token = FToken;
        Advance();
        const QString lower = token.Text.toLower();
        // true, false and null match in any letter case.
        if (lower == QLatin1String("true") || lower == QLatin1String("false")) {
            const int32_t node = AddConstant(token.Column);
            ConstantSlot(node).SetBoolean(lower == QLatin1String("true"));
            return node;
        }
        if (lower == QLatin1String("null"))
            return AddConstant(token.Column);
        // An operator word in operand position fails, as in "1 + and".
        if (IsReservedWord(lower))
            Fail(token.Column, QStringLiteral("expected an operand, found the operator %1").arg(token.Text));
        // A name followed by "(" is a call; spaces may come between them, since Advance skips
        // them.
        if (IsSymbol("("))
            return ParseCall(token);
        TKelExpression::TReference reference;
        reference.Name = token.Text;
        reference.Column = token.Column;
        // Only one member level is read: in "a.b.c" the ".c" is left over, and Parse then fails on
        // it.
        if (IsSymbol(".")) {
            Advance();
            if (FToken.Kind != tkName)
                Fail(FToken.Column, QStringLiteral("expected a field name after %1., found %2")
                                        .arg(token.Text, Describe(FToken)));
            reference.Member = FToken.Text;
            Advance();
        }
        // The reference node stores its position in FReferences, not the name itself.
        FExpr.FReferences.push_back(reference);
        TKelExpression::TNode node;
        node.Operation = TKelExpression::opReference;
        node.Column = token.Column;
        node.Reference = int32_t(FExpr.FReferences.size() - 1);
        return AddNode(node);
    }

    static bool IsReservedWord(const QString& Lower)
    {
        return Lower == QLatin1String("and") || Lower == QLatin1String("or") || Lower == QLatin1String("not") ||
               Lower == QLatin1String("div") || Lower == QLatin1String("mod");
    }

    int32_t ParseCall(const TToken& Name)
    {
        // An unknown name fails before any argument is parsed, listing every known function.
        const TFunctionInfo* info = FindFunction(Name.Text);
        if (!info) {
            QStringList names;
            for (const TFunctionInfo& f : Functions)
                names << QLatin1String(f.Name);
            Fail(Name.Column, QStringLiteral("unknown function %1; expected one of %2")
                                  .arg(Name.Text, names.join(QStringLiteral(", "))));
        }
        Advance();  // (
        Enter(Name.Column);
        std::vector<int32_t> arguments;
        // "F()" gives zero arguments; a trailing comma, as in "F(1,)", fails in ParsePrimary on
        // the ")".
        if (!IsSymbol(")")) {
            for (;;) {
                arguments.push_back(ParseOr());
                if (!IsSymbol(","))
                    break;
                Advance();
            }
        }
        Expect(")", QStringLiteral(" after the arguments of %1").arg(QLatin1String(info->Name)));
        --FDepth;
        const int count = int(arguments.size());
        // Date's table range 0 to 3 would let two arguments through, so that count is rejected
        // separately.
        const bool dateArity = info->Function != efDate || count != 2;
        if (count < info->MinArguments || (info->MaxArguments >= 0 && count > info->MaxArguments) || !dateArity)
            Fail(Name.Column, QStringLiteral("expected %1 for %2, found %3").arg(ArityText(*info), QLatin1String(info->Name)).arg(count));
        TKelExpression::TNode node;
        node.Operation = TKelExpression::opCall;
        node.Function = info->Function;
        node.Column = Name.Column;
        // A call's arguments lie contiguous in FArguments: First is their offset and Count their
        // number.
        node.First = int32_t(FExpr.FArguments.size());
        node.Count = count;
        FExpr.FArguments.insert(FExpr.FArguments.end(), arguments.begin(), arguments.end());
        return AddNode(node);
    }

    // For example, Copy gives "2 to 3 arguments" and Coalesce gives "at least 1 arguments".
    static QString ArityText(const TFunctionInfo& Info)
    {
        if (Info.Function == efDate)
            return QStringLiteral("no argument, one (a date-time) or three (year, month, day)");
        if (Info.MaxArguments < 0)
            return QStringLiteral("at least %1 arguments").arg(Info.MinArguments);
        if (Info.MinArguments == Info.MaxArguments)
            return Info.MinArguments == 1 ? QStringLiteral("1 argument") : QStringLiteral("%1 arguments").arg(Info.MinArguments);
        return QStringLiteral("%1 to %2 arguments").arg(Info.MinArguments).arg(Info.MaxArguments);
    }

    static constexpr int MaxDepth = 100;
    static constexpr size_t MaxNodes = 2000;

    TKelExpression& FExpr;
    const QString& FText;
    // Index in FText of the next character to scan; FToken has already been read from before it.
    qsizetype FPos = 0;
    TToken FToken;
    int FDepth = 0;
};

TKelExpression::TKelExpression(const QString& Text, const QString& Subject) : FText(Text), FSubject(Subject)
{
    // Parsing happens during construction, so a bad text throws EKelExprError out of the
    // constructor.
    TKelExprParser(*this).Parse();
}

TKelExpression::~TKelExpression() = default;

}  // namespace ivo
