#pragma once

#include "host/db.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

class TSqlCursor;

// A connection to a database through Qt Sql.
//
// DriverName is "SQLITE" (the default) or "PSQL", or any installed Qt Sql
// driver by its Qt name ("QODBC", ...). DatabaseName names the connection for
// data sets; for SQLite it is also the database file unless Params give
// DATABASE. Params are NAME=VALUE lines: DATABASE, HOST, PORT, USER NAME (or
// USER), OPTIONS (Qt connect options). Params are stored with the form and
// never give a password: a PASSWORD line is refused, and a PASSWORD ENV line
// is not read (a form must not choose what the process sends to a server it
// names). The password comes from SetPassword (kept in memory only), else
// from SetDefaultPassword, else from where the driver's client keeps it (a
// PostgreSQL password file or service file).
//
// A database reads only unless the application allows writing with
// SetReadOnly(false), which forms cannot set. While ReadOnly, a SQLite file
// is opened read-only with an authorizer that refuses ATTACH, DETACH,
// VACUUM, transactions, pragmas that change settings, and every write; a
// PostgreSQL session reads in read-only transactions; ExecSQL is refused,
// and a data set's statement that is not a query, or that would write, is
// refused before it runs, naming the data set.
//
// Only one open database may carry a given DatabaseName (compared without
// regard to case). Closing the database closes the data sets open on it.
//
// With QtConnectionName set, the database uses the connection the
// application made itself with QSqlDatabase::addDatabase under that name
// (QSqlDatabase::defaultConnection for the default one) instead of making
// one: DriverName and Params then do not matter, DatabaseName may stay
// empty (data sets reach the database through SetDatabase), and
// disconnecting leaves the application's connection as it is. That
// connection keeps its own settings (how it was opened, its session); while
// ReadOnly, the statements of data sets are still checked as above.
class TDatabase : public TComponent {
    IVO_CLASS(TDatabase, TComponent)

public:
    explicit TDatabase(TComponent* AOwner);
    ~TDatabase() override;

    const QString& DriverName() const { return FDriverName; }
    void SetDriverName(const QString& Value);
    const QString& DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const QString& Value);
    const QStringList& Params() const { return FParams; }
    void SetParams(const QStringList& Value);
    // The value of the NAME=VALUE line of Params (case-insensitive name).
    QString ParamValue(const QString& Name) const;

    // Never written to a form.
    void SetPassword(const QString& Value) { FPassword = Value; }
    // The password of every database whose application set none (the ivo
    // tool's --password-env); never written to a form.
    static void SetDefaultPassword(const QString& Value);

    // True (the default) while the database only reads; set in code only,
    // never read from a form. Changing it closes the database.
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);

    // The application's Qt connection to use; empty to connect on our own.
    const QString& QtConnectionName() const { return FQtConnectionName; }
    void SetQtConnectionName(const QString& Value);

    bool Connected() const { return FConnected; }
    // Raises EDatabaseError: for SQLite naming the path when the file does
    // not exist (a missing file is never created); otherwise with the
    // driver's message. With QtConnectionName, when the application has no
    // connection of that name; one it made but did not open is opened.
    // While a form is being read the value is kept and applied by Loaded.
    void SetConnected(bool Value);
    void Loaded() override;
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    // Runs a statement that returns no records, with Params bound by name
    // (":name" in the text) or position ("?"). Returns the rows affected.
    // Raises EDatabaseError while ReadOnly.
    int ExecSQL(const QString& SQL, const QVariantList& Params = {});

    // The Qt connection's name while connected (empty otherwise).
    const QString& ConnectionName() const { return FConnectionName; }
    // The Qt driver name DriverName stands for ("QSQLITE" for "SQLITE"), or
    // the driver of the application's connection.
    QString QtDriverName() const;
    bool IsSQLite() const { return QtDriverName() == QLatin1String("QSQLITE"); }
    // True when this database was made by a data set for a file path.
    bool Temporary() const { return FTemporary; }

    int DataSetCount() const { return int(FDataSets.size()); }
    TDataSet* DataSets(int Index) const { return FDataSets.at(size_t(Index)); }

    // The database of a non-temporary component with that DatabaseName.
    static TDatabase* FindDatabase(const QString& Name);

    TNotifyEvent AfterConnect;
    TNotifyEvent AfterDisconnect;

protected:
    void BeforeDestruction() override;

private:
    friend class TDBDataSet;
    friend class TSqlCursor;
    friend class TQuery;
    struct TReadGuard;
    // Connects or disconnects now, also while a form is being read.
    void ApplyConnected(bool Value);
    void Connect();
    void ConnectToApplication();
    void CheckNameFree() const;
    void Disconnect();
    QString PasswordForConnection() const;
    void RegisterDataSet(TDataSet* DataSet);
    void UnregisterDataSet(TDataSet* DataSet);
    void SetTemporary(bool Value) { FTemporary = Value; }
    // Refuses writing on a read-only database, naming Owner and the statement.
    void CheckWritable(const QString& Owner, const QString& SQL) const;
    // True when this database made its connection and keeps it read-only.
    bool GuardsConnection() const { return FGuard != nullptr; }
    void GuardConnection();
    void ReleaseGuard();
    // Statements of data sets run between BeginRead and EndRead: on a
    // guarded PostgreSQL connection, inside one read-only transaction.
    void BeginRead();
    void EndRead();
    // What the guard refused last (cleared by taking it), for messages.
    QString TakeRefusal();

    QString FDriverName = QStringLiteral("SQLITE");
    QString FDatabaseName;
    QStringList FParams;
    QString FPassword;
    bool FConnected = false;
    bool FStreamedConnected = false;
    bool FTemporary = false;
    bool FReadOnly = true;
    int FReaders = 0;
    std::unique_ptr<TReadGuard> FGuard;
    QString FConnectionName;
    QString FQtConnectionName;
    std::vector<TDataSet*> FDataSets;
};

// A data set that reads through a TDatabase. The database is the one set
// with SetDatabase, else the one whose DatabaseName matches, else one the
// data set makes for itself: over the application's Qt connection of that
// name when there is one, otherwise for a path to a SQLite file.
class TDBDataSet : public TDataSet {
    IVO_CLASS(TDBDataSet, TDataSet)

public:
    explicit TDBDataSet(TComponent* AOwner);
    ~TDBDataSet() override;

    const QString& DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const QString& Value);
    // Not owned; cleared when that database is destroyed.
    TDatabase* Database() const { return FDatabase; }
    void SetDatabase(TDatabase* Value);

protected:
    // The connected database for this data set; raises when there is none.
    TDatabase& OpenDatabase();
    void ReleaseDatabase();
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    QString FDatabaseName;
    TDatabase* FDatabase = nullptr;
    TDatabase* FConnectedTo = nullptr;
    std::unique_ptr<TDatabase> FOwnDatabase;
};

// A query parameter: its name and a typed value, always bound, never
// written into the statement's text.
class TParam {
public:
    explicit TParam(QString AName) : FName(std::move(AName)) {}

    const QString& Name() const { return FName; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType Value) { FDataType = Value; }
    const QVariant& Value() const { return FValue; }
    void SetValue(const QVariant& Value) { FValue = Value; }
    bool IsNull() const { return FValue.isNull(); }

    void SetAsString(const QString& Value) { Set(ftString, Value); }
    void SetAsInteger(int64_t Value) { Set(ftInteger, qlonglong(Value)); }
    void SetAsFloat(double Value) { Set(ftFloat, Value); }
    void SetAsCurrency(Currency Value) { Set(ftCurrency, Value.ToDouble()); }
    void SetAsBoolean(bool Value) { Set(ftBoolean, Value); }
    void SetAsDate(TDateTime Value) { Set(ftDate, Value); }
    void SetAsDateTime(TDateTime Value) { Set(ftDateTime, Value); }
    void SetAsBlob(const QByteArray& Value) { Set(ftBlob, Value); }
    // Null, keeping the data type.
    void Clear() { FValue = QVariant(); }

private:
    void Set(TFieldType Type, const QVariant& Value)
    {
        FDataType = Type;
        FValue = Value;
    }

    QString FName;
    TFieldType FDataType = ftUnknown;
    QVariant FValue;
};

class TParams {
public:
    int Count() const { return int(FItems.size()); }
    TParam& Items(int Index);
    TParam& operator[](int Index) { return Items(Index); }
    TParam* FindParam(const QString& Name);
    // Raises EDatabaseError naming the parameter and Owner when absent.
    TParam& ParamByName(const QString& Name, const QString& Owner);
    // Keeps the values of parameters whose names stay.
    void Rebuild(const QStringList& Names);

private:
    std::vector<TParam> FItems;
};

// The ":name" parameters of SQL text in order of first appearance; quoted
// text, quoted identifiers, comments and "::" casts are skipped.
QStringList ParseSQLParamNames(const QString& SQL);

// Records of an SQL statement. UniDirectional reads straight from the
// driver without keeping records; RecordCount then asks the database for
// the count (only when called). A SQLite column without a declared type (an
// expression, CAST, an aggregate) gets the type that holds every record's
// value: integer, float when reals are among them, string when text is,
// blob when bytes are (read from the records at opening, or asked of the
// database for a unidirectional query).
class TQuery : public TDBDataSet {
    IVO_CLASS(TQuery, TDBDataSet)

public:
    explicit TQuery(TComponent* AOwner);
    ~TQuery() override;

    const QStringList& SQL() const { return FSQL; }
    // Closes the query; rebuilds Params from the text's ":name" markers.
    void SetSQL(const QStringList& Value);
    void SetSQLText(const QString& Text) { SetSQL(Text.split(QLatin1Char('\n'))); }

    TParams& Params() { return FParams; }
    TParam& ParamByName(const QString& Name) { return FParams.ParamByName(Name, DisplayName()); }

    // The master data: while it is open, every parameter named like one of
    // its fields takes that field's value, and the open query runs again
    // whenever the master moves to another record (order lines of the
    // current order, say).
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* Value);
    void Notification(TComponent* AComponent, TOperation Operation) override;

    // Runs a statement that returns no records; returns the rows affected.
    // Raises EDatabaseError, naming the query, when its database is ReadOnly
    // (as a database a query makes for a file path always is).
    int ExecSQL();

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool FetchRecord(TRecord& Record) override;
    void RestartSource() override;
    int CountSourceRecords() override;
    bool CountsSource() const override { return true; }

private:
    QString SQLText() const { return FSQL.join(QLatin1Char('\n')); }

    class TMasterLink;
    void TakeMasterValues();
    void MasterChanged();

    QStringList FSQL;
    TParams FParams;
    std::unique_ptr<TSqlCursor> FCursor;
    std::unique_ptr<TMasterLink> FMasterLink;
    bool FRefreshing = false;
};

enum TTableType : uint8_t { ttDefault, ttParadox, ttDBase, ttFoxPro, ttASCII };

// A whole table. With TableType ttDefault, TableName names a table of the
// database. With ttASCII, TableName is the path of a delimited text file
// (UTF-8): an optional type line "#types:" followed by the column types in
// the SQL words FieldTypeFromDeclaredType knows, separated by Delimiter; a
// header line with the column names (unless HasHeader is false: "Field1",
// ...); then one record per line. Quoted values may hold the delimiter,
// line breaks and doubled quotes. An empty unquoted value is null. Columns
// without a declared type take the narrowest of integer, float, boolean,
// date, time, date-time and string that fits every value.
class TTable : public TDBDataSet {
    IVO_CLASS(TTable, TDBDataSet)

public:
    explicit TTable(TComponent* AOwner);
    ~TTable() override;

    const QString& TableName() const { return FTableName; }
    void SetTableName(const QString& Value);
    TTableType TableType() const { return FTableType; }
    void SetTableType(TTableType Value);
    QChar Delimiter() const { return FDelimiter; }
    void SetDelimiter(QChar Value);
    QChar QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(QChar Value);
    bool HasHeader() const { return FHasHeader; }
    void SetHasHeader(bool Value);

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool FetchRecord(TRecord& Record) override;
    void RestartSource() override;
    int CountSourceRecords() override;
    bool CountsSource() const override { return true; }

private:
    void OpenTextTable();
    void OpenDatabaseTable();
    void CheckTableTypeSupported() const;

    QString FTableName;
    TTableType FTableType = ttDefault;
    QChar FDelimiter = QLatin1Char(',');
    QChar FQuoteChar = QLatin1Char('"');
    bool FHasHeader = true;
    std::unique_ptr<TSqlCursor> FCursor;
    std::vector<TRecord> FTextRows;
    size_t FTextPos = 0;
};

// Records held in memory, set up in code: define the columns with
// FieldDefs().Add, then add rows with AppendRecord (open or closed).
class TMemoryTable : public TDataSet {
    IVO_CLASS(TMemoryTable, TDataSet)

public:
    explicit TMemoryTable(TComponent* AOwner);
    ~TMemoryTable() override;

    // One value per field definition, converted to the field's type; raises
    // EConvertError naming the field and the row when one does not fit.
    void AppendRecord(const QVariantList& Values);
    // Removes every row.
    void EmptyTable();
    int RowCount() const { return int(FRows.size()); }

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override {}
    bool FetchRecord(TRecord& Record) override;
    void RestartSource() override { FPos = 0; }
    int CountSourceRecords() override { return RowCount(); }
    bool CountsSource() const override { return true; }

private:
    std::vector<TRecord> FRows;
    size_t FPos = 0;
};

}  // namespace ivo
#pragma GCC visibility pop
