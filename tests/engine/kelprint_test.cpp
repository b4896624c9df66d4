// Report runs to the printer: the recorded pages are played by the page-file
// printer onto the test spooler.

#include "printing/printer_spooler.h"
#include "report_support.h"

#include "host/printers.h"
#include "host/sysutils.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

using namespace ivo;
using namespace ivo::test;

namespace {

// Three-inch pages: a page head and one line per order.
struct PrintedReport : ReportForm {
    // Orders sets how many rows feed the detail band, with Ids 1 to Orders, customer C and an
    // amount equal to the Id.
    explicit PrintedReport(int Orders)
    {
        Page->PageSetup()->SetHeight(3);
        Page->SetDescription(QStringLiteral("Orders"));
        Text(Page->PageHead(), QStringLiteral("PH"));
        Value(Page->Detail(), Field(QStringLiteral("Id")));
        for (int id = 1; id <= Orders; ++id)
            AddOrder(id, QStringLiteral("C"), id);
    }

    // Switches the destination to the printer and clears OnPreview, so no preview handler is set
    // for the run.
    void ToPrinter()
    {
        Page->PageSetup()->SetDestination(destPrinter);
        Page->OnPreview = nullptr;
    }
};

// Makes Name the current printer of the global Printer object, passing the other three arguments
// empty or null.
void SelectPrinter(const QString& Name)
{
    Printer()->SetPrinter(Name, QString(), QString(), nullptr);
}

// Sorts the printer's jobs by Id and drops the first Before of them, so jobs that existed before a
// run are left out; std::min keeps a Before above the count from running past the end, giving an
// empty list.
std::vector<TSpooledJob> JobsAfter(const QString& Printer, size_t Before)
{
    std::vector<TSpooledJob> jobs = SpooledJobs(Printer);
    std::sort(jobs.begin(), jobs.end(), [](const TSpooledJob& A, const TSpooledJob& B) { return A.Id < B.Id; });
    jobs.erase(jobs.begin(), jobs.begin() + std::min(Before, jobs.size()));
    return jobs;
}

// Counts PDF page objects by matching /Type /Page followed by a word boundary, so /Pages entries
// are not counted; returns -1 when the file cannot be opened.
int PdfPageCount(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page\\b"));
    return int(QString::fromLatin1(file.readAll()).count(page));
}

// The other engine tests run against the usual spooler: it is given back.
class ReportToPrinter : public testing::Test {
protected:
    void SetUp() override
    {
        IVO_REQUIRE_SPOOLER();
        SelectPrinter(QStringLiteral("Office"));
    }
    void TearDown() override { SetPrinterServer(QString()); }
};

}  // namespace

// A screen run of the same 40 orders gives the expected page count; the printer run must spool
// exactly one job titled from the page description, with a PDF of that many pages.
TEST_F(ReportToPrinter, TheRecordedPagesBecomeOneJob)
{
    PrintedReport screen(40);
    const size_t pages = screen.Run().size();
    ASSERT_GT(pages, 1u);

    PrintedReport printed(40);
    printed.ToPrinter();
    // Jobs already on Office are counted first so that only the job this run adds is checked.
    const size_t before = SpooledJobs(QStringLiteral("Office")).size();
    printed.Report->Run();
    EXPECT_FALSE(printed.Report->Printing());
    const std::vector<TSpooledJob> jobs = JobsAfter(QStringLiteral("Office"), before);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].Title, QStringLiteral("Orders"));
    EXPECT_EQ(PdfPageCount(TTestSpooler::Instance()->JobDocument(jobs[0].Id)), int(pages));
}

// The run must raise an error that names the quoted printer, end printing on both the report and
// the printer, and leave no job spooled.
TEST_F(ReportToPrinter, APrintingErrorIsRaisedByRun)
{
    SelectPrinter(QStringLiteral("Closed"));
    PrintedReport f(3);
    f.ToPrinter();
    try {
        f.Report->Run();
        ADD_FAILURE() << "the closed printer took the report";
    } catch (const Exception& E) {
        EXPECT_TRUE(E.Message().contains(QStringLiteral("\"Closed\""))) << E.Message().toStdString();
    }
    EXPECT_FALSE(f.Report->Printing());
    EXPECT_FALSE(Printer()->Printing());
    EXPECT_TRUE(SpooledJobs(QStringLiteral("Closed")).empty());
}
