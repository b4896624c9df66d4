// Iterating a SQLite table of six columns through TQuery and its fields
// (AsString on every field) against the same query read with QSqlQuery.
// Bound: the data-set walk costs at most twice the plain one.
//
//   ivo_bench_dataset_iterate [ROWS]   (default 1 000 000)

#include "host/application.h"
#include "host/dbtables.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <functional>

namespace {

// Both walks run this one statement, so they read the same rows and columns.
const char* const Select = "SELECT id, name, price, weight, placed, notes FROM items";

void BuildTable(const QString& File, int Rows)
{
    {
        // The connection has its own name so that it can be removed at the end; the inner block
        // destroys db and q first, because Qt warns when a connection still in use is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-build"));
        db.setDatabaseName(File);
        db.open();
        QSqlQuery q(db);
        // The table is scratch data: no journal, no waiting for the disk.
        q.exec(QStringLiteral("PRAGMA journal_mode = OFF"));
        q.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        q.exec(QStringLiteral("CREATE TABLE items (id INTEGER PRIMARY KEY, name VARCHAR(40), price MONEY, "
                              "weight REAL, placed DATE, notes VARCHAR(80))"));
        // All the inserts go into one transaction, committed after the loop.
        q.exec(QStringLiteral("BEGIN"));
        q.prepare(QStringLiteral("INSERT INTO items VALUES (?, ?, ?, ?, ?, ?)"));
        for (int i = 1; i <= Rows; ++i) {
            q.bindValue(0, i);
            q.bindValue(1, QStringLiteral("Item number %1").arg(i));
            // Prices repeat every 100 000 rows: row 123456 gets 23456 / 100 = 234.56.
            q.bindValue(2, (i % 100000) / 100.0);
            q.bindValue(3, i * 0.125);
            // Years run 2010 to 2024, months 01 to 12, days 01 to 28, so every date is valid: row
            // 13 gives 2023-02-14.
            q.bindValue(4, QStringLiteral("20%1-%2-%3")
                               .arg(10 + i % 15)
                               .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                               .arg(1 + i % 28, 2, 10, QLatin1Char('0')));
            q.bindValue(5, QStringLiteral("Kept in hall %1, shelf %2").arg(i % 7).arg(i % 40));
            q.exec();
        }
        QSqlQuery(db).exec(QStringLiteral("COMMIT"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-build"));
}

// The best of three runs in milliseconds of processor time (other programs
// on the machine do not count against it); Work returns a checksum so that
// nothing is optimised away.
double Time(const char* Label, const std::function<qsizetype()>& Work)
{
    // Starting this high lets the first run's figure always take its place.
    double bestCpu = 1e300;
    double bestWall = 1e300;
    qsizetype check = 0;
    for (int run = 0; run < 3; ++run) {
        const std::clock_t cpuStart = std::clock();
        const auto wallStart = std::chrono::steady_clock::now();
        check = Work();
        const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - wallStart;
        // The best processor time and the best elapsed time are each taken on their own, so they
        // may come from different runs.
        bestCpu = std::min(bestCpu, 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC);
        bestWall = std::min(bestWall, wall.count());
    }
    std::printf("  %-36s %9.1f ms processor, %9.1f ms elapsed  (%lld characters read)\n", Label, bestCpu, bestWall,
                static_cast<long long>(check));
    // Only processor time is returned, so the ratios compare processor time.
    return bestCpu;
}

qsizetype PlainWalk(const QString& File)
{
    qsizetype chars = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-plain"));
        db.setDatabaseName(File);
        db.open();
        QSqlQuery q(db);
        // A forward-only query lets the driver drop rows it has passed, as the data-set walk does
        // when unidirectional.
        q.setForwardOnly(true);
        q.exec(QLatin1String(Select));
        // The column count is read once from the result's record rather than per row.
        const int columns = q.record().count();
        while (q.next())
            for (int i = 0; i < columns; ++i)
                chars += q.value(i).toString().size();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-plain"));
    return chars;
}

// The same walk is timed twice, once with UniDirectional set and once without.
qsizetype DataSetWalk(const QString& File, bool UniDirectional)
{
    ivo::TQuery query(nullptr);
    query.SetDatabaseName(File);
    query.SetSQLText(QLatin1String(Select));
    query.SetUniDirectional(UniDirectional);
    query.Open();
    qsizetype chars = 0;
    // The field count is known only once the query is open.
    const int columns = query.FieldCount();
    for (query.First(); !query.Eof(); query.Next())
        for (int i = 0; i < columns; ++i)
            chars += query.Fields()[i]->AsString().size();
    return chars;
}

}  // namespace

int main(int argc, char** argv)
{
    ivo::TApplication::Initialize(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // A ROWS argument that is not a number, or is below 1, becomes 1 row: "abc" converts to 0 and
    // is raised to 1.
    const int rows = args.size() > 1 ? std::max(1, args[1].toInt()) : 1000000;
    // The temporary directory and the database in it are removed when dir goes out of scope at the
    // end of main.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.sqlite"));
    std::printf("dataset_iterate: %d rows of 6 columns\n", rows);
    BuildTable(file, rows);

    // The plain walk's processor time is the divisor of both ratios.
    const double plain = Time("QSqlQuery, value().toString()", [&] { return PlainWalk(file); });
    const double uni = Time("TQuery unidirectional, AsString", [&] { return DataSetWalk(file, true); });
    const double buffered = Time("TQuery buffered, AsString", [&] { return DataSetWalk(file, false); });

    // Only the unidirectional ratio decides "met"; the program exits with 0 either way.
    std::printf("  ratio unidirectional %.2f, buffered %.2f (bound 2.00): %s\n", uni / plain, buffered / plain,
                uni / plain <= 2.0 ? "met" : "NOT met");
    return 0;
}
