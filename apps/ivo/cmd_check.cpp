// ivo check: the diagnostic report's findings on a form, and the faults
// that would stop or spoil its report at run time, as text lines, for
// scripts and continuous integration.

#include "cli.h"

#include "design/ivodescribe.h"
#include "engine/kelrep.h"
#include "host/dbtables.h"
#include "host/formfile.h"
#include "values/kelexpr.h"
#include "values/kelvar.h"

#include <QFile>
#include <QFileInfo>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace ivo::cli {

namespace {

const QString SevereProblems = QStringLiteral("Severe Problems");
const QString DataSection = QStringLiteral("Data Errors");
const QString ExpressionSection = QStringLiteral("Expression Errors");
const QString VariableSection = QStringLiteral("Variable Errors");

// A fault of the form that its report meets at run time. Text starts with
// the component and the property ("qryOrders.SQL: ...").
struct TRunFinding {
    int Line = 0;
    QString Section;
    QString Text;
};

// Where each named component of a form file and its properties stand.
class TFormLines {
public:
    explicit TFormLines(const QString& FileName)
    {
        QFile file(FileName);
        if (!file.open(QIODevice::ReadOnly))
            return;
        try {
            Add(ParseFormText(file.readAll(), FileName));
        } catch (const Exception&) {
            // The form has been read already; without lines the findings
            // name the components only.
        }
    }

    // The line of Component's Property; the component's own line when the
    // file does not set the property; 0 for a component the file lacks.
    int Line(const QString& Component, const QString& Property) const
    {
        const auto found = FObjects.find(Component.toLower());
        if (found == FObjects.end())
            return 0;
        for (const auto& [name, line] : found->second.Properties)
            if (name.compare(Property, Qt::CaseInsensitive) == 0)
                return line;
        return found->second.Line;
    }

private:
    struct TObjectLines {
        int Line = 0;
        std::vector<std::pair<QString, int>> Properties;
    };

    void Add(const TFormObject& Object)
    {
        if (!Object.Name.isEmpty()) {
            TObjectLines& lines = FObjects[Object.Name.toLower()];
            lines.Line = Object.Line;
            for (const TFormProperty& property : Object.Properties)
                lines.Properties.emplace_back(property.Name, property.Line);
        }
        for (const TFormObject& child : Object.Children)
            Add(child);
    }

    std::map<QString, TObjectLines> FObjects;
};

// A problem text without the component name the data layer starts it with.
QString WithoutOwner(const QString& Problem, const TComponent& Owner)
{
    const QString named = Owner.Name() + QStringLiteral(": ");
    return !Owner.Name().isEmpty() && Problem.startsWith(named) ? Problem.mid(named.size()) : Problem;
}

// Reads the form's data sets' columns without fetching a record and checks
// the names the form gives them.
class TDataCheck {
public:
    TDataCheck(const TFormLines& Lines, std::vector<TRunFinding>& Findings) : FLines(Lines), FFindings(Findings) {}

    // Leaves every data set unread (its databases could not be found).
    void Skip() { FSkipped = true; }

    // The data set's columns; none when they cannot be read, which is
    // reported once, at the property that holds the statement or table.
    std::optional<QStringList> Columns(TDataSet& DataSet)
    {
        if (FSkipped)
            return std::nullopt;
        const auto known = FColumns.find(&DataSet);
        if (known != FColumns.end())
            return known->second;
        std::optional<QStringList> columns;
        try {
            columns = ReadColumns(DataSet);
        } catch (const Exception& E) {
            const QString property = dynamic_cast<TQuery*>(&DataSet)   ? QStringLiteral("SQL")
                                     : dynamic_cast<TTable*>(&DataSet) ? QStringLiteral("TableName")
                                                                       : QString();
            Add(DataSet, property, DataSection, WithoutOwner(ProblemText(E), DataSet));
        }
        FColumns.emplace(&DataSet, columns);
        return columns;
    }

    // The field of every data-field variable.
    void CheckDataFields(TComponent& Root)
    {
        for (TKelDBVar* var : ComponentsOf<TKelDBVar>(Root)) {
            TDataSet* dataSet = var->DataSource() ? var->DataSource()->DataSet() : nullptr;
            if (!dataSet || var->DataField().isEmpty())
                continue;
            const std::optional<QStringList> columns = Columns(*dataSet);
            if (!columns || columns->contains(var->DataField(), Qt::CaseInsensitive))
                continue;
            Add(*var, QStringLiteral("DataField"), DataSection,
                QStringLiteral("the data set %1 has no field \"%2\"; its fields are %3")
                    .arg(dataSet->DisplayName(), var->DataField(), columns->join(QStringLiteral(", "))));
        }
    }

    void Add(const TComponent& Component, const QString& Property, const QString& Section, const QString& Problem)
    {
        const QString subject = Property.isEmpty() ? Component.Name() : Component.Name() + QLatin1Char('.') + Property;
        FFindings.push_back({FLines.Line(Component.Name(), Property), Section, subject + QStringLiteral(": ") + Problem});
    }

private:
    // A query is asked for its columns through a statement that selects no
    // row of it, so that checking neither runs it nor scans its rows; a
    // statement that cannot be wrapped so is opened as it stands, which
    // also gives the database's own message for one that does not prepare.
    static QStringList ReadColumns(TDataSet& DataSet)
    {
        auto* query = dynamic_cast<TQuery*>(&DataSet);
        if (!query || DataSet.Active())
            return DataSet.GetFieldNames();
        QString text = query->SQL().join(QLatin1Char('\n')).trimmed();
        while (text.endsWith(QLatin1Char(';')))
            text = text.chopped(1).trimmed();
        if (text.isEmpty())
            return DataSet.GetFieldNames();
        TQuery probe(nullptr);
        probe.SetDatabase(query->Database());
        probe.SetDatabaseName(query->DatabaseName());
        probe.SetSQLText(QStringLiteral("SELECT * FROM (\n%1\n) AS ivo_checked LIMIT 0").arg(text));
        for (int i = 0; i < query->Params().Count(); ++i) {
            const TParam& param = query->Params()[i];
            if (TParam* copy = probe.Params().FindParam(param.Name())) {
                copy->SetDataType(param.DataType());
                copy->SetValue(param.Value());
            }
        }
        QStringList columns;
        try {
            columns = probe.GetFieldNames();
        } catch (const Exception&) {
            return DataSet.GetFieldNames();
        }
        // Two columns of one name are told apart by the database in the
        // wrapped statement ("id:1") and by the data set in its own way:
        // then only the query itself has the names it reads by.
        for (const QString& column : columns)
            if (columns.count(column) > 1 || column.contains(QLatin1Char(':')))
                return DataSet.GetFieldNames();
        return columns;
    }

    const TFormLines& FLines;
    std::vector<TRunFinding>& FFindings;
    std::map<TDataSet*, std::optional<QStringList>> FColumns;
    bool FSkipped = false;
};

// "<Component>.<Property>, column <n>: ..." (an expression's message): the
// line of that property.
int ExpressionLine(const TFormLines& Lines, const QString& Message)
{
    const QString subject = Message.section(QLatin1Char(','), 0, 0).section(QLatin1Char(':'), 0, 0);
    return Lines.Line(subject.section(QLatin1Char('.'), 0, 0), subject.section(QLatin1Char('.'), 1));
}

// What the report of the form would meet at run time, without running it:
// statements and tables that do not open, fields that the data sets lack,
// names in expressions that resolve to nothing, and variables that depend
// on themselves.
std::vector<TRunFinding> RunFindings(TComponent& Root, const QString& Form, const TArguments& Args)
{
    const TFormLines lines(Form);
    std::vector<TRunFinding> findings;
    TDataCheck data(lines, findings);
    try {
        if (Args.Has(QStringLiteral("db")))
            UseFormDatabase(Root, Args.Value(QStringLiteral("db")));
        else
            LocateFormDatabases(Root, Form);
    } catch (const ECliFailure& E) {
        findings.push_back({0, DataSection, E.Problem()});
        data.Skip();
    }
    for (TDataSet* dataSet : ComponentsOf<TDataSet>(Root))
        data.Columns(*dataSet);
    data.CheckDataFields(Root);
    for (const QString& message : KelCheckExpressions(Root, [&](TDataSet& DataSet) { return data.Columns(DataSet); }))
        findings.push_back({ExpressionLine(lines, message), ExpressionSection, message});
    for (TKelVar* var : KelCircularVariables(Root))
        data.Add(*var, dynamic_cast<TKelTotalvar*>(var) ? QStringLiteral("Variable") : QStringLiteral("Expression"),
                 VariableSection, QStringLiteral("Circular variable reference for variable: %1").arg(var->Name()));
    return findings;
}

// Reads the form. Its errors name the file and the line ("orders.kfm,
// line 4: ..."); the file is named once, as ivo run names it.
TFormRootPtr ReadCheckedForm(const QString& Form)
{
    if (!QFileInfo(Form).isFile())
        throw ECliFailure(Form, QStringLiteral("no such form file"));
    try {
        return LoadForm(Form);
    } catch (const Exception& E) {
        QString problem = ProblemText(E);
        const QString named = Form + QStringLiteral(", ");
        if (problem.startsWith(named))
            problem = problem.mid(named.size());
        throw ECliFailure(Form, problem);
    }
}

int RunCheck(const TArguments& Args)
{
    const QString form = Args.Positional().front();
    TFormRootPtr root = ReadCheckedForm(form);
    int findings = 0;
    bool anyPage = false;
    for (int i = 0; i < root->ComponentCount(); ++i) {
        auto* report = dynamic_cast<TKelReport*>(root->Components(i));
        if (!report || !report->Page())
            continue;
        anyPage = true;
        for (const TIvoFinding& finding : IvoDiagnose(*report->Page(), nullptr)) {
            PrintOut(QStringLiteral("%1: %2: %3: %4")
                         .arg(form, finding.Group, finding.Section.trimmed(), finding.Text.trimmed()));
            ++findings;
        }
    }
    if (!anyPage)
        throw ECliFailure(form, QStringLiteral("the form holds no report with a page"));
    for (const TRunFinding& finding : RunFindings(*root, form, Args)) {
        const QString where = finding.Line > 0 ? QStringLiteral("%1, line %2").arg(form).arg(finding.Line) : form;
        PrintOut(QStringLiteral("%1: %2: %3: %4").arg(where, SevereProblems, finding.Section, finding.Text));
        ++findings;
    }
    return findings > 0 ? ExitFailure : ExitSuccess;
}

const TCommandRegistration Registration(
    TCommandDefinition{
        QStringLiteral("check"),
        QStringLiteral("FORM.kfm [--db PATH]"),
        QStringLiteral("Check a form's report for the problems the diagnostic report lists and the faults its run "
                       "would meet"),
        QStringLiteral(
            "Reads the form without running its report and prints one line per\n"
            "finding of the diagnostic report:\n"
            "  FORM: GROUP: SECTION: TEXT\n"
            "GROUP is \"Severe Problems\" (UpdateLevel Errors, DataSource Errors),\n"
            "\"Possible Errors\" (Blank Label Errors) or \"Suggestions and Hints\"\n"
            "(Misc Errors). Then one line per fault the report's run would meet:\n"
            "  FORM, line N: Severe Problems: SECTION: COMPONENT.PROPERTY: TEXT\n"
            "Data Errors: a query whose SQL does not prepare on its database, a\n"
            "table that does not open, a data-field variable whose DataField its\n"
            "data set lacks. Expression Errors: a name or field in an Expression\n"
            "or PrintWhen that does not exist. Variable Errors: a variable or\n"
            "total that depends on itself. The queries are prepared and their\n"
            "columns read; no record is fetched. Database files are found as\n"
            "ivo run finds them (--db PATH names the SQLite database file).\n"
            "The exit status is 0 when there is nothing to report\n"
            "and 1 when there are findings (or the form cannot be read), so the\n"
            "command can guard a build."),
        {
            {QStringLiteral("db"), QChar(), QStringLiteral("PATH"), QStringLiteral("The SQLite database file the form reads")},
        },
        1, 1},
    RunCheck);

}  // namespace

}  // namespace ivo::cli
