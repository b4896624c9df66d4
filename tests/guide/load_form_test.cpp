/*
 * Runs the example customers form through the guide's load snippet on the application's own SQLite
 * connection. It checks that the customers and their countries are printed. The form is copied to
 * a temporary folder with one handler name swapped, so the date printed shows that the guide's
 * handler is the one the form calls. A report name the form lacks must throw.
 */
#include "guide/load_form.inc"

#include "guide_support.h"

#include <QFile>
#include <QTemporaryDir>

namespace {
#include "guide/sql.inc"
}

using namespace guide_test;

// The example form of customers by country, run on the application's
// connection, with its page numbers replaced by the guide's "Today".
TEST(GuideLoadForm, ExampleFormRunsWithTheApplicationsHandlersAndData)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CustomersConnection connection(dir.path());
    QFile example(IVO_EXAMPLES_DIR "/customers.kfm");
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    QByteArray text = example.readAll();
    // Asserting first makes the test fail clearly if the example stops naming PageOfPages.
    // Otherwise the replace would silently change nothing and only the date check would fail.
    ASSERT_TRUE(text.contains("OnGetData = PageOfPages"));
    text.replace("OnGetData = PageOfPages", "OnGetData = Today");
    QFile copy(dir.filePath("customers.kfm"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(text);
    copy.close();

    ivo::TFormRootPtr form = LoadReportForm(copy.fileName());
    UseConnection(*form, connection.Name);
    const QStringList texts = AllTexts(RunToPages(ReportOf(*form, "Report")));
    for (const char* expected : {"Olga Olsen", "Anna Adler", "Nils Novak", "Norway", "Germany"})
        EXPECT_TRUE(texts.contains(expected)) << expected << " in " << texts.join(", ").toStdString();
    // The swapped-in handler prints the current date in ISO form.
    EXPECT_TRUE(texts.contains(QDate::currentDate().toString(Qt::ISODate)));
    // Asking for a report the form does not contain throws rather than returning anything.
    EXPECT_THROW(ReportOf(*form, "NoSuchReport"), ivo::Exception);
}
