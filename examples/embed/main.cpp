// An application with a table of customers and three buttons that print
// the table with the example report "customers.kfm": in the viewer, on a
// printer or into a PDF. The report reads the rows the table view shows,
// in the order the user sorted them, through the application's own model
// on the application's own database connection.
//
//   ivo-embed [--db demo.sqlite] [--forms DIR] [--preview]
//
// --preview presses "Preview" once the window is up.

#include <ivo/engine/kelmethods.h>
#include <ivo/engine/kelrep.h>
#include <ivo/host/dbmodel.h>
#include <ivo/host/dbtables.h>
#include <ivo/host/formfile.h>
#include <ivo/rtf/ivoxdev.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

const char* const ConnectionName = "customers-db";
const char* const CustomersSql = "SELECT name, company, city, country, phone FROM customers ORDER BY country, name";

class CustomersWindow : public QWidget {
public:
    CustomersWindow(const QString& FormsDir) : FFormsDir(FormsDir)
    {
        setWindowTitle(QStringLiteral("Customers"));
        FCustomers.setQuery(QString::fromLatin1(CustomersSql), QSqlDatabase::database(ConnectionName));
        FSorted.setSourceModel(&FCustomers);
        FTable.setModel(&FSorted);
        FTable.setSortingEnabled(true);
        FTable.horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        FTable.horizontalHeader()->setStretchLastSection(true);

        auto* buttons = new QHBoxLayout;
        AddButton(*buttons, QStringLiteral("Preview"), &CustomersWindow::Preview);
        AddButton(*buttons, QStringLiteral("Print"), &CustomersWindow::Print);
        AddButton(*buttons, QStringLiteral("Save PDF"), &CustomersWindow::SavePdf);
        buttons->addStretch();
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(&FTable);
        layout->addLayout(buttons);
        resize(760, 480);
    }

    void Preview()
    {
        Guarded([this] {
            ivo::TKelReport& report = LoadReport();
            ivo::TKelPageSetup& setup = *report.Page()->PageSetup();
            setup.SetDestination(ivo::destScreen);
            // The viewer stays open beside the window.
            setup.PreviewSettings()->SetModalPreview(ivo::mpNonModal);
            report.Run();
        });
    }

    void Print()
    {
        Guarded([this] {
            ivo::TKelReport& report = LoadReport();
            report.Page()->PageSetup()->SetDestination(ivo::destPrinter);
            // The destination dialog asks for the printer, pages and copies.
            report.SetPrompt(true);
            report.Run();
        });
    }

    void SavePdf()
    {
        const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save PDF"),
                                                          QStringLiteral("customers.pdf"),
                                                          QStringLiteral("PDF (*.pdf)"));
        if (file.isEmpty())
            return;
        Guarded([&] {
            ivo::TKelReport& report = LoadReport();
            ivo::TKelPage& page = *report.Page();
            page.PageSetup()->SetDestination(ivo::destScreen);
            // No viewer: the pages stay with the page for us to take.
            page.OnPreview = [](ivo::TPersistent*) {};
            report.Run();
            std::unique_ptr<ivo::TIvoIvoFile> pages = page.TakeIvoFile();
            ivo::TIvoPdfExportFilter pdf(nullptr);
            pdf.ExportToFile(*pages, file);
        });
    }

private:
    template <class Handler>
    void AddButton(QHBoxLayout& Layout, const QString& Text, Handler Clicked)
    {
        auto* button = new QPushButton(Text, this);
        button->setObjectName(QString(Text).remove(QLatin1Char(' ')));
        connect(button, &QPushButton::clicked, this, Clicked);
        Layout.addWidget(button);
    }

    // Loads the form anew for each run; a non-modal viewer keeps showing
    // the pages of an earlier one, so every form stays until the end.
    ivo::TKelReport& LoadReport()
    {
        ivo::TMethodTable methods;
        ivo::KelAddStandardMethods(methods);
        FForms.push_back(ivo::LoadForm(QDir(FFormsDir).filePath(QStringLiteral("customers.kfm")),
                                       methods.Resolver()));
        ivo::TFormRoot& form = *FForms.back();

        // The master data is what the table shows, in its order...
        auto* rows = new ivo::TModelDataSet(&form);
        rows->SetModel(&FSorted);
        auto* source = dynamic_cast<ivo::TDataSource*>(form.FindComponent(QStringLiteral("dsCustomers")));
        source->SetDataSet(rows);
        // ...and any other query of the form reads through our connection.
        for (int i = 0; i < form.ComponentCount(); ++i)
            if (auto* query = dynamic_cast<ivo::TDBDataSet*>(form.Components(i)))
                query->SetDatabaseName(QString::fromLatin1(ConnectionName));

        auto* report = dynamic_cast<ivo::TKelReport*>(form.FindComponent(QStringLiteral("Report")));
        report->SetPrompt(false);
        return *report;
    }

    template <class Action>
    void Guarded(Action Run)
    {
        try {
            Run();
        } catch (const std::exception& E) {
            QMessageBox::critical(this, windowTitle(), QString::fromUtf8(E.what()));
        }
    }

    QString FFormsDir;
    QSqlQueryModel FCustomers;
    QSortFilterProxyModel FSorted;
    QTableView FTable;
    std::vector<ivo::TFormRootPtr> FForms;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    options.addOption({"db", "The demo database (ivo-demo-db makes one).", "file", "demo.sqlite"});
    options.addOption({"forms", "The folder of the example reports.", "folder", IVO_EXAMPLES_DIR});
    options.addOption({"preview", "Press Preview once the window is up."});
    options.process(app);

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), ConnectionName);
    db.setDatabaseName(options.value("db"));
    if (!QFileInfo::exists(options.value("db")) || !db.open()) {
        QMessageBox::critical(nullptr, QStringLiteral("Customers"),
                              QStringLiteral("Cannot open %1 %2").arg(options.value("db"), db.lastError().text()));
        return 1;
    }

    CustomersWindow window(options.value("forms"));
    window.show();
    if (options.isSet("preview"))
        QTimer::singleShot(0, &window, &CustomersWindow::Preview);
    return app.exec();
}
