#pragma once

// Expressions in report forms: computed variables and print conditions
// without C++ code.
//
// An expression is parsed once, when its property is set, into a flat tree
// of nodes; its names (variables, totals, Source.Field) are resolved once
// against the form; evaluating it then walks the nodes writing into one
// result slot per node, so a numeric expression allocates nothing per record.
// The language is described in docs/form-format.md.

#include "host/currency.h"
#include "host/db.h"
#include "host/filer.h"
#include "host/sysutils.h"
#include "values/keldata.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

class TKelLevel;
class TKelTotalvar;
class TKelVar;
class TKelVarPage;

// A fault in an expression: a syntax error or an unknown name when the form
// is read, a type error (text plus a number, say) when it is evaluated. The
// message reads "<Component>.<Property>, column <n>: <what>".
class EKelExprError : public EFormPropertyError {
    using EFormPropertyError::EFormPropertyError;
};

enum TKelExprType : uint8_t { etNull, etBoolean, etInteger, etFloat, etCurrency, etString, etDateTime };

// The value of an expression or of one of its nodes. Only the member of the
// type is meaningful; Text keeps its (shared) buffer when the value changes
// type, so a slot reused record after record does not allocate.
struct TKelExprValue {
    TKelExprType Type = etNull;
    bool Boolean = false;
    int64_t Integer = 0;
    // Float values, and date-times as days since 30 December 1899.
    double Number = 0;
    Currency Money;
    QString Text;

    bool IsNull() const { return Type == etNull; }
    bool IsNumber() const { return Type == etInteger || Type == etFloat || Type == etCurrency; }
    void SetNull() { Type = etNull; }
    void SetBoolean(bool Value) { Type = etBoolean, Boolean = Value; }
    void SetInteger(int64_t Value) { Type = etInteger, Integer = Value; }
    void SetFloat(double Value) { Type = etFloat, Number = Value; }
    void SetCurrency(Currency Value) { Type = etCurrency, Money = Value; }
    void SetDateTime(TDateTime Value) { Type = etDateTime, Number = Value; }
    void SetText(const QString& Value) { Type = etString, Text = Value; }
    // The number as a double (Integer, Float, Currency; 0 otherwise).
    double AsDouble() const;
    // How a type is named in messages: "a number", "text", "a date".
    static QString TypeName(TKelExprType Type);
};

class TKelExprHolder;

// The column names of a data set as a check has read them; no value when
// they could not be read (the data set's own fault, reported apart).
using TKelFieldNames = std::function<std::optional<QStringList>(TDataSet& DataSet)>;

// One parsed expression. Not copyable; owned by the component property that
// holds it (TKelExpressionProperty) or by a test.
class TKelExpression {
public:
    // Parses Text; raises EKelExprError "<Subject>, column <n>: expected …,
    // found …". Subject names the component and property in messages.
    TKelExpression(const QString& Text, const QString& Subject);
    ~TKelExpression();
    TKelExpression(const TKelExpression&) = delete;
    TKelExpression& operator=(const TKelExpression&) = delete;

    const QString& Text() const { return FText; }
    const QString& Subject() const { return FSubject; }

    // Resolves every name: a variable or total of the page, Source.Field
    // where Source is a data source or data set of the form, Total.Sum and
    // the other figures of a total, or a function without arguments.
    // Components are looked up among Form's. CheckFields also checks every
    // field against its data set's columns (which may open the data set's
    // structure); otherwise fields are looked up when first read. Raises
    // EKelExprError for the first unknown name. FieldNames, when given,
    // gives the columns CheckFields checks against instead of the data set.
    void Bind(TComponent* Form, bool CheckFields, const TKelFieldNames& FieldNames = {});
    bool Bound() const { return FBound; }
    // The variables and totals the bound names refer to, each once.
    std::vector<TKelVar*> Variables() const;
    // Forgets the resolved names; the next Bind resolves them again.
    void Unbind();
    // True when a resolved name refers to Component (which is going away).
    bool References(const TComponent* Component) const;

    // The value, computed with the context's level (for totals) and page
    // (for page numbers); Context may be nil (totals then raise). The
    // expression must be bound. The result is valid until the next
    // evaluation. Raises EKelExprError for a type error.
    const TKelExprValue& Evaluate(TKelExprHolder* Context);

    enum TOperation : uint8_t {
        opConstant, opReference, opNegate, opNot, opAdd, opSubtract, opMultiply, opDivide, opIntDivide,
        opModulo, opEqual, opNotEqual, opLess, opLessEqual, opGreater, opGreaterEqual, opAnd, opOr, opCall,
    };
    // One node of the tree. Operands and arguments are node indexes: a
    // unary or binary operator's in Left and Right, a call's FArguments[First
    // .. First + Count).
    struct TNode {
        TOperation Operation = opConstant;
        uint8_t Function = 0;
        int32_t Column = 0;  // 1-based, for messages
        int32_t Left = -1;
        int32_t Right = -1;
        int32_t First = 0;
        int32_t Count = 0;
        int32_t Reference = -1;  // into FReferences
        int32_t Constant = -1;   // into FSlots: a constant keeps its value in its own slot
    };
    // A name, and what it was resolved to.
    struct TReference {
        enum TKind : uint8_t { rkUnresolved, rkVariable, rkTotal, rkField, rkFunction };
        QString Name;
        QString Member;  // after the dot; empty when none
        int32_t Column = 0;
        TKind Kind = rkUnresolved;
        TKelVar* Variable = nullptr;
        TKelTotalvar* Total = nullptr;
        TKelTotalType TotalType = ttSum;
        TComponent* Source = nullptr;  // the data source or data set named
        TDataSource* DataSource = nullptr;  // Source when it is a data source
        TDataSet* DataSet = nullptr;        // Source when it is a data set
        // The field last found, and where: rechecked at every read, since a
        // data set that is opened again makes new fields.
        TField* Field = nullptr;
        int32_t FieldIndex = -1;
        uint8_t Function = 0;
    };

private:
    friend class TKelExprParser;
    friend class TKelExprEvaluator;

    QString FText;
    QString FSubject;
    std::vector<TNode> FNodes;
    std::vector<int32_t> FArguments;
    std::vector<TReference> FReferences;
    std::vector<TKelExprValue> FSlots;
    int32_t FRoot = -1;
    bool FBound = false;
};

// What an expression needs of the component that holds it: the level whose
// totals it reads and the page that numbers the pages. Components with
// expression properties implement it, so that the form can be checked.
class TKelExprHolder {
public:
    // The level whose accumulator a total's name reads; nil when none.
    virtual TKelLevel* ExprLevel() = 0;
    // The page for PageNumber and PageCount; nil when none.
    virtual TKelVarPage* ExprPage() = 0;
    // The component's expression properties, set or not.
    virtual std::vector<class TKelExpressionProperty*> ExprProperties() = 0;

protected:
    ~TKelExprHolder() = default;
};

// An expression property of a component (Expression of a variable,
// PrintWhen of a label or band): its text, parsed when set, its names
// resolved when the form has been read.
class TKelExpressionProperty {
public:
    // Owner names the expression in messages; it is not owned.
    TKelExpressionProperty(TComponent& Owner, TKelExprHolder& Holder, const char* PropertyName);
    ~TKelExpressionProperty();

    const QString& Text() const { return FText; }
    // Blank text clears the property. Other text is parsed: a syntax error
    // raises EKelExprError and keeps the previous text. Outside loading the
    // names are resolved at once as well.
    void SetText(const QString& Value);
    bool Assigned() const { return FExpression != nullptr; }
    const char* PropertyName() const { return FPropertyName; }
    // "<Component>.<Property>", as messages name it.
    QString Subject() const;

    // Resolves the names once the whole form is read (the owner's Loaded).
    void Loaded();
    // The owner forwards the removal of components: a name that referred to
    // one is resolved again at the next evaluation.
    void Notification(TComponent* AComponent, TOperation Operation);
    // The messages of every fault, fields included (empty when sound);
    // FieldNames as for TKelExpression::Bind.
    QStringList Check(const TKelFieldNames& FieldNames = {});
    // The variables and totals the expression refers to (none while a name
    // does not resolve).
    std::vector<TKelVar*> Variables();

    // The value, resolving the names first when needed.
    const TKelExprValue& Evaluate();
    // A condition's answer: a null value counts as false; anything but a
    // Boolean raises EKelExprError.
    bool EvaluateCondition();

private:
    TComponent& FOwner;
    TKelExprHolder& FHolder;
    const char* FPropertyName;
    QString FText;
    std::unique_ptr<TKelExpression> FExpression;
};

// The longest text an expression makes: 64 MB of two-byte characters. Text
// that would grow beyond it is an error naming the expression's owner, not
// an allocation failure that names nothing.
constexpr qsizetype KelMaxTextLength = 32 * 1024 * 1024;

// Stores Value into Data (the kind's own writer); null gives a reset value
// marked null. Raises EKelExprError naming Subject when the kinds do not go
// together (text into a number, say).
void KelStoreExprValue(const TKelExprValue& Value, TKelData& Data, const QString& Subject);
// Reads Data as an expression value; blob kinds raise EKelExprError naming Subject.
void KelReadExprValue(TKelData& Data, TKelExprValue& Value, const QString& Subject);

// Checks every expression of the components Form owns (names, fields
// against their data sets' columns, syntax) and returns one message per
// fault; empty when every expression is sound. `ivo check` reports these.
QStringList KelCheckExpressions(TComponent& Form, const TKelFieldNames& FieldNames = {});

}  // namespace ivo
#pragma GCC visibility pop
