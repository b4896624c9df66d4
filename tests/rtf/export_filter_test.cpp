// The export filter base: the list of active filters, and the records a
// filter that is not a graphic export receives.

#include "sample_pages.h"

#include "host/formfile.h"
#include "host/sysutils.h"
#include "rtf/ivoxport.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace ivo;
using namespace ivo::test;

namespace {

// Lists what the player hands over, one line per call.
class TListingFilter : public TIvoExportFilter {
public:
    using TIvoExportFilter::TIvoExportFilter;

    // Loads the page file from the stream, marks it as exporting through this filter and plays
    // CurrentPage on an 8 by 8 device at 192 pixels per inch. The record calls therefore arrive in
    // device coordinates, and the closing "to" line comes after every played call.
    void GenerateToFile(TStream& IvoFileStream, const QString& FileName, int CurrentPage) override
    {
        TIvoIvoFile file;
        file.LoadFromStream(IvoFileStream);
        file.SetExporting(true);
        file.SetExportFilter(this);
        TImageDevice device(8, 8, 192, 192);
        file.PlayPage(&device, CurrentPage);
        Calls << QStringLiteral("to %1").arg(FileName);
    }
    void GenerateToStream(TStream&, TStream&, int) override {}

    void SetLogFont(TFont*, const TIvoLogFont& LogFont) override
    {
        Calls << QStringLiteral("SetLogFont %1").arg(LogFont.Name);
    }
    void SetBrush(TBrush*) override { Calls << QStringLiteral("SetBrush"); }
    void Textout(int X, int Y, const QString& Text) override
    {
        Calls << QStringLiteral("Textout %1 %2 %3").arg(X).arg(Y).arg(Text);
    }
    void FillRect(const TRect& R) override
    {
        Calls << QStringLiteral("FillRect %1 %2 %3 %4").arg(R.Left).arg(R.Top).arg(R.Right).arg(R.Bottom);
    }

    // One entry per overridden call, in the order the player made them.
    QStringList Calls;
};

// Returns a copy of the global filter list, or an empty list while the global list does not exist,
// which ExportFiltersList reports as null.
TIvoExportFilterList Registered()
{
    const TIvoExportFilterList* list = ExportFiltersList();
    return list ? *list : TIvoExportFilterList();
}

}  // namespace

// Constructing a filter registers it without any SetActive call. Free and a plain delete both
// remove it, and once the last one is gone the list itself is null again.
TEST(ExportFilterList, ExistsOnlyWhileFiltersAreRegistered)
{
    ASSERT_EQ(ExportFiltersList(), nullptr);
    auto* first = new TListingFilter(nullptr);
    auto* second = new TListingFilter(nullptr);
    EXPECT_EQ(Registered(), (TIvoExportFilterList{first, second}));

    first->Free();
    EXPECT_EQ(Registered(), (TIvoExportFilterList{second}));
    delete second;  // a plain delete leaves the list as well
    EXPECT_EQ(ExportFiltersList(), nullptr);
}

// Both filters are active from construction, so SetActive(true) on one already listed must not add
// it a second time.
TEST(ExportFilterList, ActivatingTwiceRegistersOnceAndDeactivatingRemoves)
{
    TListingFilter first(nullptr), second(nullptr);
    first.SetActive(true);
    EXPECT_EQ(Registered(), (TIvoExportFilterList{&first, &second}));

    first.SetActive(false);
    EXPECT_FALSE(first.Active());
    EXPECT_EQ(Registered(), (TIvoExportFilterList{&second}));

    // Coming back puts the filter last: the list keeps the order of registration.
    first.SetActive(true);
    EXPECT_EQ(Registered(), (TIvoExportFilterList{&second, &first}));
}

// A form that stores Active = False must keep the filter out of the list, while a filter the form
// leaves at its defaults stays active.
TEST(ExportFilterList, AFilterLoadedInactiveFromAFormIsNotListed)
{
    const QByteArray form = "object Export: TFormRoot\n"
                            "  object Pdf: TIvoPdfExportFilter\n"
                            "    Active = False\n"
                            "    DisplayName = 'Archive copy'\n"
                            "  end\n"
                            "  object Png: TIvoPngExportFilter\n"
                            "  end\n"
                            "end\n";
    TFormRoot root;
    ReadForm(form, QStringLiteral("export.kfm"), root);
    auto* pdf = dynamic_cast<TIvoExportFilter*>(root.FindComponent(QStringLiteral("Pdf")));
    auto* png = dynamic_cast<TIvoExportFilter*>(root.FindComponent(QStringLiteral("Png")));
    ASSERT_NE(pdf, nullptr);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(pdf->DisplayName(), QStringLiteral("Archive copy"));
    EXPECT_TRUE(png->IsGraphicExport());
    // Only png is listed: the form's Active = False took effect for pdf.
    EXPECT_EQ(Registered(), (TIvoExportFilterList{png}));

    // Written back, only what differs from the defaults is stored.
    const QString written = QString::fromUtf8(WriteForm(root));
    EXPECT_TRUE(written.contains(QStringLiteral("Active = False")));
    EXPECT_TRUE(written.contains(QStringLiteral("DisplayName = 'Archive copy'")));
    // FileExtension was never set in the form, so it stays at its default and is not written.
    EXPECT_FALSE(written.contains(QStringLiteral("FileExtension")));
}

// The file goes through a stream, as a player would hand it over. Page 1 is then played on the
// listing filter's 192 pixels per inch device.
TEST(ExportFilter, ReceivesThePlayedRecordsScaledToTheDevice)
{
    std::unique_ptr<TIvoIvoFile> pages = SamplePages();
    TMemoryStream stream;
    pages->SaveToStream(stream);

    TListingFilter filter(nullptr);
    EXPECT_FALSE(filter.IsGraphicExport());
    filter.GenerateToFile(stream, QStringLiteral("out.txt"), 1);
    // The device has twice the file's resolution.
    EXPECT_EQ(filter.Calls, (QStringList{QStringLiteral("SetLogFont Arial"), QStringLiteral("Textout 192 192 Quarterly totals"),
                                         QStringLiteral("SetBrush"), QStringLiteral("FillRect 192 384 384 432"),
                                         QStringLiteral("to out.txt")}));
}

// With no filter, or with a filter marked as a graphic export, the records are drawn on the device
// and no filter call is made.
TEST(ExportFilter, PagesDrawOnTheDeviceWithoutAFilterOrForAGraphicExport)
{
    std::unique_ptr<TIvoIvoFile> pages = SamplePages();
    // A filter that captures the device's drawing instead of the records.
    struct TCapturing : TListingFilter {
        // FIsGraphicExport is set in the constructor so the flag holds before the file is ever
        // played.
        explicit TCapturing(TComponent* AOwner) : TListingFilter(AOwner) { FIsGraphicExport = true; }
    } capturing(nullptr);

    for (TIvoExportFilter* filter : {static_cast<TIvoExportFilter*>(nullptr), static_cast<TIvoExportFilter*>(&capturing)}) {
        // The device has the file's own 96 pixels per inch, so the bar's file coordinates are its
        // pixel coordinates.
        TImageDevice device(300, 300, 96, 96);
        pages->SetExporting(true);
        pages->SetExportFilter(filter);
        pages->PlayPage(&device, 1);
        // The bar covers (96, 192)-(192, 216).
        EXPECT_EQ(device.Image().pixelColor(100, 200), QColor(Qt::black));
    }
    // The capturing filter overrides the same calls as the listing filter, yet none were recorded.
    EXPECT_TRUE(capturing.Calls.isEmpty());
}
