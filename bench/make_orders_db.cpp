// Writes the orders workload's SQLite database.
//
//   ivo_bench_make_orders_db PATH ROWS
//
// ROWS must be a positive multiple of 50 (whole customers). An existing file
// at PATH is replaced.

#include "orders_data.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool rowsOk = false;
    const qlonglong rows = args.size() == 3 ? args[2].toLongLong(&rowsOk) : 0;
    if (!rowsOk || rows <= 0 || rows % ivo::bench::OrdersPerCustomer != 0) {
        std::fprintf(stderr, "usage: ivo_bench_make_orders_db PATH ROWS   (ROWS a positive multiple of 50)\n");
        return 2;
    }
    const QString path = args[1];
    if (QFile::exists(path) && !QFile::remove(path)) {
        std::fprintf(stderr, "cannot replace %s\n", qPrintable(path));
        return 1;
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        ivo::bench::WriteOrdersTable(path, rows);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%s: %lld orders in %.2f s\n", qPrintable(path), rows, took.count());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
