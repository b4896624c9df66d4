// Resolving the names of expressions against their form, the expression
// properties of components, and the check of a whole form.

#include "values/kelexpr.h"

#include "values/kelexpr_functions.h"
#include "values/kelvar.h"

#include <algorithm>

namespace ivo {

using namespace kelexpr;

namespace {

// Bind casts a figure's position in this list to TKelTotalType, so the order must match that
// enumeration's values, and Bind's search writes the count of six out.
const char* const TotalFigureNames[] = {"Sum", "Count", "Max", "Min", "Average", "Value"};

// Every resolution fault ends here and throws at once, so Bind stops at the first bad name and
// reports only that one.
[[noreturn]] void BindError(const TKelExpression& Expression, int32_t Column, const QString& What)
{
    throw EKelExprError(QStringLiteral("%1, column %2: %3").arg(Expression.Subject()).arg(Column).arg(What));
}

// Lists the figures for messages as "Sum, Count, Max, Min, Average, Value".
QString TotalFigureList()
{
    QStringList names;
    for (const char* name : TotalFigureNames)
        names << QLatin1String(name);
    return names.join(QStringLiteral(", "));
}

}  // namespace

// Returns each reference to the unresolved state while keeping what the parser gave it. Name,
// member and column are copied out first because assigning a fresh TReference wipes them; the
// cached field and its index go as well.
void TKelExpression::Unbind()
{
    FBound = false;
    for (TReference& ref : FReferences) {
        const QString name = ref.Name, member = ref.Member;
        const int32_t column = ref.Column;
        ref = TReference();
        ref.Name = name;
        ref.Member = member;
        ref.Column = column;
    }
}

bool TKelExpression::References(const TComponent* Component) const
{
    // Compares every resolved pointer, the cached field included; a data source is caught through
    // Source, which holds it too.
    for (const TReference& ref : FReferences)
        if (static_cast<const TComponent*>(ref.Variable) == Component ||
            static_cast<const TComponent*>(ref.Total) == Component || ref.Source == Component ||
            static_cast<const TComponent*>(ref.DataSet) == Component || static_cast<const TComponent*>(ref.Field) == Component)
            return true;
    return false;
}

std::vector<TKelVar*> TKelExpression::Variables() const
{
    std::vector<TKelVar*> variables;
    for (const TReference& ref : FReferences) {
        // A total counts as a variable here. The linear search keeps each variable once, in the
        // order of its first reference.
        TKelVar* variable = ref.Total ? static_cast<TKelVar*>(ref.Total) : ref.Variable;
        if (variable && std::find(variables.begin(), variables.end(), variable) == variables.end())
            variables.push_back(variable);
    }
    return variables;
}

void TKelExpression::Bind(TComponent* Form, bool CheckFields, const TKelFieldNames& FieldNames)
{
    // Starting unbound means no pointer from an earlier bind survives. If a name fails below,
    // FBound stays false while the references resolved so far stay set, which is why callers
    // unbind after catching.
    Unbind();
    for (TReference& ref : FReferences) {
        // Without a form nothing is found, so only argument-free functions resolve.
        TComponent* found = Form ? Form->FindComponent(ref.Name) : nullptr;
        if (ref.Member.isEmpty()) {
            // Totals are tried before plain variables because a total is also a TKelVar and would
            // otherwise bind as an ordinary variable.
            if (auto* total = dynamic_cast<TKelTotalvar*>(found)) {
                ref.Kind = TReference::rkTotal;
                ref.Total = total;
            } else if (auto* variable = dynamic_cast<TKelVar*>(found)) {
                ref.Kind = TReference::rkVariable;
                ref.Variable = variable;
            } else if (const TFunctionInfo* function = FindFunction(ref.Name); !found && function && function->MinArguments == 0) {
                ref.Kind = TReference::rkFunction;
                ref.Function = function->Function;
            } else if (found) {
                BindError(*this, ref.Column, QStringLiteral("%1 is a %2; expected a variable or a total")
                                                 .arg(ref.Name, found->ClassName()));
            } else {
                BindError(*this, ref.Column, QStringLiteral("unknown name %1; expected a variable or total of the "
                                                            "page, Source.Field or a function")
                                                 .arg(ref.Name));
            }
            continue;
        }
        if (auto* total = dynamic_cast<TKelTotalvar*>(found)) {
            // The figure is matched case-insensitively: "Total1.average" stops at index 4,
            // Average.
            int figure = 0;
            while (figure < 6 && ref.Member.compare(QLatin1String(TotalFigureNames[figure]), Qt::CaseInsensitive) != 0)
                ++figure;
            if (figure == 6)
                BindError(*this, ref.Column, QStringLiteral("unknown figure %1 of the total %2; expected one of %3")
                                                 .arg(ref.Member, ref.Name, TotalFigureList()));
            ref.Kind = TReference::rkTotal;
            ref.Total = total;
            ref.TotalType = TKelTotalType(figure);
            continue;
        }
        // Otherwise the name must be a data source that has a data set, or a data set itself;
        // either way Member names the field.
        TDataSet* dataSet = nullptr;
        if (auto* source = dynamic_cast<TDataSource*>(found)) {
            dataSet = source->DataSet();
            if (!dataSet)
                BindError(*this, ref.Column, QStringLiteral("the data source %1 has no data set").arg(ref.Name));
            ref.Source = source;
            ref.DataSource = source;
        } else if ((dataSet = dynamic_cast<TDataSet*>(found))) {
            ref.Source = dataSet;
            ref.DataSet = dataSet;
        } else {
            BindError(*this, ref.Column, QStringLiteral("unknown data source %1 in %1.%2; expected a data source or "
                                                        "data set of the form, or a total")
                                             .arg(ref.Name, ref.Member));
        }
        ref.Kind = TReference::rkField;
        // Without CheckFields, binding does not touch the data set's columns, and the evaluator
        // finds the field when it is first read.
        if (!CheckFields)
            continue;
        QStringList fields;
        if (FieldNames) {
            // A callback that cannot read the columns gives no value, and this reference passes
            // unchecked.
            const std::optional<QStringList> known = FieldNames(*dataSet);
            if (!known)
                continue;
            fields = *known;
        } else {
            // Reading the columns may raise; that exception becomes an expression error naming the
            // data set, so the check reports it against this expression.
            try {
                fields = dataSet->GetFieldNames();
            } catch (const Exception& E) {
                BindError(*this, ref.Column, QStringLiteral("the columns of %1 cannot be read: %2")
                                                 .arg(dataSet->DisplayName(), E.Message()));
            }
        }
        // An empty column list gets its own message instead of an empty list of choices.
        if (fields.isEmpty())
            BindError(*this, ref.Column, QStringLiteral("unknown field %1 of %2, which has no columns")
                                             .arg(ref.Member, dataSet->DisplayName()));
        // Field names match case-insensitively, so "Orders.customer" finds a column named
        // Customer.
        if (!fields.contains(ref.Member, Qt::CaseInsensitive))
            BindError(*this, ref.Column, QStringLiteral("unknown field %1 of %2; expected one of %3")
                                             .arg(ref.Member, dataSet->DisplayName(), fields.join(QStringLiteral(", "))));
    }
    // Reached only when every name has resolved.
    FBound = true;
}

// --- TKelExpressionProperty ---

TKelExpressionProperty::TKelExpressionProperty(TComponent& Owner, TKelExprHolder& Holder, const char* PropertyName)
    : FOwner(Owner), FHolder(Holder), FPropertyName(PropertyName)
{
}

TKelExpressionProperty::~TKelExpressionProperty() = default;

QString TKelExpressionProperty::Subject() const
{
    // An unnamed owner is named by its class, so the subject still reads "<class>.<property>".
    const QString name = FOwner.Name().isEmpty() ? FOwner.ClassName() : FOwner.Name();
    return name + QLatin1Char('.') + QLatin1String(FPropertyName);
}

void TKelExpressionProperty::SetText(const QString& Value)
{
    // Equal text is a no-op, so setting the same value again does not reparse or rebind.
    if (Value == FText)
        return;
    // Blank text is kept as given, spaces included, but the expression is dropped, so Assigned
    // turns false.
    if (Value.trimmed().isEmpty()) {
        FText = Value;
        FExpression.reset();
        return;
    }
    // The new expression is parsed and bound before any member changes, so a syntax error or
    // unknown name thrown here leaves the previous text and expression in place; names resolve
    // against the owner's own owner.
    auto expression = std::make_unique<TKelExpression>(Value, Subject());
    // A form being read resolves its names once every component exists.
    if (!FOwner.ComponentState().Contains(csLoading))
        expression->Bind(FOwner.Owner(), false);
    FText = Value;
    FExpression = std::move(expression);
}

// Binds without field checks, so a form loads even when its data sets cannot be opened; an unknown
// name throws from here.
void TKelExpressionProperty::Loaded()
{
    if (FExpression)
        FExpression->Bind(FOwner.Owner(), false);
}

void TKelExpressionProperty::Notification(TComponent* AComponent, TOperation Operation)
{
    // Only a removal that touches a resolved name unbinds; Evaluate and Variables bind again
    // lazily.
    if (Operation == opRemove && FExpression && FExpression->References(AComponent))
        FExpression->Unbind();
}

std::vector<TKelVar*> TKelExpressionProperty::Variables()
{
    if (!FExpression)
        return {};
    // Binding failures are swallowed here: an unresolvable expression reports no variables instead
    // of raising, and it is left unbound for the next attempt.
    if (!FExpression->Bound()) {
        try {
            FExpression->Bind(FOwner.Owner(), false);
        } catch (const EKelExprError&) {
            FExpression->Unbind();
            return {};
        }
    }
    return FExpression->Variables();
}

QStringList TKelExpressionProperty::Check(const TKelFieldNames& FieldNames)
{
    if (!FExpression)
        return {};
    try {
        // Bound again with fields, then left bound: the same names are
        // resolved at the next evaluation anyway.
        FExpression->Bind(FOwner.Owner(), true, FieldNames);
    } catch (const EKelExprError& E) {
        // A property yields at most one message because Bind stops at the first fault; unbinding
        // lets the next evaluation retry from scratch.
        FExpression->Unbind();
        return {E.Message()};
    }
    return {};
}

const TKelExprValue& TKelExpressionProperty::Evaluate()
{
    // An unassigned property evaluates to a shared null, which a condition reads as false.
    static const TKelExprValue Null;
    if (!FExpression)
        return Null;
    // Rebinds lazily after a removal or a failed bind; a name that still does not resolve raises
    // from here.
    if (!FExpression->Bound())
        FExpression->Bind(FOwner.Owner(), false);
    return FExpression->Evaluate(&FHolder);
}

bool TKelExpressionProperty::EvaluateCondition()
{
    const TKelExprValue& value = Evaluate();
    // For example, a condition that evaluates to 3 raises "Band1.PrintWhen: expected a Boolean
    // condition, found a number".
    if (value.Type != etBoolean && value.Type != etNull)
        throw EKelExprError(QStringLiteral("%1: expected a Boolean condition, found %2")
                                .arg(Subject(), TKelExprValue::TypeName(value.Type)));
    return value.Type == etBoolean && value.Boolean;
}

QStringList KelCheckExpressions(TComponent& Form, const TKelFieldNames& FieldNames)
{
    QStringList messages;
    // Only components that Form owns directly are visited, and each holder reports every
    // expression property; unassigned ones add nothing.
    for (int i = 0; i < Form.ComponentCount(); ++i)
        if (auto* holder = dynamic_cast<TKelExprHolder*>(Form.Components(i)))
            for (TKelExpressionProperty* property : holder->ExprProperties())
                messages << property->Check(FieldNames);
    return messages;
}

}  // namespace ivo
