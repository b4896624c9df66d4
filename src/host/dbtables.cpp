/*
 * Connects data sets to SQL databases through Qt's SQL module. TDatabase owns a numbered Qt
 * connection or borrows one from the application; when ReadOnly is set it guards that connection,
 * with an authorizer on SQLite and with read-only transactions on PostgreSQL. TSqlCursor prepares,
 * binds, checks and runs one statement, describes its columns into TFieldDefs, and then yields
 * records through Fetch, either straight from the query or from records it read ahead. TQuery and
 * a database TTable get their database from OpenDatabase, which registers the data set so that
 * Disconnect closes it, and then open a cursor in InternalOpen. TMemoryTable keeps records that
 * were appended to it.
 */
#include "host/dbtables.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace ivo {

// One statement parameter. DataType decides in BoundValue whether Value is converted as a date or
// time; ExecSQL passes ftUnknown so its values go through unchanged.
struct TSqlBinding {
    QString Name;  // empty for a positional "?"
    TFieldType DataType;
    // For the date and time types, this holds the number that DataDateTimeToQt converts.
    QVariant Value;
};

// The statement under a TQuery or a database TTable: prepares, binds,
// executes, describes the columns and reads the records of one statement.
class TSqlCursor {
public:
    TSqlCursor() = default;
    TSqlCursor(const TSqlCursor&) = delete;
    TSqlCursor& operator=(const TSqlCursor&) = delete;
    ~TSqlCursor();

    // Reads: refuses, before it runs, a statement that is not a query or,
    // on a read-only database, one that would write. Owner names the data
    // set in messages. With ReadAhead the records may be read at opening
    // (to type SQLite columns without a declared type from their values);
    // without it they are read as they are fetched.
    void Open(TDatabase& Database, const QString& Text, const std::vector<TSqlBinding>& Bindings,
              TFieldDefs& Defs, const QString& Owner, bool ReadAhead);
    // Runs a statement without records; returns the rows affected.
    int Execute(TDatabase& Database, const QString& Text, const std::vector<TSqlBinding>& Bindings);
    // Returns false at the end of the records and raises an exception if reading fails.
    bool Fetch(std::vector<QVariant>& Record);
    void Restart();
    // Runs a separate COUNT(*) over the statement text; it does not read the records.
    int Count();

private:
    void Prepare(TDatabase& Database, const QString& Text, const std::vector<TSqlBinding>& Bindings);
    void Run(QSqlQuery& Query);
    [[noreturn]] void Fail(const QSqlQuery& Query) const;
    QString FailureText(const QSqlQuery& Query) const;
    void CheckQuery() const;
    void Describe(TFieldDefs& Defs);
    // The field types of SQLite columns without a declared type, from the
    // storage classes of every row; ftUnknown where nothing is known.
    std::vector<TFieldType> SqliteValueTypes(const std::vector<int>& Columns);
    // The same from the records, read now and kept for Fetch.
    std::vector<TFieldType> TypesOfRecordsAhead(const std::vector<int>& Columns);
    void ReadAllAhead();
    QString InnerText() const;

    // This is owned by the cursor; Execute releases it right after the statement runs.
    std::unique_ptr<QSqlQuery> FQuery;
    TDatabase* FDatabase = nullptr;
    QString FText;
    // The statement errors quote: the caller's, also for derived statements.
    QString FShownText;
    QString FOwner;
    std::vector<TSqlBinding> FBindings;
    // Set by Describe; every record that Fetch returns has this many values.
    int FColumns = 0;
    // Tells Run whether to execute the prepared query or run FText directly.
    bool FPrepared = false;
    // Set just after BeginRead, so the destructor's EndRead is paired with it even when opening
    // fails afterwards.
    bool FReading = false;
    bool FReadAhead = false;
    // Set once the records are in FAhead; from then on Fetch and Restart work from the buffer
    // instead of the query.
    bool FAheadRead = false;
    std::deque<std::vector<QVariant>> FAhead;
    // Why reading ahead stopped before the end: raised by the Fetch that
    // reaches the record that failed, so the records before it are read.
    QString FAheadFailure;
};

namespace {

QString FirstLine(const QString& Text)
{
    // The first non-blank line, trimmed, quotes a statement briefly in messages; blank text gives
    // an empty string.
    for (const QString& line : Text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            return t;
    }
    return QString();
}

// Dates go to SQLite as ISO text so that they compare with stored text;
// other drivers take Qt's date types.
QVariant BoundValue(const TSqlBinding& Binding, bool SQLite)
{
    const QVariant& v = Binding.Value;
    // Only non-null values bound as ftDate, ftDateTime or ftTime are converted; every other value
    // is bound as given.
    if (v.isNull() || (Binding.DataType != ftDate && Binding.DataType != ftDateTime && Binding.DataType != ftTime))
        return v;
    const QDateTime dt = DataDateTimeToQt(v.toDouble());
    switch (Binding.DataType) {
    case ftDate:
        return SQLite ? QVariant(dt.date().toString(QStringLiteral("yyyy-MM-dd"))) : QVariant(dt.date());
    case ftTime:
        return SQLite ? QVariant(dt.time().toString(QStringLiteral("HH:mm:ss"))) : QVariant(dt.time());
    // This branch covers ftDateTime.
    default:
        return SQLite ? QVariant(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant(dt);
    }
}

// SQLite functions Qt's driver does not offer. The library is already
// loaded by the driver, so they are looked up rather than linked.
void* SqliteFunction(const char* Name)
{
    // The handle is cached in a static. RTLD_NOLOAD only finds a library that is already loaded;
    // if that fails, the symbol is searched with RTLD_DEFAULT.
    static void* library = nullptr;
    if (library == nullptr)
        library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
    // This returns nullptr when the symbol is not found, so every caller checks the pointer before
    // calling.
    return dlsym(library != nullptr ? library : RTLD_DEFAULT, Name);
}

template <class F>
F SqliteFunctionOf(const char* Name)
{
    return reinterpret_cast<F>(SqliteFunction(Name));
}

using TDeclTypeFunction = const char* (*)(void* Statement, int Column);
using TStatementFunction = int (*)(void* Statement);
using TAuthorizer = int (*)(void* Data, int Action, const char* A, const char* B, const char* Database,
                            const char* Trigger);
using TSetAuthorizerFunction = int (*)(void* Connection, TAuthorizer Authorizer, void* Data);

void* SqliteStatement(const QSqlQuery& Query)
{
    // Only a handle whose type name is "sqlite3_stmt*" is unwrapped; other drivers, or no result
    // at all, give nullptr.
    const QVariant handle = Query.result() != nullptr ? Query.result()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    // The QVariant stores the pointer itself, so constData points to that pointer.
    return *static_cast<void* const*>(handle.constData());
}

// SQLite keeps each result column's declared type; Qt reduces it to a few
// value types.
QString SqliteDeclaredType(const QSqlQuery& Query, int Column)
{
    // The lookup runs once, on the first call.
    static const auto declType = SqliteFunctionOf<TDeclTypeFunction>("sqlite3_column_decltype");
    void* statement = SqliteStatement(Query);
    if (statement == nullptr || declType == nullptr)
        return QString();
    // An expression column has no declared type; fromUtf8 of the null pointer gives an empty
    // string, which Describe treats as undeclared.
    return QString::fromUtf8(declType(statement, Column));
}

// SQLite's authorizer action codes (sqlite3.h) and answers.
enum : int {
    SqlitePragma = 19, SqliteRead = 20, SqliteSelect = 21, SqliteTransaction = 22, SqliteUpdate = 23,
    SqliteAttach = 24, SqliteDetach = 25, SqliteFunctionCall = 31, SqliteSavepoint = 32, SqliteRecursive = 33,
    SqliteInsert = 18, SqliteDelete = 9,
};
constexpr int SqliteOk = 0;
// Returning SqliteDeny makes SQLite reject the statement, so prepare fails and FailureText reports
// the reason that was recorded.
constexpr int SqliteDeny = 1;

// A pragma that only reports: one without a value, except those that act,
// and the schema listings that take a table or index name.
bool ReadingPragma(const char* Name, const char* Value)
{
    const QString name = QString::fromUtf8(Name).toLower();
    if (Value == nullptr) {
        static const QStringList acting{"optimize", "shrink_memory", "wal_checkpoint", "incremental_vacuum"};
        return !acting.contains(name);
    }
    static const QStringList listings{"table_info",   "table_xinfo",       "index_info",      "index_xinfo",
                                      "index_list",   "foreign_key_list",  "foreign_key_check",
                                      "integrity_check", "quick_check"};
    // With an argument, only the schema listings pass: table_info(t) is allowed, journal_mode = x
    // is refused.
    return listings.contains(name);
}

bool IsSchemaTable(const char* Table)
{
    // Both the main and the temp schema tables match, under their old and new names, without
    // regard to case.
    const QString table = QString::fromUtf8(Table).toLower();
    return table == QLatin1String("sqlite_master") || table == QLatin1String("sqlite_schema") ||
           table == QLatin1String("sqlite_temp_master") || table == QLatin1String("sqlite_temp_schema");
}

QString RefusalText(int Action, const char* A, const char* B)
{
    const QString a = QString::fromUtf8(A);
    switch (Action) {
    // For the write actions, A is the table name.
    case SqliteInsert: case SqliteUpdate: case SqliteDelete:
        return QStringLiteral("would write to the table %1").arg(a);
    case SqliteAttach: return QStringLiteral("would attach a database file");
    case SqliteDetach: return QStringLiteral("would detach a database");
    case SqliteTransaction: case SqliteSavepoint: return QStringLiteral("would begin or end a transaction");
    case SqlitePragma:
        return B != nullptr ? QStringLiteral("would run PRAGMA %1 with a value").arg(a)
                            : QStringLiteral("would run PRAGMA %1").arg(a);
    default: return QStringLiteral("would change the database");
    }
}

// Installed on a read-only SQLite connection: lets statements read tables,
// call functions and ask pragmas that only report; refuses everything else
// and keeps what it refused in the QString that Data points to. SQLite asks
// about updates of its schema table while it reads a table-valued pragma;
// they cannot happen (the file is read-only and writable_schema is refused).
int ReadOnlyAuthorizer(void* Data, int Action, const char* A, const char* B, const char*, const char*)
{
    switch (Action) {
    // Reading tables, SELECT, function calls and recursive queries are always allowed.
    case SqliteRead: case SqliteSelect: case SqliteFunctionCall: case SqliteRecursive:
        return SqliteOk;
    case SqlitePragma:
        if (ReadingPragma(A, B))
            return SqliteOk;
        break;
    case SqliteUpdate:
        // Only updates of a schema table are let through; an update of any other table is refused.
        if (IsSchemaTable(A))
            return SqliteOk;
        break;
    default:
        break;
    }
    *static_cast<QString*>(Data) = RefusalText(Action, A, B);
    return SqliteDeny;
}

// The first word of a statement after blanks, comments and opening
// parentheses, in upper case.
QString FirstKeyword(const QString& SQL)
{
    qsizetype i = 0;
    const qsizetype n = SQL.size();
    while (i < n) {
        // Skipping '(' lets "((SELECT 1))" give SELECT.
        if (SQL[i].isSpace() || SQL[i] == QLatin1Char('(')) {
            ++i;
        } else if (SQL.mid(i, 2) == QLatin1String("--")) {
            const qsizetype end = SQL.indexOf(QLatin1Char('\n'), i);
            // A line comment with no newline runs to the end, which leaves an empty keyword.
            i = end < 0 ? n : end + 1;
        } else if (SQL.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = SQL.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    qsizetype j = i;
    while (j < n && (SQL[j].isLetter() || SQL[j] == QLatin1Char('_')))
        ++j;
    // Text that starts with anything else gives an empty string, which ServerQueryProblem treats
    // as not a query.
    return SQL.mid(i, j - i).toUpper();
}

// Why a read-only database other than SQLite refuses a data set's statement
// before sending it, or empty when it may run. The server is asked for one
// statement that reads: a second statement after a ';' could end the
// read-only transaction, so the text holds no ';' but at its end (one in
// quoted text is refused too; write it as chr(59)).
QString ServerQueryProblem(const QString& SQL)
{
    QString text = SQL.trimmed();
    // Trailing semicolons go first, so "SELECT 1 ;;" counts as a single statement.
    while (text.endsWith(QLatin1Char(';')))
        text = text.chopped(1).trimmed();
    // Any semicolon that is left refuses the text, even one inside a quoted string, since the text
    // is not parsed.
    if (text.contains(QLatin1Char(';')))
        return QStringLiteral("holds more than one statement (a ';' before its end)");
    static const QStringList reading{"SELECT", "WITH", "VALUES", "TABLE", "SHOW", "EXPLAIN"};
    if (!reading.contains(FirstKeyword(text)))
        return QStringLiteral("is not a query");
    return QString();
}

// PostgreSQL reports each column's type by its object id.
TFieldType PostgresFieldType(int Oid)
{
    switch (Oid) {
    case 16: return ftBoolean;
    case 17: return ftBlob;
    case 18: case 19: case 1042: case 1043: case 2950: return ftString;
    case 20: return ftLargeint;
    case 21: return ftSmallint;
    case 23: case 26: return ftInteger;
    case 25: return ftMemo;
    case 700: case 701: return ftFloat;
    case 790: return ftCurrency;
    case 1082: return ftDate;
    case 1083: case 1266: return ftTime;
    case 1114: case 1184: return ftDateTime;
    case 1700: return ftBCD;
    // An id not listed here gives ftUnknown, and Describe then falls back to
    // FieldTypeFromMetaType.
    default: return ftUnknown;
    }
}

TFieldType FieldTypeFromMetaType(int Id)
{
    // Maps the Qt value type a driver reports for a column; Describe uses it only when no declared
    // or PostgreSQL type is known.
    switch (Id) {
    case QMetaType::Bool: return ftBoolean;
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::SChar: case QMetaType::UChar:
        return ftSmallint;
    case QMetaType::Int: case QMetaType::UInt: return ftInteger;
    case QMetaType::LongLong: case QMetaType::ULongLong: return ftLargeint;
    case QMetaType::Double: case QMetaType::Float: return ftFloat;
    case QMetaType::QDate: return ftDate;
    case QMetaType::QTime: return ftTime;
    case QMetaType::QDateTime: return ftDateTime;
    case QMetaType::QByteArray: return ftBlob;
    case QMetaType::QString: return ftString;
    // Any other Qt type stays ftUnknown.
    default: return ftUnknown;
    }
}

}  // namespace

TSqlCursor::~TSqlCursor()
{
    // The query is released before EndRead, which on a guarded PostgreSQL connection may run
    // ROLLBACK on that same connection.
    FQuery.reset();
    if (FReading && FDatabase != nullptr)
        FDatabase->EndRead();
}

void TSqlCursor::Prepare(TDatabase& Database, const QString& Text, const std::vector<TSqlBinding>& Bindings)
{
    FDatabase = &Database;
    FText = Text;
    FShownText = Text;
    FBindings = Bindings;
    // The connection is looked up without being opened; TDatabase has already opened it under
    // ConnectionName.
    FQuery = std::make_unique<QSqlQuery>(QSqlDatabase::database(Database.ConnectionName(), false));
    // Qt's PostgreSQL driver reads a forward-only result row by row from the
    // connection and drops the rest when another statement runs on it (a
    // detail query under its master): its results are taken whole.
    FQuery->setForwardOnly(Database.QtDriverName() != QLatin1String("QPSQL"));
    const bool sqlite = Database.IsSQLite();
    // Under HighPrecision, Qt hands exact numeric values over as text, so they are not rounded to
    // double.
    if (!sqlite)
        FQuery->setNumericalPrecisionPolicy(QSql::HighPrecision);
    // Without parameters the text runs as it is: some servers prepare only
    // data statements, not definitions. SQLite statements are always
    // prepared, so that they can be looked at before they run.
    FPrepared = !Bindings.empty() || sqlite;
    if (!FPrepared)
        return;
    if (!FQuery->prepare(Text))
        Fail(*FQuery);
    // An unnamed binding is bound by its position in the whole list; a named one is bound as ":"
    // plus its name.
    for (size_t i = 0; i < Bindings.size(); ++i) {
        const QVariant value = BoundValue(Bindings[i], sqlite);
        if (Bindings[i].Name.isEmpty())
            FQuery->bindValue(int(i), value);
        else
            FQuery->bindValue(QLatin1Char(':') + Bindings[i].Name, value);
    }
}

void TSqlCursor::Run(QSqlQuery& Query)
{
    if (!(FPrepared ? Query.exec() : Query.exec(FText)))
        Fail(Query);
}

void TSqlCursor::Fail(const QSqlQuery& Query) const
{
    throw EDatabaseError(FailureText(Query));
}

QString TSqlCursor::FailureText(const QSqlQuery& Query) const
{
    // Messages start with the data set's name, or "The statement" when there is none.
    const QString owner = FOwner.isEmpty() ? QStringLiteral("The statement") : FOwner;
    // TakeRefusal empties the stored refusal, so each one is reported once, and it replaces the
    // driver's own message.
    const QString refused = FDatabase != nullptr ? FDatabase->TakeRefusal() : QString();
    if (!refused.isEmpty())
        return QStringLiteral("%1: the statement %2, and the database is read-only (in: %3)")
            .arg(owner, refused, FirstLine(FShownText));
    const QSqlError error = Query.lastError();
    // The server's text comes first, then Qt's full text, then a fixed sentence; for example
    // "Query1: no such table: x (in: SELECT * FROM x)".
    QString message = error.databaseText().trimmed();
    if (message.isEmpty())
        message = error.text().trimmed();
    if (message.isEmpty())
        message = QStringLiteral("The statement failed");
    if (!FOwner.isEmpty())
        message = FOwner + QStringLiteral(": ") + message;
    return QStringLiteral("%1 (in: %2)").arg(message, FirstLine(FShownText));
}

void TSqlCursor::CheckQuery() const
{
    // Only SQLite statements can be examined before they run; other read-only servers are screened
    // by ServerQueryProblem in Open.
    if (!FDatabase->IsSQLite())
        return;
    static const auto columnCount = SqliteFunctionOf<TStatementFunction>("sqlite3_column_count");
    static const auto readOnly = SqliteFunctionOf<TStatementFunction>("sqlite3_stmt_readonly");
    void* statement = SqliteStatement(*FQuery);
    // If the statement or either function cannot be reached, the statement is refused rather than
    // run unchecked.
    if (statement == nullptr || columnCount == nullptr || readOnly == nullptr)
        throw EDatabaseError(QStringLiteral("%1: cannot examine the statement before it runs (in: %2)")
                                 .arg(FOwner, FirstLine(FShownText)));
    // A statement with no result columns, such as INSERT or CREATE, is stopped here, before exec.
    if (columnCount(statement) == 0)
        throw EDatabaseError(QStringLiteral("%1: the statement is not a query and was not run: a data set reads "
                                            "records (in: %2)")
                                 .arg(FOwner, FirstLine(FShownText)));
    // sqlite3_stmt_readonly returns zero for a statement that could write.
    if (FDatabase->ReadOnly() && readOnly(statement) == 0)
        throw EDatabaseError(QStringLiteral("%1: the statement would change the database and was not run: the "
                                            "database is read-only (in: %2)")
                                 .arg(FOwner, FirstLine(FShownText)));
}

void TSqlCursor::Open(TDatabase& Database, const QString& Text, const std::vector<TSqlBinding>& Bindings,
                      TFieldDefs& Defs, const QString& Owner, bool ReadAhead)
{
    FOwner = Owner;
    FDatabase = &Database;
    FReadAhead = ReadAhead;
    // On a read-only server, the text is screened before anything reaches the server.
    if (!Database.IsSQLite() && Database.ReadOnly()) {
        const QString problem = ServerQueryProblem(Text);
        if (!problem.isEmpty())
            throw EDatabaseError(QStringLiteral("%1: the statement %2 and was not run: the database is read-only "
                                                "(in: %3)")
                                     .arg(Owner, problem, FirstLine(Text)));
    }
    // BeginRead comes before prepare, so on guarded PostgreSQL the read-only transaction is open
    // before the statement is sent.
    Database.BeginRead();
    FReading = true;
    Prepare(Database, Text, Bindings);
    // CheckQuery needs the prepared statement, and SQLite is always prepared, so it runs after
    // Prepare and before Run.
    CheckQuery();
    Run(*FQuery);
    // A statement can pass every check and still return no result set.
    if (!FQuery->isSelect())
        throw EDatabaseError(QStringLiteral("%1: the statement returns no records (in: %2)").arg(Owner, FirstLine(Text)));
    // The record layout is known once the statement has run, which is why Describe comes last.
    Describe(Defs);
}

int TSqlCursor::Execute(TDatabase& Database, const QString& Text, const std::vector<TSqlBinding>& Bindings)
{
    // Execute neither calls BeginRead nor checks the text; ExecSQL callers call CheckWritable
    // first.
    Prepare(Database, Text, Bindings);
    Run(*FQuery);
    const int rows = FQuery->numRowsAffected();
    FQuery.reset();
    return rows;
}

QString TSqlCursor::InnerText() const
{
    // Trailing semicolons are stripped so the text can be embedded in a WITH clause or a
    // sub-select.
    QString inner = FText.trimmed();
    while (inner.endsWith(QLatin1Char(';')))
        inner = inner.chopped(1).trimmed();
    return inner;
}

std::vector<TFieldType> TSqlCursor::SqliteValueTypes(const std::vector<int>& Columns)
{
    std::vector<TFieldType> types(Columns.size(), ftUnknown);
    QStringList names;
    // The columns are renamed c1 to cN, so the probes can name them whatever the statement called
    // them.
    for (int i = 0; i < FColumns; ++i)
        names << QStringLiteral("c%1").arg(i + 1);
    QStringList probes;
    for (int column : Columns)
        probes << QStringLiteral("max(typeof(c%1) = 'integer'), max(typeof(c%1) = 'real'), "
                                 "max(typeof(c%1) = 'text'), max(typeof(c%1) = 'blob'), "
                                 "max(typeof(c%1) = 'integer' AND (c%1 < -2147483648 OR c%1 > 2147483647))")
                      .arg(column + 1);
    TSqlCursor scan;
    scan.FOwner = FOwner;
    try {
        // The statement runs a second time, inside the WITH clause, with the same bindings.
        scan.Prepare(*FDatabase,
                     QStringLiteral("WITH ivo_typed(%1) AS (\n%2\n) SELECT %3 FROM ivo_typed")
                         .arg(names.join(QStringLiteral(", ")), InnerText(), probes.join(QStringLiteral(", "))),
                     FBindings);
        // Errors quote the caller's statement, not the wrapped one.
        scan.FShownText = FText;
        scan.Run(*scan.FQuery);
    } catch (const EDatabaseError&) {
        // A statement that cannot stand in a WITH clause (a PRAGMA) keeps
        // the types of its first row.
        FDatabase->TakeRefusal();
        return types;
    }
    // On an empty result, max gives NULL, toInt then gives 0, and every type stays ftUnknown.
    if (!scan.FQuery->next())
        return types;
    for (size_t k = 0; k < Columns.size(); ++k) {
        const auto has = [&](int Probe) { return scan.FQuery->value(int(k) * 5 + Probe).toInt() != 0; };
        // Blob outranks text, text outranks real, and real outranks integer: a column with
        // integers and reals is ftFloat, one with integers and text is ftString.
        if (has(3))
            types[k] = ftBlob;
        else if (has(2))
            types[k] = ftString;
        else if (has(1))
            types[k] = ftFloat;
        else if (has(0))
            types[k] = has(4) ? ftLargeint : ftInteger;
    }
    return types;
}

void TSqlCursor::ReadAllAhead()
{
    // The buffer is cleared first, so a call from Restart refills it from the new run.
    FAhead.clear();
    FAheadFailure.clear();
    while (FQuery->next()) {
        std::vector<QVariant> record(static_cast<size_t>(FColumns));
        for (int i = 0; i < FColumns; ++i)
            record[size_t(i)] = FQuery->value(i);
        FAhead.push_back(std::move(record));
    }
    // A read error after some records is kept and not raised here; Fetch raises it once the good
    // records are used up.
    if (FQuery->lastError().isValid())
        FAheadFailure = FailureText(*FQuery);
    FAheadRead = true;
}

std::vector<TFieldType> TSqlCursor::TypesOfRecordsAhead(const std::vector<int>& Columns)
{
    ReadAllAhead();
    std::vector<TFieldType> types(Columns.size(), ftUnknown);
    for (size_t k = 0; k < Columns.size(); ++k) {
        bool integer = false, large = false, real = false, text = false, blob = false;
        // Null values are skipped, so a column with only nulls stays ftUnknown; the type ranking
        // is the same as in SqliteValueTypes.
        for (const std::vector<QVariant>& record : FAhead) {
            const QVariant& v = record[size_t(Columns[k])];
            if (v.isNull())
                continue;
            switch (v.typeId()) {
            case QMetaType::LongLong: case QMetaType::Int: {
                const qlonglong i = v.toLongLong();
                integer = true;
                // For example, 3000000000 lies outside int32 and makes the column ftLargeint.
                large = large || i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max();
                break;
            }
            case QMetaType::Double: real = true; break;
            case QMetaType::QByteArray: blob = true; break;
            // Any other type, such as QString, counts as text.
            default: text = true; break;
            }
        }
        if (blob)
            types[k] = ftBlob;
        else if (text)
            types[k] = ftString;
        else if (real)
            types[k] = ftFloat;
        else if (integer)
            types[k] = large ? ftLargeint : ftInteger;
    }
    return types;
}

void TSqlCursor::Describe(TFieldDefs& Defs)
{
    const QSqlRecord record = FQuery->record();
    FColumns = record.count();
    const bool sqlite = FDatabase->IsSQLite();
    const bool postgres = FDatabase->QtDriverName() == QLatin1String("QPSQL");
    std::vector<TFieldType> types(size_t(FColumns), ftUnknown);
    std::vector<int> sizes(size_t(FColumns), 0);
    // SQLite's driver types a column without a declared type (an expression,
    // CAST, an aggregate) by the value of the first row, which need not hold
    // the others: those columns are typed from every row's value.
    std::vector<int> undeclared;
    for (int i = 0; i < FColumns; ++i) {
        if (sqlite) {
            const QString declared = SqliteDeclaredType(*FQuery, i);
            // FieldTypeFromDeclaredType derives the type from the declared text and may set a size
            // through its second argument.
            types[size_t(i)] = FieldTypeFromDeclaredType(declared, sizes[size_t(i)]);
            // A column whose first value is text is a string field
            // whatever follows, so a forward-only statement is not read
            // twice for it.
            if (declared.trimmed().isEmpty() && !FReadAhead &&
                record.field(i).metaType().id() == QMetaType::QString)
                types[size_t(i)] = ftString;
            else if (declared.trimmed().isEmpty())
                undeclared.push_back(i);
        } else if (postgres) {
            // For PostgreSQL, typeID is the column's type object id.
            types[size_t(i)] = PostgresFieldType(record.field(i).typeID());
        }
    }
    if (!undeclared.empty()) {
        // When reading ahead, the records are read now and later served by Fetch; otherwise a
        // separate scan statement types the columns.
        const std::vector<TFieldType> found =
            FReadAhead ? TypesOfRecordsAhead(undeclared) : SqliteValueTypes(undeclared);
        for (size_t k = 0; k < undeclared.size(); ++k)
            types[size_t(undeclared[k])] = found[k];
    }
    for (int i = 0; i < FColumns; ++i) {
        const QSqlField field = record.field(i);
        int size = sizes[size_t(i)];
        TFieldType type = types[size_t(i)];
        if (type == ftUnknown)
            type = FieldTypeFromMetaType(field.metaType().id());
        // A string field without a declared size takes the length the driver reports, when that is
        // positive.
        if (size == 0 && type == ftString && field.length() > 0)
            size = field.length();
        QString name = field.name();
        // A repeated name in index 2 becomes "id_3"; an empty name in index 1 becomes "Column_2".
        if (name.isEmpty() || Defs.IndexOf(name) >= 0)
            name = QStringLiteral("%1_%2").arg(name.isEmpty() ? QStringLiteral("Column") : name).arg(i + 1);
        TFieldDef& def = Defs.Add(name, type, size);
        if (field.precision() > 0)
            def.SetPrecision(field.precision());
    }
}

bool TSqlCursor::Fetch(std::vector<QVariant>& Record)
{
    if (FAheadRead) {
        if (FAhead.empty()) {
            // The stored failure is raised only after every record read before it has been handed
            // out.
            if (!FAheadFailure.isEmpty())
                throw EDatabaseError(FAheadFailure);
            return false;
        }
        Record = std::move(FAhead.front());
        FAhead.pop_front();
        return true;
    }
    // next() is false both at the end and on an error; lastError tells the two apart.
    if (!FQuery->next()) {
        if (FQuery->lastError().isValid())
            Fail(*FQuery);
        return false;
    }
    Record.resize(size_t(FColumns));
    for (int i = 0; i < FColumns; ++i)
        Record[size_t(i)] = FQuery->value(i);
    return true;
}

void TSqlCursor::Restart()
{
    // finish releases the current result before Run executes the same statement again with its
    // bindings.
    FQuery->finish();
    Run(*FQuery);
    // When the cursor reads ahead, the buffer is filled again from the new run.
    if (FAheadRead)
        ReadAllAhead();
}

int TSqlCursor::Count()
{
    // The count uses its own cursor and query on the same connection; this one's records are not
    // touched.
    TSqlCursor counter;
    counter.FOwner = FOwner;
    // For example, "SELECT a FROM t;" becomes SELECT COUNT(*) FROM ( SELECT a FROM t ) AS
    // ivo_counted.
    counter.Prepare(*FDatabase, QStringLiteral("SELECT COUNT(*) FROM (\n%1\n) AS ivo_counted").arg(InnerText()),
                    FBindings);
    counter.FShownText = FText;
    counter.Run(*counter.FQuery);
    if (!counter.FQuery->next())
        counter.Fail(*counter.FQuery);
    return counter.FQuery->value(0).toInt();
}

namespace {

std::vector<TDatabase*>& AllDatabases()
{
    // The constructor adds each TDatabase here and the destructor removes it; FindDatabase and
    // CheckNameFree search it.
    static std::vector<TDatabase*> all;
    return all;
}

int NextConnectionNumber()
{
    // The numbers only increase, so every connection this code adds has a distinct Qt name.
    static int number = 0;
    return ++number;
}

QString& DefaultPassword()
{
    // This is used by every database that has no password of its own.
    static QString password;
    return password;
}

}  // namespace

// --- TDatabase ---

// The read-only state of a connection this database made: the SQLite
// authorizer's last refusal, or a PostgreSQL session in read-only
// transactions.
struct TDatabase::TReadGuard {
    // The authorizer writes refusals here through a pointer; the guard lives on the heap, so the
    // address stays fixed while it is installed.
    QString Refused;
    // Kept so that ReleaseGuard can remove the authorizer from this connection.
    void* SqliteConnection = nullptr;
    // When set, BeginRead and EndRead wrap reading in a read-only transaction.
    bool Postgres = false;
};

TDatabase::TDatabase(TComponent* AOwner) : TComponent(AOwner)
{
    AllDatabases().push_back(this);
}

TDatabase::~TDatabase()
{
    // Disconnecting also closes every data set still registered here.
    if (FConnected)
        Disconnect();
    auto& all = AllDatabases();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void TDatabase::BeforeDestruction()
{
    Close();
    TComponent::BeforeDestruction();
}

TDatabase* TDatabase::FindDatabase(const QString& Name)
{
    if (Name.isEmpty())
        return nullptr;
    TDatabase* found = nullptr;
    // Temporary databases are skipped. A connected database with a matching name, compared without
    // regard to case, wins; otherwise the first match is used.
    for (TDatabase* db : AllDatabases()) {
        if (db->FTemporary || db->FDatabaseName.compare(Name, Qt::CaseInsensitive) != 0)
            continue;
        if (db->FConnected)
            return db;
        if (found == nullptr)
            found = db;
    }
    return found;
}

void TDatabase::SetDriverName(const QString& Value)
{
    if (Value == FDriverName)
        return;
    // Each setter closes first, so an open connection always matches the current settings.
    Close();
    FDriverName = Value;
}

void TDatabase::SetDatabaseName(const QString& Value)
{
    if (Value == FDatabaseName)
        return;
    Close();
    FDatabaseName = Value;
}

void TDatabase::SetQtConnectionName(const QString& Value)
{
    if (Value == FQtConnectionName)
        return;
    Close();
    FQtConnectionName = Value;
}

void TDatabase::SetParams(const QStringList& Value)
{
    if (Value == FParams)
        return;
    Close();
    FParams = Value;
}

QString TDatabase::ParamValue(const QString& Name) const
{
    for (const QString& line : FParams) {
        // A line needs a non-empty key before '='; lines without one are ignored and the first
        // match wins, so "Host = db" gives "db".
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed().compare(Name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

QString TDatabase::QtDriverName() const
{
    // A borrowed application connection reports its own driver.
    if (!FQtConnectionName.isEmpty() && QSqlDatabase::contains(FQtConnectionName))
        return QSqlDatabase::database(FQtConnectionName, false).driverName();
    const QString name = FDriverName.trimmed().toUpper();
    // An empty DriverName means SQLite.
    if (name.isEmpty() || name == QLatin1String("SQLITE") || name == QLatin1String("SQLITE3"))
        return QStringLiteral("QSQLITE");
    if (name == QLatin1String("PSQL") || name == QLatin1String("POSTGRESQL") || name == QLatin1String("POSTGRES"))
        return QStringLiteral("QPSQL");
    if (name == QLatin1String("MYSQL"))
        return QStringLiteral("QMYSQL");
    if (name == QLatin1String("ODBC"))
        return QStringLiteral("QODBC");
    // Other names are upper-cased and given a Q prefix if they lack one: "oci" becomes "QOCI",
    // while "QMYSQL" stays as it is.
    return name.startsWith(QLatin1Char('Q')) ? name : QLatin1Char('Q') + name;
}

void TDatabase::SetConnected(bool Value)
{
    // While loading, only a request to connect counts: the closing that
    // other property setters do must not cancel a Connected read before them.
    if (ComponentState().Contains(csLoading)) {
        // Once true during loading, the flag stays true, and Loaded opens the database.
        FStreamedConnected = FStreamedConnected || Value;
        return;
    }
    ApplyConnected(Value);
}

void TDatabase::ApplyConnected(bool Value)
{
    if (Value == FConnected)
        return;
    if (Value) {
        Connect();
        // AfterConnect runs only after Connect succeeds, because Connect raises on failure.
        if (AfterConnect)
            AfterConnect(this);
    } else {
        Disconnect();
        if (AfterDisconnect)
            AfterDisconnect(this);
    }
}

void TDatabase::Loaded()
{
    TComponent::Loaded();
    // The flag is cleared before opening, so a failed open is not repeated.
    if (FStreamedConnected) {
        FStreamedConnected = false;
        Open();
    }
}

void TDatabase::SetDefaultPassword(const QString& Value)
{
    DefaultPassword() = Value;
}

void TDatabase::SetReadOnly(bool Value)
{
    if (Value == FReadOnly)
        return;
    Close();
    FReadOnly = Value;
}

// The password comes from the application, never from the form: Params
// may name a server, so a value they chose (an environment variable by
// name) could be sent to anyone.
QString TDatabase::PasswordForConnection() const
{
    for (const QString& line : FParams) {
        // The key is everything before the first '=', so "password = x" is refused as well, even
        // with an empty value.
        const QString name = line.section(QLatin1Char('='), 0, 0).trimmed();
        if (name.compare(QLatin1String("PASSWORD"), Qt::CaseInsensitive) == 0)
            throw EDatabaseError(QStringLiteral("%1: a PASSWORD in Params would be stored with the form in clear "
                                                "text; give the password to the application (ivo run --password-env "
                                                "VARIABLE) or keep it in a PostgreSQL password file")
                                     .arg(FDatabaseName));
    }
    // The database's own password wins over the process default.
    return FPassword.isEmpty() ? DefaultPassword() : FPassword;
}

void TDatabase::Connect()
{
    if (!FQtConnectionName.isEmpty()) {
        ConnectToApplication();
        return;
    }
    if (FDatabaseName.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: DatabaseName is empty").arg(Name().isEmpty() ? ClassName() : Name()));
    const QString driver = QtDriverName();
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw EDatabaseError(QStringLiteral("Database driver %1 is not installed (installed: %2)")
                                 .arg(driver, QSqlDatabase::drivers().join(QStringLiteral(", "))));
    // The name check runs before any Qt connection is added, so a clash leaves nothing behind.
    CheckNameFree();
    // A DATABASE entry in Params overrides DatabaseName as the target.
    QString target = ParamValue(QStringLiteral("DATABASE"));
    if (target.isEmpty())
        target = FDatabaseName;
    // A missing SQLite file is reported before any connection is added; ":memory:" is exempt.
    if (driver == QLatin1String("QSQLITE") && target != QLatin1String(":memory:") && !QFileInfo(target).isFile())
        throw EDatabaseError(QStringLiteral("Database file not found: %1").arg(target));
    // This can raise before addDatabase, so a refused password setting never registers a
    // connection.
    const QString password = PasswordForConnection();

    const QString connection = QStringLiteral("ivo-db-%1").arg(NextConnectionNumber());
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, connection);
        db.setDatabaseName(target);
        const QString host = ParamValue(QStringLiteral("HOST"));
        if (!host.isEmpty())
            db.setHostName(host);
        const QString port = ParamValue(QStringLiteral("PORT"));
        if (!port.isEmpty()) {
            bool ok = false;
            const int p = port.toInt(&ok);
            // An invalid port is recorded as the failure, and that failure skips the open below.
            if (!ok || p <= 0 || p > 65535)
                failure = QStringLiteral("PORT '%1' is not a port number").arg(port);
            db.setPort(p);
        }
        // "USER NAME" is used if present; otherwise "USER".
        QString user = ParamValue(QStringLiteral("USER NAME"));
        if (user.isEmpty())
            user = ParamValue(QStringLiteral("USER"));
        if (!user.isEmpty())
            db.setUserName(user);
        if (!password.isEmpty())
            db.setPassword(password);
        QString options = ParamValue(QStringLiteral("OPTIONS"));
        // A read-only SQLite connection gets Qt's read-only open option, joined to any other
        // options with ';'.
        if (FReadOnly && driver == QLatin1String("QSQLITE"))
            options += QLatin1String(options.isEmpty() ? "QSQLITE_OPEN_READONLY" : ";QSQLITE_OPEN_READONLY");
        if (!options.isEmpty())
            db.setConnectOptions(options);
        if (failure.isEmpty() && !db.open()) {
            failure = db.lastError().text().trimmed();
            if (password.isEmpty() && !ParamValue(QStringLiteral("PASSWORD ENV")).isEmpty())
                failure += QStringLiteral(" (PASSWORD ENV in Params is not read: give the password with ivo run "
                                          "--password-env VARIABLE, in the application, or in a PostgreSQL "
                                          "password file)");
        }
    }
    // GuardConnection looks the connection up by this name, so it is set before the guard is
    // installed.
    FConnectionName = connection;
    if (failure.isEmpty() && FReadOnly) {
        try {
            GuardConnection();
        } catch (const EDatabaseError& E) {
            failure = E.Message();
        }
    }
    // On any failure the guard, the name and the Qt connection are all removed, and FConnected
    // stays false.
    if (!failure.isEmpty()) {
        FGuard.reset();
        FConnectionName.clear();
        QSqlDatabase::removeDatabase(connection);
        throw EDatabaseError(QStringLiteral("Cannot connect to %1: %2").arg(target, failure));
    }
    FConnected = true;
}

void TDatabase::GuardConnection()
{
    // The guard is built locally and stored in FGuard only when setup succeeds.
    auto guard = std::make_unique<TReadGuard>();
    QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
    const QString driver = db.driverName();
    if (driver == QLatin1String("QSQLITE")) {
        static const auto setAuthorizer = SqliteFunctionOf<TSetAuthorizerFunction>("sqlite3_set_authorizer");
        const QVariant handle = db.driver()->handle();
        void* connection = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                               ? *static_cast<void* const*>(handle.constData())
                               : nullptr;
        // The authorizer gets &guard->Refused; the guard is on the heap, so that address survives
        // the move into FGuard.
        if (connection == nullptr || setAuthorizer == nullptr ||
            setAuthorizer(connection, ReadOnlyAuthorizer, &guard->Refused) != SqliteOk)
            throw EDatabaseError(QStringLiteral("cannot make the SQLite connection read-only"));
        guard->SqliteConnection = connection;
    } else if (driver == QLatin1String("QPSQL")) {
        QSqlQuery session(db);
        // Makes every later transaction in the session read-only.
        if (!session.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")))
            throw EDatabaseError(QStringLiteral("cannot make the session read-only: %1")
                                     .arg(session.lastError().text().trimmed()));
        guard->Postgres = true;
    }
    // For other drivers the guard holds neither field; ReadOnly is then enforced by the checks in
    // TSqlCursor::Open and CheckWritable.
    FGuard = std::move(guard);
}

void TDatabase::ReleaseGuard()
{
    if (FGuard && FGuard->SqliteConnection != nullptr) {
        static const auto setAuthorizer = SqliteFunctionOf<TSetAuthorizerFunction>("sqlite3_set_authorizer");
        // The authorizer is removed before the guard, and with it the Refused string, is freed.
        if (setAuthorizer != nullptr)
            setAuthorizer(FGuard->SqliteConnection, nullptr, nullptr);
    }
    FGuard.reset();
    // Open transactions end with the connection, so the reader count starts again from zero.
    FReaders = 0;
}

void TDatabase::BeginRead()
{
    // Only the first reader starts a transaction; nested cursors share it.
    if (FReaders == 0 && FGuard && FGuard->Postgres) {
        // One read-only transaction while statements are open: a statement
        // cannot turn it read-write, and what it sets is rolled back.
        QSqlQuery begin(QSqlDatabase::database(FConnectionName, false));
        if (!begin.exec(QStringLiteral("BEGIN TRANSACTION READ ONLY")))
            throw EDatabaseError(QStringLiteral("%1: cannot begin a read-only transaction: %2")
                                     .arg(Name().isEmpty() ? FDatabaseName : Name(),
                                          begin.lastError().text().trimmed()));
    }
    // The count goes up only after a successful BEGIN, so a failed BEGIN leaves it balanced.
    ++FReaders;
}

void TDatabase::EndRead()
{
    // An EndRead without a matching BeginRead is ignored.
    if (FReaders == 0)
        return;
    // The last reader on a connected, guarded PostgreSQL connection rolls back; the transaction
    // was read-only.
    if (--FReaders > 0 || !FGuard || !FGuard->Postgres || !FConnected)
        return;
    QSqlQuery rollback(QSqlDatabase::database(FConnectionName, false));
    rollback.exec(QStringLiteral("ROLLBACK"));
}

QString TDatabase::TakeRefusal()
{
    if (!FGuard)
        return QString();
    QString refused;
    // Swapping leaves the stored refusal empty.
    refused.swap(FGuard->Refused);
    return refused;
}

void TDatabase::CheckWritable(const QString& Owner, const QString& SQL) const
{
    // A read-only database refuses every statement sent this way, whatever its text.
    if (FReadOnly)
        throw EDatabaseError(QStringLiteral("%1: the database is read-only, so the statement was not run; an "
                                            "application that means to write sets ReadOnly to false (in: %2)")
                                 .arg(Owner, FirstLine(SQL)));
}

void TDatabase::CheckNameFree() const
{
    // Temporary databases and those without a name are exempt from the uniqueness rule.
    if (FTemporary || FDatabaseName.isEmpty())
        return;
    for (TDatabase* other : AllDatabases())
        if (other != this && other->FConnected && !other->FTemporary &&
            other->FDatabaseName.compare(FDatabaseName, Qt::CaseInsensitive) == 0)
            throw EDatabaseError(QStringLiteral("A database named '%1' is already open").arg(FDatabaseName));
}

void TDatabase::ConnectToApplication()
{
    if (!QSqlDatabase::contains(FQtConnectionName))
        throw EDatabaseError(QStringLiteral("%1: the application has no Qt database connection named '%2'")
                                 .arg(Name().isEmpty() ? ClassName() : Name(), FQtConnectionName));
    CheckNameFree();
    QSqlDatabase db = QSqlDatabase::database(FQtConnectionName, false);
    // An application connection that is closed is opened here, and it stays open after Disconnect.
    if (!db.isOpen() && !db.open())
        throw EDatabaseError(QStringLiteral("Cannot connect to %1 (connection '%2'): %3")
                                 .arg(db.databaseName(), FQtConnectionName, db.lastError().text().trimmed()));
    FConnectionName = FQtConnectionName;
    FConnected = true;
}

void TDatabase::Disconnect()
{
    // Copy: each data set leaves the list as it closes.
    const std::vector<TDataSet*> open = FDataSets;
    for (TDataSet* ds : open)
        ds->Close();
    FDataSets.clear();
    // The guard is released while the connection is still open.
    ReleaseGuard();
    if (!FQtConnectionName.isEmpty()) {
        // The application's connection stays open and registered.
        FConnectionName.clear();
        FConnected = false;
        return;
    }
    {
        QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(FConnectionName);
    FConnectionName.clear();
    FConnected = false;
}

void TDatabase::RegisterDataSet(TDataSet* DataSet)
{
    if (std::find(FDataSets.begin(), FDataSets.end(), DataSet) == FDataSets.end())
        FDataSets.push_back(DataSet);
}

void TDatabase::UnregisterDataSet(TDataSet* DataSet)
{
    FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), DataSet), FDataSets.end());
}

int TDatabase::ExecSQL(const QString& SQL, const QVariantList& Params)
{
    // The check comes before connecting, so a read-only database never connects just to refuse a
    // statement.
    CheckWritable(Name().isEmpty() ? (FDatabaseName.isEmpty() ? ClassName() : FDatabaseName) : Name(), SQL);
    const bool wasConnected = FConnected;
    ApplyConnected(true);
    TSqlCursor cursor;
    std::vector<TSqlBinding> bindings;
    for (const QVariant& v : Params)
        bindings.push_back(TSqlBinding{QString(), ftUnknown, v});
    const int rows = cursor.Execute(*this, SQL, bindings);
    // The database disconnects again only if this call connected it and no data set is using it.
    if (!wasConnected && FDataSets.empty())
        ApplyConnected(false);
    return rows;
}

// --- TDBDataSet ---

TDBDataSet::TDBDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TDBDataSet::~TDBDataSet() = default;

void TDBDataSet::SetDatabaseName(const QString& Value)
{
    if (Value == FDatabaseName)
        return;
    Close();
    FDatabaseName = Value;
    InvalidateFieldDefs();
}

void TDBDataSet::SetDatabase(TDatabase* Value)
{
    if (Value == FDatabase)
        return;
    Close();
    if (FDatabase != nullptr)
        RemoveFreeNotification(FDatabase);
    FDatabase = Value;
    // The free notification makes Notification clear FDatabase when that database is destroyed.
    if (FDatabase != nullptr)
        FreeNotification(FDatabase);
    InvalidateFieldDefs();
}

TDatabase& TDBDataSet::OpenDatabase()
{
    // An explicit Database comes first; otherwise a database is found by name.
    TDatabase* db = FDatabase != nullptr ? FDatabase : TDatabase::FindDatabase(FDatabaseName);
    if (db == nullptr) {
        if (FDatabaseName.isEmpty())
            throw EDatabaseError(QStringLiteral("%1: no database; set Database or DatabaseName").arg(DisplayName()));
        // The data set's own database is created once and reused. It is marked temporary, so
        // FindDatabase and CheckNameFree ignore it.
        if (!FOwnDatabase) {
            FOwnDatabase = std::make_unique<TDatabase>(nullptr);
            FOwnDatabase->SetTemporary(true);
        }
        FOwnDatabase->SetDatabaseName(FDatabaseName);
        // When DatabaseName is also the name of a Qt connection in the application, that
        // connection is borrowed.
        FOwnDatabase->SetQtConnectionName(QSqlDatabase::contains(FDatabaseName) ? FDatabaseName : QString());
        db = FOwnDatabase.get();
    }
    db->ApplyConnected(true);
    // Registering lets Disconnect close this data set.
    db->RegisterDataSet(this);
    FConnectedTo = db;
    return *db;
}

void TDBDataSet::ReleaseDatabase()
{
    if (FConnectedTo == nullptr)
        return;
    FConnectedTo->UnregisterDataSet(this);
    // Only the data set's own temporary database is disconnected; a shared one stays connected.
    if (FConnectedTo == FOwnDatabase.get())
        FOwnDatabase->ApplyConnected(false);
    FConnectedTo = nullptr;
}

void TDBDataSet::Notification(TComponent* AComponent, TOperation Operation)
{
    TDataSet::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    if (AComponent == FDatabase)
        FDatabase = nullptr;
    // Both pointers may refer to the same database, so each is checked separately.
    if (AComponent == FConnectedTo)
        FConnectedTo = nullptr;
}

// --- TParams ---

TParam& TParams::Items(int Index)
{
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("Parameter index out of range (%1)").arg(Index));
    return FItems[size_t(Index)];
}

TParam* TParams::FindParam(const QString& Name)
{
    // Names are matched without regard to case, and the first match is returned.
    for (TParam& p : FItems)
        if (p.Name().compare(Name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

TParam& TParams::ParamByName(const QString& Name, const QString& Owner)
{
    TParam* p = FindParam(Name);
    if (p == nullptr)
        throw EDatabaseError(QStringLiteral("Parameter '%1' not found in %2").arg(Name, Owner));
    return *p;
}

void TParams::Rebuild(const QStringList& Names)
{
    std::vector<TParam> rebuilt;
    for (const QString& name : Names) {
        TParam* old = FindParam(name);
        // Parameters whose names remain keep their type and value; new names get a fresh TParam;
        // names no longer present are dropped. The order follows Names.
        rebuilt.push_back(old != nullptr ? *old : TParam(name));
    }
    FItems = std::move(rebuilt);
}

QStringList ParseSQLParamNames(const QString& SQL)
{
    QStringList names;
    const qsizetype n = SQL.size();
    auto skipUntil = [&](qsizetype i, QChar close) {
        for (++i; i < n; ++i)
            if (SQL[i] == close)
                return i;
        return n;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = SQL[i];
        // skipUntil returns the index of the closing character, or n if there is none. With a
        // doubled quote such as 'it''s', the string closes and reopens, with the same result.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            i = skipUntil(i, c);
        } else if (c == QLatin1Char('[')) {
            i = skipUntil(i, QLatin1Char(']'));
        } else if (c == QLatin1Char('-') && i + 1 < n && SQL[i + 1] == QLatin1Char('-')) {
            i = skipUntil(i, QLatin1Char('\n'));
        } else if (c == QLatin1Char('/') && i + 1 < n && SQL[i + 1] == QLatin1Char('*')) {
            const qsizetype end = SQL.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char(':')) {
            // "::", the PostgreSQL cast, is skipped as a pair: ++i here, then ++i in the loop.
            if (i + 1 < n && SQL[i + 1] == QLatin1Char(':')) {
                ++i;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && (SQL[j].isLetterOrNumber() || SQL[j] == QLatin1Char('_')))
                ++j;
            // A digit after ':' is not a name, so "12:30" adds nothing; "a = :id OR b = :ID" gives
            // ["id"] once.
            if (j > i + 1 && !SQL[i + 1].isDigit()) {
                const QString name = SQL.mid(i + 1, j - i - 1);
                if (!names.contains(name, Qt::CaseInsensitive))
                    names << name;
            }
            // The loop's ++i resumes right after the name.
            i = j - 1;
        }
    }
    return names;
}

// --- TQuery ---

TQuery::TQuery(TComponent* AOwner) : TDBDataSet(AOwner) {}

TQuery::~TQuery()
{
    CloseForDestruction();
}

void TQuery::SetSQL(const QStringList& Value)
{
    Close();
    FSQL = Value;
    // Parameters are rebuilt from the new text, keeping the values of names that remain.
    FParams.Rebuild(ParseSQLParamNames(SQLText()));
    InvalidateFieldDefs();
}

static std::vector<TSqlBinding> BindingsOf(TParams& Params)
{
    std::vector<TSqlBinding> bindings;
    for (int i = 0; i < Params.Count(); ++i)
        bindings.push_back(TSqlBinding{Params[i].Name(), Params[i].DataType(), Params[i].Value()});
    return bindings;
}

// Every change in the master's state, data or position reaches MasterChanged, which reopens the
// query with the new values.
class TQuery::TMasterLink : public TDataLink {
public:
    explicit TMasterLink(TQuery& Query) : FQuery(Query) {}

protected:
    void ActiveChanged() override { FQuery.MasterChanged(); }
    void DataSetChanged() override { FQuery.MasterChanged(); }
    void DataSetScrolled(int) override { FQuery.MasterChanged(); }

private:
    TQuery& FQuery;
};

TDataSource* TQuery::DataSource() const
{
    return FMasterLink ? FMasterLink->DataSource() : nullptr;
}

void TQuery::SetDataSource(TDataSource* Value)
{
    if (Value == DataSource())
        return;
    // A query that is its own master would reopen itself on its own changes.
    if (Value && Value->DataSet() == this)
        throw EDatabaseError(QStringLiteral("%1: a query cannot be its own master").arg(DisplayName()));
    if (!FMasterLink)
        FMasterLink = std::make_unique<TMasterLink>(*this);
    FMasterLink->SetDataSource(Value);
    // If the source is destroyed, Notification unlinks it.
    if (Value)
        Value->FreeNotification(this);
    MasterChanged();
}

void TQuery::Notification(TComponent* AComponent, TOperation Operation)
{
    TDBDataSet::Notification(AComponent, Operation);
    if (Operation == opRemove && FMasterLink && AComponent == FMasterLink->DataSource())
        FMasterLink->SetDataSource(nullptr);
}

void TQuery::TakeMasterValues()
{
    if (!FMasterLink || !FMasterLink->Active())
        return;
    TDataSet* master = FMasterLink->DataSet();
    for (int i = 0; i < FParams.Count(); ++i) {
        TParam& param = FParams[i];
        // Only parameters named like a master field take that field's type and value; the others
        // keep theirs.
        if (const TField* field = master->FindField(param.Name())) {
            param.SetDataType(field->DataType());
            param.SetValue(field->Value());
        }
    }
}

void TQuery::MasterChanged()
{
    // Reopening announces itself to this query's own clients, which may
    // move the master in turn: one refresh at a time.
    if (FRefreshing || !Active() || ComponentState().Contains(csLoading))
        return;
    FRefreshing = true;
    try {
        Close();
        Open();
    } catch (...) {
        // The flag is reset on failure, so later master changes still refresh the query.
        FRefreshing = false;
        throw;
    }
    FRefreshing = false;
}

void TQuery::InternalOpen()
{
    // Master values are copied into the parameters before they are bound.
    TakeMasterValues();
    // Describe adds field definitions, so stale ones are cleared first.
    FieldDefList().Clear();
    if (SQLText().trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("%1: SQL is empty").arg(DisplayName()));
    TDatabase& db = OpenDatabase();
    FCursor = std::make_unique<TSqlCursor>();
    // Reading ahead is allowed only when the data set is not UniDirectional.
    FCursor->Open(db, SQLText(), BindingsOf(FParams), FieldDefList(), DisplayName(), !UniDirectional());
}

void TQuery::InternalClose()
{
    // The cursor goes first, so its EndRead runs while the database is still registered and
    // connected.
    FCursor.reset();
    ReleaseDatabase();
}

bool TQuery::FetchRecord(TRecord& Record)
{
    return FCursor->Fetch(Record);
}

void TQuery::RestartSource()
{
    FCursor->Restart();
}

int TQuery::CountSourceRecords()
{
    return FCursor->Count();
}

int TQuery::ExecSQL()
{
    Close();
    TDatabase& db = OpenDatabase();
    try {
        // A read-only database refuses the statement, and the database is released before the
        // error propagates.
        db.CheckWritable(DisplayName(), SQLText());
    } catch (...) {
        ReleaseDatabase();
        throw;
    }
    try {
        TSqlCursor cursor;
        const int rows = cursor.Execute(db, SQLText(), BindingsOf(FParams));
        // The database is released on both the success path and the failure path.
        ReleaseDatabase();
        return rows;
    } catch (...) {
        ReleaseDatabase();
        throw;
    }
}

// --- TTable ---

TTable::TTable(TComponent* AOwner) : TDBDataSet(AOwner) {}

TTable::~TTable()
{
    CloseForDestruction();
}

void TTable::SetTableName(const QString& Value)
{
    if (Value == FTableName)
        return;
    Close();
    FTableName = Value;
    InvalidateFieldDefs();
}

void TTable::SetTableType(TTableType Value)
{
    if (Value == FTableType)
        return;
    Close();
    FTableType = Value;
    InvalidateFieldDefs();
}

void TTable::SetDelimiter(QChar Value)
{
    if (Value == FDelimiter)
        return;
    Close();
    FDelimiter = Value;
    InvalidateFieldDefs();
}

void TTable::SetQuoteChar(QChar Value)
{
    if (Value == FQuoteChar)
        return;
    Close();
    FQuoteChar = Value;
    InvalidateFieldDefs();
}

void TTable::SetHasHeader(bool Value)
{
    if (Value == FHasHeader)
        return;
    Close();
    FHasHeader = Value;
    InvalidateFieldDefs();
}

void TTable::CheckTableTypeSupported() const
{
    // Only ttDefault and ttASCII are accepted; any other type raises.
    if (FTableType == ttDefault || FTableType == ttASCII)
        return;
    throw EDatabaseError(QStringLiteral("%1: table type %2 is not supported; use ttDefault for a database table "
                                        "or ttASCII for a text file")
                             .arg(DisplayName())
                             .arg(int(FTableType)));
}

void TTable::InternalOpen()
{
    FieldDefList().Clear();
    CheckTableTypeSupported();
    if (FTableName.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: TableName is empty").arg(DisplayName()));
    if (FTableType == ttASCII)
        OpenTextTable();
    else
        OpenDatabaseTable();
}

void TTable::OpenDatabaseTable()
{
    TDatabase& db = OpenDatabase();
    const QSqlDatabase connection = QSqlDatabase::database(db.ConnectionName(), false);
    QString actual;
    // The table name is matched without regard to case (the last match wins), and the actual name
    // is escaped as an identifier.
    for (const QString& table : connection.tables(QSql::AllTables))
        if (table.compare(FTableName, Qt::CaseInsensitive) == 0)
            actual = table;
    if (actual.isEmpty())
        throw EDatabaseError(QStringLiteral("Table '%1' not found in database %2").arg(FTableName, db.DatabaseName()));
    const QString identifier = connection.driver()->escapeIdentifier(actual, QSqlDriver::TableName);
    FCursor = std::make_unique<TSqlCursor>();
    FCursor->Open(db, QStringLiteral("SELECT * FROM %1").arg(identifier), {}, FieldDefList(), DisplayName(),
                  !UniDirectional());
}

void TTable::InternalClose()
{
    FCursor.reset();
    FTextRows.clear();
    FTextPos = 0;
    ReleaseDatabase();
}

bool TTable::FetchRecord(TRecord& Record)
{
    // A database table reads through its cursor; a text table reads from FTextRows.
    if (FCursor)
        return FCursor->Fetch(Record);
    if (FTextPos >= FTextRows.size())
        return false;
    Record = FTextRows[FTextPos++];
    return true;
}

void TTable::RestartSource()
{
    if (FCursor)
        FCursor->Restart();
    FTextPos = 0;
}

int TTable::CountSourceRecords()
{
    return FCursor ? FCursor->Count() : int(FTextRows.size());
}

// --- TMemoryTable ---

TMemoryTable::TMemoryTable(TComponent* AOwner) : TDataSet(AOwner) {}

TMemoryTable::~TMemoryTable()
{
    CloseForDestruction();
}

void TMemoryTable::AppendRecord(const QVariantList& Values)
{
    const TFieldDefs& defs = FieldDefList();
    // Exactly one value is required for each field definition.
    if (Values.size() != defs.Count())
        throw EDatabaseError(QStringLiteral("%1: %2 values given for %3 fields")
                                 .arg(DisplayName())
                                 .arg(Values.size())
                                 .arg(defs.Count()));
    TRecord record(size_t(defs.Count()));
    for (int i = 0; i < defs.Count(); ++i) {
        const QString context =
            QStringLiteral("%1, row %2, field '%3'").arg(DisplayName()).arg(RowCount() + 1).arg(defs[i].Name());
        // Each value is converted to its field's type, and the context locates any error.
        record[size_t(i)] = NormalizeFieldValue(defs[i].DataType(), Values[i], context);
    }
    FRows.push_back(std::move(record));
    // An open table is resynced so it sees the new row.
    if (Active())
        Resync();
}

void TMemoryTable::EmptyTable()
{
    FRows.clear();
    if (Active())
        Resync();
}

void TMemoryTable::InternalOpen()
{
    // Opening requires field definitions; the rows may be empty.
    if (FieldDefList().Count() == 0)
        throw EDatabaseError(QStringLiteral("%1 has no field definitions").arg(DisplayName()));
    FPos = 0;
}

void TMemoryTable::InternalClose()
{
    // Only the position is reset; FRows survives closing and is emptied only by EmptyTable.
    FPos = 0;
}

bool TMemoryTable::FetchRecord(TRecord& Record)
{
    if (FPos >= FRows.size())
        return false;
    Record = FRows[FPos++];
    return true;
}

}  // namespace ivo
