#pragma once

// The orders workload's data: row i (0-based) of the SQLite table `orders`
// that every report measurement reads. The values are pure functions of i,
// so any two databases of the same size hold the same rows.

#include <QDate>
#include <QLatin1String>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace ivo::bench {

// Customers have this many consecutive orders each.
constexpr int64_t OrdersPerCustomer = 50;

struct TOrderRow {
    int64_t Id = 0;
    QString Customer;
    QString City;
    QString Product;
    int Qty = 0;
    double Price = 0;
    QString OrderDate;
};

inline QString OrderCity(int64_t CustomerNumber)
{
    static const char* const cities[16] = {"Berlin",  "Paris",  "London", "Madrid",   "Rome",     "Vienna",
                                           "Prague",  "Warsaw", "Lisbon", "Dublin",   "Oslo",     "Helsinki",
                                           "Athens",  "Brussels", "Amsterdam", "Zurich"};
    return QLatin1String(cities[(CustomerNumber * 7) % 16]);
}

inline QString OrderProduct(int64_t Index, int64_t CustomerNumber)
{
    static const char* const products[20] = {"Widget", "Gadget", "Sprocket", "Gizmo",  "Doohickey",
                                             "Thingamajig", "Bolt", "Nut", "Washer", "Bracket",
                                             "Hinge",  "Spring", "Gear",     "Pulley", "Lever",
                                             "Cam",    "Valve",  "Pump",     "Filter", "Sensor"};
    return QLatin1String(products[(Index * 13 + CustomerNumber) % 20]);
}

inline TOrderRow MakeOrderRow(int64_t Index)
{
    const int64_t customer = Index / OrdersPerCustomer + 1;
    TOrderRow row;
    row.Id = Index + 1;
    // At least four digits: past customer 9999 the number simply grows.
    row.Customer = QStringLiteral("Customer %1").arg(customer, 4, 10, QLatin1Char('0'));
    row.City = OrderCity(customer);
    row.Product = OrderProduct(Index, customer);
    row.Qty = int((Index * 37) % 20) + 1;
    // Whole cents, so the stored double is the nearest one to the cent value.
    const int64_t cents = (Index * 7919) % 10000 + 100;
    row.Price = double(cents) / 100.0;
    row.OrderDate = QDate(2020, 1, 1).addDays((Index * 11) % 1461).toString(Qt::ISODate);
    return row;
}

// Creates the table in the SQLite file Path (which must not hold one yet)
// and fills it with Rows rows in one transaction.
inline void WriteOrdersTable(const QString& Path, int64_t Rows)
{
    const QString connection = QStringLiteral("orders-writer");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(Path);
        if (!db.open())
            throw std::runtime_error("cannot open " + Path.toStdString() + ": " +
                                     db.lastError().text().toStdString());
        QSqlQuery q(db);
        const auto run = [&q](const QString& Sql) {
            if (!q.exec(Sql))
                throw std::runtime_error(Sql.toStdString() + ": " + q.lastError().text().toStdString());
        };
        // Scratch data: no journal, no waiting for the disk.
        run(QStringLiteral("PRAGMA journal_mode = OFF"));
        run(QStringLiteral("PRAGMA synchronous = OFF"));
        run(QStringLiteral("CREATE TABLE orders (id INTEGER, customer TEXT, city TEXT, product TEXT, "
                           "qty INTEGER, price REAL, order_date TEXT)"));
        db.transaction();
        if (!q.prepare(QStringLiteral("INSERT INTO orders VALUES (?, ?, ?, ?, ?, ?, ?)")))
            throw std::runtime_error("prepare: " + q.lastError().text().toStdString());
        for (int64_t i = 0; i < Rows; ++i) {
            const TOrderRow row = MakeOrderRow(i);
            q.bindValue(0, qlonglong(row.Id));
            q.bindValue(1, row.Customer);
            q.bindValue(2, row.City);
            q.bindValue(3, row.Product);
            q.bindValue(4, row.Qty);
            q.bindValue(5, row.Price);
            q.bindValue(6, row.OrderDate);
            if (!q.exec())
                throw std::runtime_error("insert: " + q.lastError().text().toStdString());
        }
        if (!db.commit())
            throw std::runtime_error("commit: " + db.lastError().text().toStdString());
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

}  // namespace ivo::bench
