/*
 * Describes the published properties of the data-access classes to the type-information registry.
 * Each RegisterClass call chains one builder call per property, giving its name, its getter and
 * setter, and its default where one is set. Enumerations take their names from a string list. The
 * one-character settings of TTable go through lambdas that turn the character into a one-character
 * string and back, and check the length on the way in.
 */
#include "host/dbtables.h"
#include "host/typinfo.h"

// Published properties of the data-access components. Query parameters,
// passwords and TDatabase's ReadOnly are not among them: parameters get
// their values in code, a password never goes into a form (TDatabase takes
// it from the application or the driver's client), and only the application
// lets a database write.

namespace ivo {

namespace {

// A position in this list is a TableType ordinal, so the names must stay in the order of the
// enumeration's values.
const QStringList TableTypeNames{"ttDefault", "ttParadox", "ttDBase", "ttFoxPro", "ttASCII"};

// A one-character setting stored as a one-character string.
QChar SingleCharacter(const QString& Value, const char* Property)
{
    // An empty or longer string is refused rather than cut: "ab" for Delimiter throws
    // EConvertError with "Delimiter must be one character, not 'ab'", and the property keeps its
    // old value because the setter's argument throws before the setter runs.
    if (Value.size() != 1)
        throw EConvertError(QStringLiteral("%1 must be one character, not '%2'").arg(QLatin1String(Property), Value));
    return Value[0];
}

}  // namespace

IVO_REGISTER_CLASSES(DataAccess)
{
    RegisterClass<TDatabase>()
        .String("DatabaseName", &TDatabase::DatabaseName, &TDatabase::SetDatabaseName).Default(QString())
        .String("DriverName", &TDatabase::DriverName, &TDatabase::SetDriverName).Default(QStringLiteral("SQLITE"))
        .Strings("Params", &TDatabase::Params, &TDatabase::SetParams)
        .String("QtConnectionName", &TDatabase::QtConnectionName, &TDatabase::SetQtConnectionName).Default(QString())
        .Boolean("Connected", &TDatabase::Connected, &TDatabase::SetConnected).Default(false)
        .Event("AfterConnect", &TDatabase::AfterConnect)
        .Event("AfterDisconnect", &TDatabase::AfterDisconnect);

    RegisterClass<TDataSet>()
        .Boolean("Active", &TDataSet::Active, &TDataSet::SetActive).Default(false)
        .Event("BeforeOpen", &TDataSet::BeforeOpen)
        .Event("AfterOpen", &TDataSet::AfterOpen)
        .Event("BeforeClose", &TDataSet::BeforeClose)
        .Event("AfterClose", &TDataSet::AfterClose)
        .Event("BeforeScroll", &TDataSet::BeforeScroll)
        .Event("AfterScroll", &TDataSet::AfterScroll);

    RegisterClass<TDBDataSet>()
        .String("DatabaseName", &TDBDataSet::DatabaseName, &TDBDataSet::SetDatabaseName).Default(QString())
        .Component("Database", &TDBDataSet::Database, &TDBDataSet::SetDatabase);

    RegisterClass<TQuery>()
        .Strings("SQL", &TQuery::SQL, &TQuery::SetSQL)
        .Component("DataSource", &TQuery::DataSource, &TQuery::SetDataSource)
        .Boolean("UniDirectional", &TQuery::UniDirectional, &TQuery::SetUniDirectional).Default(false);

    RegisterClass<TTable>()
        .String("TableName", &TTable::TableName, &TTable::SetTableName).Default(QString())
        .Enumeration("TableType", TableTypeNames, &TTable::TableType, &TTable::SetTableType).Default(ttDefault)
        .String("Delimiter", [](TTable& t) { return QString(t.Delimiter()); },
                [](TTable& t, const QString& v) { t.SetDelimiter(SingleCharacter(v, "Delimiter")); })
        .Default(QStringLiteral(","))
        .String("QuoteChar", [](TTable& t) { return QString(t.QuoteChar()); },
                [](TTable& t, const QString& v) { t.SetQuoteChar(SingleCharacter(v, "QuoteChar")); })
        .Default(QStringLiteral("\""))
        .Boolean("HasHeader", &TTable::HasHeader, &TTable::SetHasHeader).Default(true)
        .Boolean("UniDirectional", &TTable::UniDirectional, &TTable::SetUniDirectional).Default(false);

    // Registered without listing any properties of its own.
    RegisterClass<TMemoryTable>();

    RegisterClass<TDataSource>()
        .Component("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet)
        .Boolean("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled).Default(true)
        .Event("OnDataChange", &TDataSource::OnDataChange)
        .Event("OnStateChange", &TDataSource::OnStateChange);
}

}  // namespace ivo
