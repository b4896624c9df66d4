// ivo run: loads a report form, runs its report against its data without
// asking anything, and writes the pages in the format the output names or
// prints them.

#include "cli.h"

#include "engine/kelcsv.h"
#include "engine/kelmethods.h"
#include "engine/kelrep.h"
#include "host/application.h"
#include "host/dbtables.h"
#include "host/formfile.h"
#include "host/savefile.h"
#include "rtf/ivoxpipe.h"
#include "values/kelexpr.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ivo::cli {

namespace {

// Collects what the report run reports through the application's exception
// handler (a data set that cannot open, a failing event), so that the tool
// fails with it instead of writing a report without its data.
class TReportedErrors {
public:
    TReportedErrors()
    {
        TApplication::OnException = [this](const QString& Message) {
            if (!FMessages.contains(Message))
                FMessages << Message;
        };
    }
    ~TReportedErrors() { TApplication::OnException = nullptr; }
    const QStringList& Messages() const { return FMessages; }

private:
    QStringList FMessages;
};

// A data-field variable whose field its data set does not have shows the
// Unknown kind's text and the report runs on; these warnings keep a
// misspelt field name from passing unseen. The variables are looked at
// when a pass ends, while the data sets of the run are still open.
class TMissingFieldWarnings {
public:
    explicit TMissingFieldWarnings(TKelReport& Report) : FReport(Report), FFormAfterPrint(Report.OnAfterPrint)
    {
        Report.OnAfterPrint = [this](TKelReport* Sender) {
            Collect();
            if (FFormAfterPrint)
                FFormAfterPrint(Sender);
        };
    }
    ~TMissingFieldWarnings() { FReport.OnAfterPrint = FFormAfterPrint; }
    TMissingFieldWarnings(const TMissingFieldWarnings&) = delete;
    TMissingFieldWarnings& operator=(const TMissingFieldWarnings&) = delete;

    void Print(const QString& FormName) const
    {
        for (const QString& warning : FWarnings)
            PrintWarning(FormName, warning);
    }

private:
    void Collect()
    {
        const TKelPage* page = FReport.Page();
        if (!page)
            return;
        for (TKelVar* var : page->VarList()) {
            const auto* field = dynamic_cast<const TKelDBVar*>(var);
            if (!field || !field->FieldMissing())
                continue;
            const QString warning = MissingFieldText(*field);
            if (!FWarnings.contains(warning))
                FWarnings << warning;
        }
    }

    static QString MissingFieldText(const TKelDBVar& Var)
    {
        const TDataSet& dataSet = *Var.DataSource()->DataSet();
        QStringList fields;
        for (int i = 0; i < dataSet.FieldCount(); ++i)
            fields << dataSet.Fields()[i]->FieldName();
        const QString dataSetName = dataSet.Name().isEmpty() ? dataSet.ClassName() : dataSet.Name();
        // What a value of the Unknown kind prints.
        TKelUnknown unknown;
        return QStringLiteral("variable %1: the data set %2 has no field \"%3\", so its labels show \"%4\"; "
                              "its fields are %5")
            .arg(Var.Name(), dataSetName, Var.DataField(), unknown.AsString(), fields.join(QStringLiteral(", ")));
    }

    TKelReport& FReport;
    TKelReportPrintEvent FFormAfterPrint;
    QStringList FWarnings;
};

TFormRootPtr LoadReportForm(const QString& FileName)
{
    if (!QFileInfo(FileName).isFile())
        throw ECliFailure(FileName, QStringLiteral("no such form file"));
    TMethodTable methods;
    KelAddStandardMethods(methods);
    try {
        return LoadForm(FileName, methods.Resolver());
    } catch (const Exception& E) {
        // Form errors name the file and line themselves: "orders.kfm, line 4: ...".
        QString problem = ProblemText(E);
        const QString named = FileName + QStringLiteral(", ");
        if (problem.startsWith(named))
            problem = problem.mid(named.size());
        throw ECliFailure(FileName, problem);
    }
}

TKelReport* ReportOf(TComponent& Root, const QString& FileName)
{
    const std::vector<TKelReport*> reports = ComponentsOf<TKelReport>(Root);
    if (reports.empty())
        throw ECliFailure(FileName, QStringLiteral("the form holds no report"));
    if (!reports.front()->Page())
        throw ECliFailure(FileName, QStringLiteral("the report %1 has no page").arg(reports.front()->Name()));
    return reports.front();
}

bool NamesDatabaseOf(const std::vector<TDatabase*>& Databases, const QString& Name)
{
    for (const TDatabase* database : Databases)
        if (database->DatabaseName().compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The database file of a SQLite database component: its DATABASE line, or
// else its DatabaseName.
QString DatabaseFileOf(const TDatabase& Database)
{
    const QString file = Database.ParamValue(QStringLiteral("DATABASE"));
    return file.isEmpty() ? Database.DatabaseName() : file;
}

void SetDatabaseFile(TDatabase& Database, const QString& File)
{
    Database.Close();
    QStringList params;
    for (const QString& line : Database.Params())
        if (line.section(QLatin1Char('='), 0, 0).trimmed().compare(QLatin1String("DATABASE"), Qt::CaseInsensitive) != 0)
            params << line;
    params << QStringLiteral("DATABASE=") + File;
    Database.SetParams(params);
}

// Points every data set of the form that reads a database file, and every
// SQLite database component, at DatabaseFile.
void UseDatabase(TComponent& Root, const QString& DatabaseFile)
{
    if (!QFileInfo(DatabaseFile).isFile())
        throw ECliFailure(DatabaseFile, QStringLiteral("no such database file"));
    const std::vector<TDatabase*> databases = ComponentsOf<TDatabase>(Root);
    for (TDatabase* database : databases)
        if (database->IsSQLite())
            SetDatabaseFile(*database, DatabaseFile);
    for (TDBDataSet* dataSet : ComponentsOf<TDBDataSet>(Root)) {
        if (NamesDatabaseOf(databases, dataSet->DatabaseName()))
            continue;
        dataSet->Close();
        dataSet->SetDatabaseName(DatabaseFile);
    }
}

// A database file that a form names by a relative path is looked for in the
// current folder (the form may have been written to be run from there), then
// in the form's own folder, so that a form kept beside its data runs from
// anywhere. Returns the path to open; raises ECliFailure naming the form and
// the places looked in when neither holds the file.
QString LocateDatabaseFile(const QString& Name, const QString& FormFile)
{
    if (Name == QLatin1String(":memory:") || QFileInfo(Name).isFile())
        return Name;
    QStringList looked{QDir::cleanPath(QFileInfo(Name).absoluteFilePath())};
    if (QFileInfo(Name).isRelative()) {
        const QString beside = QDir::cleanPath(QFileInfo(FormFile).absoluteDir().filePath(Name));
        if (QFileInfo(beside).isFile())
            return beside;
        if (!looked.contains(beside))
            looked << beside;
    }
    throw ECliFailure(FormFile, QStringLiteral("database file not found: %1 (looked for %2); "
                                               "--db PATH points the form at another database")
                                    .arg(Name, looked.join(QStringLiteral(" and "))));
}

// Finds the database file of every SQLite database component of the form,
// and of every data set that names its file itself (see LocateDatabaseFile).
void LocateDatabases(TComponent& Root, const QString& FormFile)
{
    const std::vector<TDatabase*> databases = ComponentsOf<TDatabase>(Root);
    for (TDatabase* database : databases) {
        const QString named = DatabaseFileOf(*database);
        if (!database->IsSQLite() || named.isEmpty())
            continue;
        const QString found = LocateDatabaseFile(named, FormFile);
        if (found != named)
            SetDatabaseFile(*database, found);
    }
    for (TDBDataSet* dataSet : ComponentsOf<TDBDataSet>(Root)) {
        const QString named = dataSet->DatabaseName();
        if (dataSet->Database() || named.isEmpty() || NamesDatabaseOf(databases, named))
            continue;
        const QString found = LocateDatabaseFile(named, FormFile);
        if (found != named) {
            dataSet->Close();
            dataSet->SetDatabaseName(found);
        }
    }
}

// The password of the form's database connections, from the environment
// variable the user names (never from the form itself).
void UsePasswordVariable(const TArguments& Args)
{
    if (!Args.Has(QStringLiteral("password-env")))
        return;
    const QString variable = Args.Value(QStringLiteral("password-env"));
    if (variable.isEmpty() || !qEnvironmentVariableIsSet(variable.toLocal8Bit().constData()))
        throw ECliUsage(QStringLiteral("--password-env: the environment variable '%1' is not set").arg(variable));
    TDatabase::SetDefaultPassword(qEnvironmentVariable(variable.toLocal8Bit().constData()));
}

// NAME=VALUE for every query with a parameter NAME.
void SetParameters(TComponent& Root, const QStringList& Assignments)
{
    const std::vector<TQuery*> queries = ComponentsOf<TQuery>(Root);
    for (const QString& assignment : Assignments) {
        const qsizetype equals = assignment.indexOf(QLatin1Char('='));
        if (equals <= 0)
            throw ECliUsage(QStringLiteral("--param %1: expected NAME=VALUE").arg(assignment));
        const QString name = assignment.left(equals).trimmed();
        const QString value = assignment.mid(equals + 1);
        bool used = false;
        for (TQuery* query : queries) {
            if (TParam* param = query->Params().FindParam(name)) {
                query->Close();
                param->SetAsString(value);
                used = true;
            }
        }
        if (!used)
            throw ECliUsage(QStringLiteral("--param %1: no query of the form has a parameter :%1").arg(name));
    }
}

// Checks every expression of the form once its databases are found, so that
// a misspelt field fails the command before anything runs or is written.
void CheckExpressions(TComponent& Root, const QString& FormName)
{
    const QStringList problems = KelCheckExpressions(Root);
    if (!problems.isEmpty())
        throw ECliFailure(FormName, problems.join(QStringLiteral("; ")));
}

// Opens the report's master data before the run, so that a database that
// cannot be reached is named as such (the run itself would only find the
// data set closed).
void OpenMasterData(TKelPage& Page, const QString& FormName)
{
    TDataSet* dataSet = Page.DataSet();
    if (dataSet && !dataSet->Active())
        WithSubject(FormName, [&] { dataSet->Open(); });
}

// RtfFile, when given, makes the run write that RTF document instead of
// pages; the run then returns no page file.
std::unique_ptr<TIvoIvoFile> RunReport(TKelReport& Report, const TPageRange& Pages, const QString& FormName,
                                       const QString& RtfFile = QString())
{
    TKelPage* page = Report.Page();
    if (!RtfFile.isEmpty()) {
        page->SetOutputType(otRichText);
        page->SetRtfFile(RtfFile);
    }
    OpenMasterData(*page, FormName);
    Report.SetPrompt(false);
    Report.SetSuppressStatus(true);
    TKelPageSetup* setup = page->PageSetup();
    setup->SetDestination(destScreen);
    setup->SetRangeStart(Pages.First);
    setup->SetRangeEnd(Pages.Last);
    page->OnPreview = [](TPersistent*) {};
    TProgressBar progress(QStringLiteral("ivo run"));
    const TNotifyEvent formUpdate = page->OnUpdate;
    page->OnUpdate = [&](TPersistent* Sender) {
        // Cancelling drops the pages of every pass; the tool then ends as
        // the signal asks.
        if (InterruptSignal() != 0) {
            Report.SetCancelPrintJob(true);
            Report.AbortReport();
        }
        if (formUpdate)
            formUpdate(Sender);
        // Reading the percentage counts the records: only for a bar on show.
        if (progress.Showing())
            progress.Update(int(page->PercentDone()), 100);
    };
    TReportedErrors errors;
    const TMissingFieldWarnings missingFields(Report);
    const auto finish = [&] {
        progress.Finish();
        missingFields.Print(FormName);
        // Labels that printed nothing (a bar code of invalid data) say why.
        for (const QString& problem : page->Problems())
            PrintWarning(FormName, problem);
    };
    try {
        WithSubject(FormName, [&] { Report.Run(); });
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (!errors.Messages().isEmpty())
        throw ECliFailure(FormName, ProblemText(Exception(errors.Messages().join(QStringLiteral("; ")))));
    if (!RtfFile.isEmpty())
        return nullptr;
    std::unique_ptr<TIvoIvoFile> file = page->TakeIvoFile();
    if (!file)
        throw ECliFailure(FormName, QStringLiteral("the report produced no pages (no data and NoDataQuit set)"));
    return file;
}

bool IsRtfName(const QString& FileName)
{
    return QFileInfo(FileName).suffix().compare(QLatin1String("rtf"), Qt::CaseInsensitive) == 0;
}

// A file the form names itself (its RtfFile), taken relative to the form's
// folder. A form is not trusted to write anywhere else: a name that leads
// out of its folder (by "..", an absolute path or a linked folder) is
// refused unless AllowAnywhere.
QString FormOwnFile(const QString& Name, const QString& Property, const QString& FormFile, bool AllowAnywhere)
{
    const QDir folder = QFileInfo(FormFile).absoluteDir();
    const QString path = QDir::cleanPath(folder.absoluteFilePath(Name));
    if (AllowAnywhere)
        return path;
    const QString root = folder.canonicalPath();
    // The folder the file goes into, as it really is.
    QString into = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    if (into.isEmpty())
        into = QFileInfo(path).absolutePath();
    const bool inside = !root.isEmpty() && (into == root || into.startsWith(root + QLatin1Char('/'))) &&
                        !QFileInfo(path).isDir();
    if (!inside)
        throw ECliFailure(FormFile, QStringLiteral("%1 '%2' leads out of the form's folder (%3); name the output "
                                                   "with -o OUT, or give --allow-form-paths to write where the "
                                                   "form says")
                                        .arg(Property, Name, root.isEmpty() ? folder.absolutePath() : root));
    return path;
}

// Runs the report as an RTF document, whatever output type the form has.
// The document is written beside Output under a temporary name and takes
// Output's place only when the run succeeded, so a failed run leaves an
// older document as it was.
void RunRtfReport(TKelReport& Report, const QString& Output, const QString& FormName)
{
    const QFileInfo target(Output);
    QString temporaryName;
    {
        // Only the name is reserved: the writer creates the file itself, so
        // it gets the permissions of a new file rather than a private one.
        QTemporaryFile reserved(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                QStringLiteral(".XXXXXX"));
        if (!reserved.open())
            throw ECliFailure(Output, reserved.errorString());
        temporaryName = reserved.fileName();
    }
    try {
        RunReport(Report, TPageRange(), FormName, temporaryName);
    } catch (const ECliFailure& E) {
        QFile::remove(temporaryName);
        // The writer names the file it wrote: the user knows it as Output.
        if (!E.Problem().contains(temporaryName))
            throw;
        throw ECliFailure(Output, QString(E.Problem()).replace(temporaryName, Output));
    } catch (...) {
        QFile::remove(temporaryName);
        throw;
    }
    if (!QFile::exists(temporaryName))
        throw ECliFailure(FormName, QStringLiteral("the report produced no document (no data and NoDataQuit set)"));
    try {
        PassReplaceGate();
    } catch (...) {
        QFile::remove(temporaryName);
        throw;
    }
    if (std::rename(QFile::encodeName(temporaryName).constData(), QFile::encodeName(Output).constData()) != 0) {
        const QString problem = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporaryName);
        throw ECliFailure(Output, problem);
    }
}

int RunRun(const TArguments& Args)
{
    const QString form = Args.Positional().front();
    // A report sent to a printer is written to a file only when -o asks.
    const bool toPrinter = Args.Has(QStringLiteral("printer"));
    const bool named = Args.Has(QStringLiteral("output"));
    const bool toFile = !toPrinter || named;
    const QString base = QFileInfo(form).completeBaseName();
    QString output = Args.Value(QStringLiteral("output"), base + QStringLiteral(".pdf"));
    bool toRtf = toFile && IsRtfName(output);
    const auto checkRtf = [&] {
        if (toRtf && (toPrinter || Args.Has(QStringLiteral("pages"))))
            throw ECliUsage(QStringLiteral("%1: an RTF document has no pages to print or choose; "
                                           "--printer and --pages do not go with it").arg(output));
    };
    checkRtf();
    const bool toCsv = toFile && !toRtf && OutputKindOf(output) == okCsv;
    if (toCsv && toPrinter)
        throw ECliUsage(QStringLiteral("%1: a CSV file has no pages to print; --printer does not go with it").arg(output));
    TOutputOptions options;
    options.ReadFormatOptions(Args);
    options.PixelsPerInch = Args.Number(QStringLiteral("dpi"), 1, 2400, 0);
    UsePdfEngine(Args);
    options.SourceName = form;
    TPageRange pages;
    if (Args.Has(QStringLiteral("pages")))
        pages = ParsePageRange(Args.Value(QStringLiteral("pages")));

    // The pages are laid out for the printer they are printed on.
    if (toPrinter)
        SelectPrinter(Args.Value(QStringLiteral("printer")), form);
    UsePasswordVariable(Args);
    TFormRootPtr root = LoadReportForm(form);
    TKelReport* report = ReportOf(*root, form);
    TKelPage& page = *report->Page();
    // Where the user names no output, a form whose output is rich text
    // writes an RTF document: to the file its RtfFile names, within its
    // folder, or else FORM.rtf in the current folder.
    if (toFile && !named && !Args.Has(QStringLiteral("preview")) && page.OutputType() == otRichText) {
        const QString rtfFile = page.RtfFile().trimmed();
        output = rtfFile.isEmpty() ? base + QStringLiteral(".rtf")
                                   : FormOwnFile(rtfFile, page.Name() + QStringLiteral(".RtfFile"), form,
                                                 Args.Has(QStringLiteral("allow-form-paths")));
        toRtf = true;
        checkRtf();
    }
    // Otherwise the output is what -o names and nothing else: the form's
    // own output type and file names write nothing.
    page.SetOutputType(otNormal);
    page.SetRtfFile(QString());
    page.SetIvoFileName(QString());
    if (Args.Has(QStringLiteral("db")))
        UseDatabase(*root, Args.Value(QStringLiteral("db")));
    else
        LocateDatabases(*root, form);
    SetParameters(*root, Args.Values(QStringLiteral("param")));
    CheckExpressions(*root, form);
    if (toRtf) {
        RunRtfReport(*report, output, form);
        return ExitSuccess;
    }
    if (Args.Has(QStringLiteral("preview"))) {
        OpenMasterData(*report->Page(), form);
        return RunWithPreview(*report, form);
    }
    if (toCsv) {
        // The rows are taken from the detail bands while the report runs.
        std::unique_ptr<TKelCsvCollector> csv;
        WithSubject(form, [&] { csv = std::make_unique<TKelCsvCollector>(*report->Page()); });
        RunReport(*report, pages, form);
        WithSubject(output, [&] { csv->SaveToFile(output); });
        return ExitSuccess;
    }
    // A PDF is written while the report runs, each page as it is finished.
    std::unique_ptr<TIvoPdfPipeline> pdf;
    if (toFile && OutputKindOf(output) == okPdf)
        WithSubject(output, [&] { pdf = std::make_unique<TIvoPdfPipeline>(output, options.PixelsPerInch); });
    if (pdf)
        report->Page()->OnPageRecorded = [&](TIvoIvoFile& Recording, int Page) { pdf->PageFinished(Recording, Page); };
    std::unique_ptr<TIvoIvoFile> file;
    try {
        file = RunReport(*report, pages, form);
    } catch (...) {
        report->Page()->OnPageRecorded = nullptr;
        throw;
    }
    report->Page()->OnPageRecorded = nullptr;

    // The pages are printed before the file takes its place: once it has,
    // a signal no longer stops the work.
    if (toPrinter) {
        TPrintOptions printing;
        printing.SourceName = form;
        PrintPages(*file, printing);
    }
    if (toFile) {
        StopIfInterrupted();
        const bool written = pdf && WithSubject(output, [&] { return pdf->Finish(); });
        if (!written) {
            TProgressBar progress(QStringLiteral("ivo run"));
            options.Progress = &progress;
            WriteOutput(*file, output, options);
        }
    }
    return ExitSuccess;
}

const TCommandRegistration Registration(
    TCommandDefinition{
        QStringLiteral("run"),
        QStringLiteral("FORM.kfm [-o OUT] [--printer NAME] [--preview] [--db PATH] [--param NAME=VALUE]... [--password-env VAR] [--pages A-B] "
                       "[--dpi N] [--sheet-per-page] [--headers-once] [--file-per-page] [--allow-form-paths]"),
        QStringLiteral("Run the report of a form and write its pages as a page file, PDF, PNG or SVG, print them or "
                       "show them, or write it as an RTF document"),
        QStringLiteral(
            "Loads the form, runs its report against its data without asking\n"
            "anything, and writes the pages in the format OUT's extension names\n"
            "(.ivo, .pdf, .png, .svg, .xlsx, .html; see ivo export --help). Without\n"
            "-o the report goes to FORM.pdf in the current folder.\n"
            "An OUT ending in .csv writes the values of the detail band's variable\n"
            "and total labels as data (numbers without grouping, ISO dates), one\n"
            "row per printed detail band, under a header row of their captions\n"
            "(the header texts above them, else their fields' names); UTF-8,\n"
            "quoted as RFC 4180 asks.\n"
            "An OUT ending in .rtf runs the report as an RTF document, whatever\n"
            "output type the form has: every band a paragraph, every label a tab\n"
            "stop and a run of text in its font, on the form's paper and margins.\n"
            "--printer prints the pages on the printer NAME (as ivo printers lists\n"
            "it; an empty NAME is the default printer), laid out for that printer;\n"
            "then a file is written only when -o is given as well.\n"
            "The output is what -o names and nothing else: a form whose output\n"
            "type is rich text run with -o OUT.pdf makes a PDF of pages. Without\n"
            "-o such a form writes its RTF document to the file its RtfFile names,\n"
            "taken relative to the form's folder and refused when it leads out of\n"
            "it (--allow-form-paths allows that), or else to FORM.rtf.\n"
            "--preview shows the report in the viewer window while it is generated\n"
            "(it needs a display) and writes nothing.\n"
            "Without --db, a database file the form names by a relative path is\n"
            "looked for in the current folder, then in the form's folder. --db\n"
            "points every data set of the form that reads a database file, and\n"
            "every SQLite database of the form, at PATH. --param gives a value\n"
            "to the query parameter :NAME of every query that has it.\n"
            "--password-env VAR gives the database connections of the form the\n"
            "password held in the environment variable VAR; a form never chooses\n"
            "a password itself. The form's queries only read: a statement that\n"
            "is not a query, or that would change the database, fails the\n"
            "command. --pages\n"
            "generates only the pages of the range: the report stops after its\n"
            "last page.\n"
            "Forms may name the standard handlers PageOfPages and PageNumber for a\n"
            "variable's OnGetData. Expressions are checked before the run: a name\n"
            "or field that does not exist fails the command, naming the component,\n"
            "the property and the column. An error met while the report runs (a database\n"
            "that cannot open, a failing query, a label that raises, a page setup\n"
            "without room to print) fails the command and nothing is written. A\n"
            "variable whose data set lacks its field is warned about, and so is a\n"
            "bar code whose data its kind cannot encode (it prints nothing)."),
        WithOutputFormatOptions({
            {QStringLiteral("output"), QLatin1Char('o'), QStringLiteral("OUT"), QStringLiteral("The file to write (its extension chooses the format)")},
            {QStringLiteral("printer"), QLatin1Char('p'), QStringLiteral("NAME"), QStringLiteral("Print the pages on this printer")},
            {QStringLiteral("preview"), QChar(), QString(), QStringLiteral("Show the report in the viewer while it is generated")},
            {QStringLiteral("db"), QChar(), QStringLiteral("PATH"), QStringLiteral("The SQLite database file the form reads")},
            {QStringLiteral("param"), QChar(), QStringLiteral("NAME=VALUE"), QStringLiteral("A query parameter's value (repeatable)"), true},
            {QStringLiteral("password-env"), QChar(), QStringLiteral("VAR"), QStringLiteral("The environment variable that holds the database password")},
            {QStringLiteral("pages"), QChar(), QStringLiteral("A-B"), QStringLiteral("Only these pages: 3, 2-5, 4- (to the end) or -3 (from the start)")},
            {QStringLiteral("dpi"), QChar(), QStringLiteral("N"), QStringLiteral("Resolution of PDF, PNG and SVG output (defaults 600, 150, 96)")},
            {QStringLiteral("pdf-engine"), QChar(), QStringLiteral("NAME"), QStringLiteral("PDF back end: own (the default) or qt (QPdfWriter, for comparison)")},
            {QStringLiteral("allow-form-paths"), QChar(), QString(), QStringLiteral("Without -o, let the form's RtfFile lead out of the form's folder")},
        }),
        1,
        1,
    },
    RunRun);

}  // namespace

void UseFormDatabase(TComponent& Root, const QString& DatabaseFile)
{
    UseDatabase(Root, DatabaseFile);
}

void LocateFormDatabases(TComponent& Root, const QString& FormFile)
{
    LocateDatabases(Root, FormFile);
}

}  // namespace ivo::cli
