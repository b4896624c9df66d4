// The complete text report, end to end: a report form over a SQLite
// database of about 500 orders, saved as a form file, loaded back and run
// into a page file whose pages are then read and checked.
#include "report_support.h"

#include "engine/kelmethods.h"
#include "host/dbtables.h"
#include "host/formfile.h"
#include "printing/kelutil.h"
#include "values/keldata.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace ivo;
using namespace ivo::test;

namespace {

// 500 orders at 20 per customer give 25 customers, Customer 01 to Customer 25.
constexpr int OrderCount = 500;
constexpr int OrdersPerCustomer = 20;
// The order whose notes are long enough to run over a page break.
constexpr int LongNoteOrder = 40;

// Ids 1 to 20 give "Customer 01" and 21 gives "Customer 02"; the two-digit padding keeps text
// order equal to number order, which both the query's ORDER BY customer and the std::map in the
// totals test rely on.
QString CustomerOf(int Id)
{
    return QStringLiteral("Customer %1").arg((Id - 1) / OrdersPerCustomer + 1, 2, 10, QLatin1Char('0'));
}

// Id 1 gives 7919 + 100 = 8019 cents, or 80.19; every amount lies between 100 and 10099 cents.
int CentsOf(int Id)
{
    return (Id * 7919) % 10000 + 100;
}

// Order 40 gets sixty lines, other multiples of ten a short note, and every other order none.
QString NotesOf(int Id)
{
    if (Id == LongNoteOrder) {
        QStringList lines;
        for (int i = 1; i <= 60; ++i)
            lines << QStringLiteral("note line %1").arg(i);
        return lines.join('\n');
    }
    return Id % 10 == 0 ? QStringLiteral("Deliver to the back door") : QString();
}

// Totals print with thousands separators and two decimals: "25,547.50".
QString Money(int Cents)
{
    QString whole = QString::number(Cents / 100);
    // Inserts a comma every three digits from the right: 25547 becomes "25,547", while three
    // digits or fewer get none.
    for (int at = int(whole.size()) - 3; at > 0; at -= 3)
        whole.insert(at, QLatin1Char(','));
    return QStringLiteral("%1.%2").arg(whole).arg(Cents % 100, 2, 10, QLatin1Char('0'));
}

void MakeDatabase(const QString& Path)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "orders-report-setup");
        db.setDatabaseName(Path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        q.exec("CREATE TABLE orders (id INTEGER, customer TEXT, amount REAL, notes TEXT)");
        // One transaction around the 500 inserts, committed once.
        db.transaction();
        q.prepare("INSERT INTO orders VALUES (?, ?, ?, ?)");
        for (int id = 1; id <= OrderCount; ++id) {
            q.addBindValue(id);
            q.addBindValue(CustomerOf(id));
            q.addBindValue(CentsOf(id) / 100.0);
            // An empty note is bound as a null value, so those rows hold NULL rather than empty
            // text.
            q.addBindValue(NotesOf(id).isEmpty() ? QVariant() : QVariant(NotesOf(id)));
            q.exec();
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase("orders-report-setup");
}

// Builds the report in code the way the designer would, and returns it as
// form text.
QByteArray OrdersForm(const QString& DatabasePath)
{
    TFormRoot root;
    root.SetName("OrdersForm");
    auto* query = new TQuery(&root);
    query->SetName("qryOrders");
    query->SetDatabaseName(DatabasePath);
    // Each customer's orders are ids 20k + 1 to 20k + 20, so this order is also ids 1 to 500 in
    // sequence, which the first test checks.
    query->SetSQLText("SELECT * FROM orders ORDER BY customer, id");
    auto* source = new TDataSource(&root);
    source->SetName("dsOrders");
    source->SetDataSet(query);

    auto* report = new TKelReport(&root);
    report->SetName("Report");
    report->SetPixelsPerInch(96);
    report->SetPrompt(false);
    report->SetSuppressStatus(true);
    TKelGrouppage* page = report->ToolAddPage();
    page->AddMainBands();
    page->SetDataSource(source);
    TKelPageSetup* setup = page->PageSetup();
    setup->SetSize(psCustom);
    setup->SetHeight(11);
    setup->SetWidth(8.5);

    // Helpers that create each label or variable with root as owner and name it with
    // KelAutoSetComponentName from the given prefix.
    const auto text = [&](TKelBand* Band, const QString& Caption, int Left) {
        auto* label = new TKelTextLabel(&root);
        label->SetParent(Band);
        label->SetBounds(Left, 2, 150, 16);
        label->SetCaption(Caption);
        KelAutoSetComponentName(label, "Text", false);
    };
    const auto field = [&](const QString& Name, TKelBand* Level) {
        auto* var = new TKelDBVar(&root);
        var->SetParent(page);
        var->SetDataSource(source);
        var->SetDataField(Name);
        var->SetUpdateLevel(Level->UpdateLevel());
        KelAutoSetComponentName(var, "var" + Name, false);
        return var;
    };
    const auto value = [&](TKelBand* Band, TKelVar* Var, int Left, int Width) {
        auto* label = new TKelvarlabel(&root);
        label->SetParent(Band);
        label->SetBounds(Left, 2, Width, 16);
        label->SetVariable(Var);
        KelAutoSetComponentName(label, "Value", false);
        return label;
    };
    const auto total = [&](TKelBand* Band, TKelTotalvar* Total, int Left) {
        auto* label = new TKelTotalvarLabel(&root);
        label->SetParent(Band);
        label->SetBounds(Left, 2, 100, 16);
        label->SetTotalVariable(Total);
        KelAutoSetComponentName(label, "Total", false);
    };

    TKelBand* detail = page->Detail();
    text(page->PageHead(), "Id", 0);
    text(page->PageHead(), "Customer", 100);
    text(page->PageHead(), "Amount", 400);
    // A string expression variable updated with the page header. Its OnGetData is stored by the
    // method name "PageOfPages", which LoadedReport resolves from the standard method table when
    // the form is read. The first test expects it to print "Page n of m".
    auto* pageOf = new TKelExprVar(&root);
    pageOf->SetParent(page);
    pageOf->SetName("varPageOf");
    pageOf->SetDataType(dtypeString);
    pageOf->SetUpdateLevel(page->PageHead()->UpdateLevel());
    root.SetMethodName(pageOf, "OnGetData", "PageOfPages");
    value(page->PageHead(), pageOf, 550, 150);

    TKelDBVar* customer = field("customer", detail);
    TKelDBVar* amount = field("amount", detail);
    // Groups the detail records by customer; the header prints the customer name and the footer
    // its total.
    auto* group = new TKelGroup(&root);
    group->SetParent(page);
    group->SetName("grpCustomer");
    group->AddBands(page);
    group->SetVariable(customer);
    value(group->Header(), customer, 100, 200);
    text(group->Footer(), "Customer total", 100);
    // One total serves both footers: the group footer must show each customer's sum and the page
    // foot the grand total, as the second test checks.
    auto* amountTotal = new TKelTotalvar(&root);
    amountTotal->SetParent(page);
    amountTotal->SetName("totAmount");
    amountTotal->SetVariable(amount);
    amountTotal->SetUpdateLevel(detail->UpdateLevel());
    total(group->Footer(), amountTotal, 400);

    // A stretching detail with wrapped notes grows with long notes, letting order 40's sixty lines
    // run over a page break.
    detail->SetStretch(true);
    value(detail, field("id", detail), 0, 80);
    value(detail, amount, 400, 100);
    TKelvarlabel* notes = value(detail, field("notes", detail), 100, 250);
    notes->SetWrapText(true);

    page->Foot()->SetHeight(24);
    text(page->Foot(), "Grand total", 100);
    total(page->Foot(), amountTotal, 400);
    return WriteForm(root);
}

// Reads the form text back into a fresh root, resolving method names through the standard methods,
// then finds the report by name and sends its output to the screen with a preview handler that
// does nothing.
struct LoadedReport {
    TFormRootPtr Root;
    TKelReport* Report = nullptr;
    TKelPage* Page = nullptr;
    std::unique_ptr<TIvoIvoFile> File;

    explicit LoadedReport(const QByteArray& Text)
    {
        TMethodTable methods;
        KelAddStandardMethods(methods);
        Root.reset(new TFormRoot);
        ReadForm(Text, "orders.kfm", *Root, methods.Resolver());
        Report = dynamic_cast<TKelReport*>(Root->FindComponent("Report"));
        Page = Report->Page();
        Page->PageSetup()->SetDestination(destScreen);
        Page->OnPreview = [](TPersistent*) {};
    }

    // Takes the page file the run produced and returns each page's texts.
    std::vector<QStringList> Run()
    {
        Report->Run();
        File = Page->TakeIvoFile();
        return PageTexts(*File);
    }
};

class OrdersReport : public ::testing::Test {
protected:
    // The database and form text are made once for the whole suite; each test loads its own report
    // from the shared text.
    static void SetUpTestSuite()
    {
        Dir = new QTemporaryDir;
        MakeDatabase(Dir->filePath("orders.sqlite"));
        FormText = new QByteArray(OrdersForm(Dir->filePath("orders.sqlite")));
    }
    static void TearDownTestSuite()
    {
        delete FormText;
        delete Dir;
    }
    static QTemporaryDir* Dir;
    static QByteArray* FormText;
};
QTemporaryDir* OrdersReport::Dir = nullptr;
QByteArray* OrdersReport::FormText = nullptr;

}  // namespace

TEST_F(OrdersReport, EveryPageHasItsCaptionsAndTheRecordsComeInOrder)
{
    LoadedReport report(*FormText);
    report.Page->SetTwoPass(true);
    const auto pages = report.Run();
    ASSERT_GT(pages.size(), 10u);
    const int pageCount = int(pages.size());

    // nextId advances only when the next id in sequence appears, so reaching 501 means ids 1 to
    // 500 all printed in that order; noteLinePages records the page of each note line found in
    // turn.
    int nextId = 1;
    int noteLine = 1;
    std::vector<int> noteLinePages;
    for (int p = 0; p < pageCount; ++p) {
        const QStringList& texts = pages[size_t(p)];
        ASSERT_GE(texts.size(), 4);
        EXPECT_EQ(texts.mid(0, 4),
                  (QStringList{"Id", "Customer", "Amount", QStringLiteral("Page %1 of %2").arg(p + 1).arg(pageCount)}));
        for (const QString& text : texts) {
            bool isNumber = false;
            const int id = text.toInt(&isNumber);
            if (isNumber && id == nextId)
                ++nextId;
            if (text == QStringLiteral("note line %1").arg(noteLine)) {
                ++noteLine;
                noteLinePages.push_back(p);
            }
        }
    }
    EXPECT_EQ(nextId, OrderCount + 1);
    // The long note is printed whole, and over a page break.
    EXPECT_EQ(noteLine, 61);
    EXPECT_NE(noteLinePages.front(), noteLinePages.back());
}

TEST_F(OrdersReport, GroupTotalsAndTheGrandTotalAddUp)
{
    LoadedReport report(*FormText);
    const auto pages = report.Run();
    QStringList all;
    for (const QStringList& page : pages)
        all << page;

    std::map<QString, int> cents;
    int grand = 0;
    for (int id = 1; id <= OrderCount; ++id) {
        cents[CustomerOf(id)] += CentsOf(id);
        grand += CentsOf(id);
    }
    QStringList totals;
    // The text following each "Customer total" label is taken as that customer's total.
    for (int i = 0; i < all.size() - 1; ++i)
        if (all[i] == "Customer total")
            totals << all[i + 1];
    QStringList expected;
    // The map iterates customers in name order, which with the zero padding is their print order.
    for (const auto& [name, sum] : cents)
        expected << Money(sum);
    EXPECT_EQ(totals, expected);

    const int grandAt = int(all.indexOf("Grand total"));
    ASSERT_GE(grandAt, 0);
    EXPECT_EQ(all[grandAt + 1], Money(grand));
    // Each customer's header comes before its first order.
    EXPECT_LT(all.indexOf("Customer 01"), all.indexOf("Customer 02"));
}
