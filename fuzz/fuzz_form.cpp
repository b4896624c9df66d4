// Fuzz target for report forms: the input is read as a form with the real
// report components (report, page, bands, labels, variables, totals, data
// sets), written back and read again, and every report it holds is run to
// a page file against a small in-memory SQLite database. A form either
// fails to load with a form error or loads and runs; a run may fail with
// an error of its own, but never crash, hang or trip a sanitizer. The run
// is bounded: a few pages, a few hundred records and a time limit, after
// which the report is aborted as the viewer's Stop button aborts it.

#include "fuzz_support.h"

#include "engine/kelmethods.h"
#include "engine/kelrep.h"
#include "host/application.h"
#include "host/db.h"
#include "host/formfile.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The connection the forms' data sets name with DatabaseName = 'fuzz'.
const QString ConnectionName = QStringLiteral("fuzz");

constexpr int kMaxPages = 8;
constexpr int kMaxRecords = 400;
constexpr qint64 kMaxMilliseconds = 2000;

// A fresh copy of the database for every input, so that a statement one
// input ran cannot change what the next one reads.
void FillDatabase()
{
    QSqlDatabase db = QSqlDatabase::database(ConnectionName);
    QSqlQuery query(db);
    for (const char* statement : {
             "DROP TABLE IF EXISTS orders",
             "DROP TABLE IF EXISTS customers",
             "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT, city TEXT, notes TEXT, logo BLOB)",
             "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer INTEGER, order_date DATE, "
             "amount NUMERIC(10,2), quantity INTEGER, price REAL, paid BOOLEAN, note TEXT)",
         })
        query.exec(QString::fromLatin1(statement));
    for (int i = 1; i <= 12; ++i) {
        query.prepare(QStringLiteral("INSERT INTO customers VALUES (?, ?, ?, ?, NULL)"));
        query.addBindValue(i);
        query.addBindValue(QStringLiteral("Customer %1").arg(i));
        query.addBindValue(i % 3 == 0 ? QVariant() : QVariant(QStringLiteral("City %1").arg(i % 4)));
        query.addBindValue(QStringLiteral("{\\rtf1\\ansi Note \\b %1\\b0\\par}").arg(i));
        query.exec();
    }
    for (int i = 1; i <= 60; ++i) {
        query.prepare(QStringLiteral("INSERT INTO orders VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        query.addBindValue(i);
        query.addBindValue(1 + i % 12);
        query.addBindValue(QStringLiteral("2024-%1-%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0')));
        query.addBindValue(i % 7 == 0 ? QVariant() : QVariant(i * 12.25));
        query.addBindValue(i % 5);
        query.addBindValue(i % 2 == 0 ? QVariant(i * 1.5) : QVariant(i));
        query.addBindValue(i % 2 == 0);
        query.addBindValue(i % 9 == 0 ? QVariant() : QVariant(QStringLiteral("note %1").arg(i)));
        query.exec();
    }
}

// Runs the report to a page file within the bounds above. Records are
// counted as the form's data sets move (their events are the target's to
// set: the form can bind only the standard handlers, which none of them
// take) and pages as the status is updated.
void RunBounded(ivo::TComponent& Root, ivo::TKelReport& Report)
{
    ivo::TKelPage* page = Report.Page();
    if (!page)
        return;
    // Pages only: a form's own output files are not written.
    page->SetOutputType(ivo::otNormal);
    page->SetRtfFile(QString());
    page->SetIvoFileName(QString());
    Report.SetPrompt(false);
    Report.SetSuppressStatus(true);
    ivo::TKelPageSetup* setup = page->PageSetup();
    setup->SetDestination(ivo::destScreen);
    setup->SetRangeStart(1);
    setup->SetRangeEnd(kMaxPages);
    page->OnPreview = [](ivo::TPersistent*) {};
    page->OnPageRecorded = nullptr;
    QElapsedTimer timer;
    timer.start();
    int records = 0;
    const auto bound = [&] {
        if (records > kMaxRecords || timer.hasExpired(kMaxMilliseconds)) {
            Report.SetCancelPrintJob(true);
            Report.AbortReport();
        }
    };
    page->OnUpdate = [&](ivo::TPersistent*) { bound(); };
    std::vector<ivo::TDataSet*> dataSets;
    for (int i = 0; i < Root.ComponentCount(); ++i)
        if (auto* dataSet = dynamic_cast<ivo::TDataSet*>(Root.Components(i))) {
            dataSet->AfterScroll = [&](ivo::TDataSet*) {
                ++records;
                bound();
            };
            dataSets.push_back(dataSet);
        }
    try {
        Report.Run();
    } catch (const ivo::Exception&) {
        // A run may fail with a message; only a crash is a bug here.
    }
    page->OnUpdate = nullptr;
    for (ivo::TDataSet* dataSet : dataSets)
        dataSet->AfterScroll = nullptr;
    page->TakeIvoFile();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ivo::TApplication::Initialize(*argc, *argv);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), ConnectionName);
    db.setDatabaseName(QStringLiteral(":memory:"));
    if (!db.open())
        std::abort();
    // Errors of event handlers and data sets during a run are reported to
    // the application; here they are expected and dropped.
    ivo::TApplication::OnException = [](const QString&) {};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray text(reinterpret_cast<const char*>(Data), qsizetype(Size));
    ivo::TMethodTable methods;
    ivo::KelAddStandardMethods(methods);
    ivo::TFormRoot root;
    try {
        ivo::ReadForm(text, QStringLiteral("fuzz.kfm"), root, methods.Resolver());
    } catch (const ivo::EFormError&) {
        if (root.ComponentCount() != 0)
            std::abort();  // a failed read frees what it made
        return 0;
    }
    // What loads writes back to text that reads again.
    const QByteArray written = ivo::WriteForm(root);
    {
        ivo::TFormRoot again;
        ivo::ReadForm(written, QStringLiteral("rewritten.kfm"), again, methods.Resolver());
    }
    FillDatabase();
    for (int i = 0; i < root.ComponentCount(); ++i)
        if (auto* report = dynamic_cast<ivo::TKelReport*>(root.Components(i)))
            RunBounded(root, *report);
    return 0;
}
