#pragma once

// What the tests of the guide's snippets share. The snippets include the
// headers as an application does (<ivo/...>), and so does everything here;
// a test that reuses a snippet of another section includes it inside an
// unnamed namespace after this header, so that it does not clash with that
// section's own test.

#include <ivo/engine/kelmethods.h>
#include <ivo/engine/kelrep.h>
#include <ivo/host/dbmodel.h>
#include <ivo/host/dbtables.h>
#include <ivo/host/formfile.h>
#include <ivo/labels/kelctrl.h>
#include <ivo/output/ivofile.h>
#include <ivo/rtf/ivoxdev.h>
#include <ivo/values/kelvar.h>

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& Text, std::ostream* Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

namespace guide_test {

// The texts drawn on one page, in drawing order.
struct TextDump {
    QStringList Texts;

    template <class R>
    void operator()(const R& r)
    {
        if constexpr (requires { r.Text.Text; })
            Texts << r.Text.Text;
        else if constexpr (requires { Texts << r.Text; })
            Texts << r.Text;
    }
    void Unknown(int) {}
};

// Runs Report into pages in memory and returns every page's texts.
inline std::vector<QStringList> RunToPages(ivo::TKelReport& Report)
{
    ivo::TKelPage& page = *Report.Page();
    Report.SetPrompt(false);
    Report.SetSuppressStatus(true);
    page.PageSetup()->SetDestination(ivo::destScreen);
    page.OnPreview = [](ivo::TPersistent*) {};
    Report.Run();
    std::unique_ptr<ivo::TIvoIvoFile> file = page.TakeIvoFile();
    std::vector<QStringList> pages;
    for (int number = 1; file && number <= file->PageCount(); ++number) {
        TextDump dump;
        file->VisitPage(number, dump);
        pages.push_back(dump.Texts);
    }
    return pages;
}

inline QStringList AllTexts(const std::vector<QStringList>& Pages)
{
    QStringList all;
    for (const QStringList& page : Pages)
        all << page;
    return all;
}

// A table of names in a memory table, and a source over it, owned by Form.
inline ivo::TDataSource* Names(ivo::TComponent& Form, const QStringList& Values)
{
    auto* table = new ivo::TMemoryTable(&Form);
    table->FieldDefs().Add("Name", ivo::ftString, 30);
    for (const QString& value : Values)
        table->AppendRecord({value});
    auto* source = new ivo::TDataSource(&Form);
    source->SetDataSet(table);
    return source;
}

// An application's own SQLite connection with the demo database's
// customers table, as examples/customers.kfm reads it.
class CustomersConnection {
public:
    explicit CustomersConnection(const QString& Folder)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", Name);
        db.setDatabaseName(Folder + "/customers.sqlite");
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec("CREATE TABLE customers (name TEXT, company TEXT, city TEXT, country TEXT, phone TEXT)"));
        EXPECT_TRUE(q.exec("INSERT INTO customers VALUES ('Olga Olsen', 'Oak Works', 'Oslo', 'Norway', '1'), "
                           "('Anna Adler', 'River Stores', 'Berlin', 'Germany', '2'), "
                           "('Nils Novak', 'Summit Trading', 'Oslo', 'Norway', '3')"));
    }
    ~CustomersConnection() { QSqlDatabase::removeDatabase(Name); }

    const QString Name = "guide-app";
};

}  // namespace guide_test
