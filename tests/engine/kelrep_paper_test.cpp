// The paper a report's page file records: the same in a two-pass run as in
// a run of one pass, on every page and in the saved file's start settings.

#include "report_support.h"

#include "host/sysutils.h"
#include "rtf/ivoxdev.h"

#include <gtest/gtest.h>

using namespace ivo;
using namespace ivo::test;

namespace {

struct TSetupRecords {
    QList<QByteArray> Blocks;
    template <class R>
    void operator()(const R&) {}
    void operator()(const TIvoRecPrinterSetup& R) { Blocks << R.Block.Items; }
    void Unknown(int) {}
};

struct TRecordedPaper {
    QList<QByteArray> PageSettings;  // the printer-setup records of every page
    QByteArray StartSettings;        // the saved file's
    std::unique_ptr<TIvoIvoFile> Saved;
};

TRecordedPaper RunOnA4(bool TwoPass)
{
    ReportForm f;
    f.Page->PageSetup()->SetSize(psA4);
    f.SetBandHeight(f.Page->Detail(), 400);
    f.Value(f.Page->Detail(), f.Field("Id"));
    for (int id = 1; id <= 6; ++id)
        f.AddOrder(id, QStringLiteral("C"), id);
    f.Page->SetTwoPass(TwoPass);
    f.Run();
    TRecordedPaper paper;
    if (!f.File)
        return paper;
    TMemoryStream stream;
    f.File->SaveToStream(stream);
    paper.Saved = std::make_unique<TIvoIvoFile>();
    paper.Saved->LoadFromStream(stream);
    for (int page = 1; page <= paper.Saved->PageCount(); ++page) {
        TSetupRecords records;
        paper.Saved->VisitPage(page, records);
        paper.PageSettings << records.Blocks;
    }
    paper.StartSettings = paper.Saved->IvoPrinterSetup().RecordBody();
    return paper;
}

}  // namespace

TEST(ReportPaper, TwoPassesRecordThePaperAsOnePassDoes)
{
    const TRecordedPaper one = RunOnA4(false);
    const TRecordedPaper two = RunOnA4(true);
    ASSERT_TRUE(one.Saved && two.Saved);
    ASSERT_GE(one.Saved->PageCount(), 2);
    EXPECT_EQ(two.Saved->PageCount(), one.Saved->PageCount());
    EXPECT_EQ(two.PageSettings, one.PageSettings);
    EXPECT_EQ(two.StartSettings, one.StartSettings);
    for (int page = 1; page <= two.Saved->PageCount(); ++page) {
        const TIvoPageSheet sheet = IvoPageSheet(*two.Saved, page);
        EXPECT_NEAR(sheet.Width * 25.4, 210, 0.1) << page;
        EXPECT_NEAR(sheet.Length * 25.4, 297, 0.1) << page;
    }
}
