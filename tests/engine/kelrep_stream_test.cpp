/*
 * Builds a report in code, writes it as form text, and reads it back to check the round trip. It
 * checks which properties are written, how legacy and unknown identifiers are read, and how
 * negative sizes are refused. BuildReport makes one page with its main bands, a customer group, a
 * total variable, a variable with no update level, a sub band above the detail, and an overlay.
 * WriteForm and ReadForm are the paths into and out of text, and the loaded components are looked
 * up by name.
 */
#include "engine/kelrep.h"
#include "host/formfile.h"
#include "host/sysutils.h"

#include <gtest/gtest.h>

using namespace ivo;

namespace {

// A report with a group, a sub band, an overlay and variables, built in
// code the way the designer tools build one.
void BuildReport(TComponent& Form)
{
    auto* report = new TKelReport(&Form);
    report->SetName("Report");
    // ToolAddPage makes the report's page, and AddMainBands then gives it its standard bands. The
    // rest of the build hangs off them.
    TKelGrouppage* page = report->ToolAddPage();
    page->AddMainBands();
    page->SetDescription("Orders by customer");
    page->SetNoDsgList({"Customers"});

    auto* customer = new TKelExprVar(&Form);
    customer->SetName("CustomerVar");
    customer->SetParent(page);
    customer->SetDataType(dtypeString);
    // Tied to the detail band's update level, the variable is computed each time a detail prints.
    customer->SetUpdateLevel(page->Detail()->UpdateLevel());

    auto* group = new TKelGroup(&Form);
    group->SetName("CustomerGroup");
    group->SetParent(page);
    // AddBands gives the group its header and footer on this page. The group then breaks on the
    // customer variable.
    group->AddBands(page);
    group->SetVariable(customer);

    auto* total = new TKelTotalvar(&Form);
    total->SetName("AmountTotal");
    total->SetParent(page);
    total->SetVariable(customer);
    total->SetIgnoreNulls(true);
    total->SetUpdateLevel(page->Detail()->UpdateLevel());

    // No level: loading gives it the detail band's.
    auto* loose = new TKelExprVar(&Form);
    loose->SetName("LooseVar");
    loose->SetParent(page);

    auto* sub = new TKelSubBand(&Form);
    sub->SetName("DetailNotes");
    sub->SetParent(page);
    // The sub band belongs to the detail band and, with SetAbove, is placed above it.
    sub->SetBand(page->Detail());
    sub->SetAbove(true);
    sub->SetHeight(12);
    sub->SetStretch(true);

    auto* overlay = new TKelOverlayBand(&Form);
    overlay->SetName("Watermark");
    overlay->SetParent(page);
    overlay->SetFirst(false);
    overlay->SetTopOffset(40);

    // The detail's reserve space points at the page footer. The round-trip test checks that this
    // link survives reading.
    page->Detail()->ReserveSpace()->SetBand(page->PageFoot());
    page->PageSetup()->SetOrientation(poLandscape);
    // OrderBands runs once every band, sub band and overlay has been added.
    page->OrderBands();
}

}  // namespace

TEST(KelReportStream, RoundTripsToIdenticalText)
{
    TFormRoot original;
    original.SetName("OrdersForm");
    BuildReport(original);
    const QByteArray text = WriteForm(original);

    TFormRoot loaded;
    ReadForm(text, "orders.kfm", loaded);
    const QString reloadedText = QString::fromUtf8(WriteForm(loaded));
    // The loose variable's name appears exactly once in the reloaded text.
    EXPECT_EQ(reloadedText.count("LooseVar"), 1);
    auto* loose = dynamic_cast<TKelVar*>(loaded.FindComponent("LooseVar"));
    ASSERT_NE(loose, nullptr);
    // Reading gave the loose variable an update level of its own. Clearing it again makes the text
    // identical to what was first written.
    EXPECT_NE(loose->UpdateLevel(), nullptr);
    loose->SetUpdateLevel(nullptr);
    EXPECT_EQ(QString::fromUtf8(WriteForm(loaded)).toStdString(), QString::fromUtf8(text).toStdString());

    auto* page = dynamic_cast<TKelGrouppage*>(loaded.FindComponent("ReportPage"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Report(), loaded.FindComponent("Report"));
    ASSERT_NE(page->Detail(), nullptr);
    EXPECT_EQ(page->Detail()->Name(), "DetailBand");
    EXPECT_EQ(page->Groups().size(), 1u);
    EXPECT_EQ(page->SubBands().size(), 1u);
    EXPECT_EQ(page->OverLayBands().size(), 1u);
    EXPECT_EQ(page->TotalVars().size(), 1u);
    EXPECT_EQ(page->Levels().size(), 7u);
    EXPECT_EQ(page->NoDsgList(), QStringList{"Customers"});
    // Links between components come back as pointers to the loaded objects: the reserve space to
    // the page footer and the page setup to its page.
    EXPECT_EQ(page->Detail()->ReserveSpace()->Band(), page->PageFoot());
    EXPECT_EQ(page->PageSetup()->Orientation(), poLandscape);
    EXPECT_EQ(page->PageSetup()->Page(), page);
}

TEST(KelReportStream, ExtraPropertiesAndDefaults)
{
    TFormRoot form;
    form.SetName("OrdersForm");
    BuildReport(form);
    const QString text = QString::fromUtf8(WriteForm(form));

    // Values that are written even at their usual settings: the resolution, the report's size and
    // alignment, the version, and the variables' IDs.
    for (const char* present : {"PixelsPerInch = 96", "SWidth = 800", "SAlign = alNone", "Version = vIvo1_0",
                                "Order = 1", "IsHeader = True", "AutoVar = False", "ID = vidTotalVar",
                                "ID = vidExprVar", "Prompt = True", "Level = 0", "IgnoreNulls = True",
                                "PageSetup.Orientation = poLandscape"})
        EXPECT_TRUE(text.contains(QLatin1String(present))) << present;
    // At their stored defaults: not written.
    for (const char* absent : {"TwoPass", "CloseDataSources", "IvoFileName", "RtfFile", "NoDataQuit",
                               "GroupPageBreaks", "KeepTogether"})
        EXPECT_FALSE(text.contains(QLatin1String(absent))) << absent;
}

TEST(KelReportStream, LegacyAndUnknownIdentifiers)
{
    // An unknown Version and an unknown SAlign are read without an error, and so is a DataSet
    // property on the page.
    const QByteArray form = R"(object OrdersForm: TFormRoot
  object Report: TKelReport
    Version = vSomethingNewer
    SAlign = alSideways
    object ReportPage: TKelGrouppage
      DataSet = OldTable
      Order = 3
    end
  end
end
)";
    TFormRoot root;
    ReadForm(form, "legacy.kfm", root);
    auto* page = dynamic_cast<TKelPage*>(root.FindComponent("ReportPage"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Order(), 3);
    // Order is read as a plain number: PageName stays empty.
    EXPECT_TRUE(page->PageName().isEmpty()) << "Order is read without renaming";
    // The unknown alignment is read as alNone.
    EXPECT_EQ(static_cast<TKelReport*>(root.FindComponent("Report"))->SAlign(), alNone);

    const QByteArray badId = R"(object F: TFormRoot
  object V: TKelExprVar
    ID = vidMystery
  end
end
)";
    TFormRoot other;
    try {
        // An unknown enum value in ID stops the read. The message names both the value and the
        // enum type.
        ReadForm(badId, "bad.kfm", other);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("Cannot find vidMystery in TKelVarId")) << e.Message().toStdString();
    }
}

TEST(KelReportStream, NegativeSizeOfABandOrALabelIsRefusedNamingIt)
{
    struct Case {
        const char* BandSize;
        const char* LabelSize;
        const char* Expected;  // empty: the form loads
    };
    const Case cases[] = {
        {"Height = -40", "Height = 17", "sizes.kfm, line 7: band DetailBand: expected a Height of 0 or more, found -40"},
        {"Width = -1", "Height = 17", "sizes.kfm, line 7: band DetailBand: expected a Width of 0 or more, found -1"},
        {"Height = 20", "Height = -17", "sizes.kfm, line 10: label lblName: expected a Height of 0 or more, found -17"},
        {"Height = 20", "Width = -100", "sizes.kfm, line 10: label lblName: expected a Width of 0 or more, found -100"},
        {"Height = 0", "Width = 0", ""},
    };
    for (const Case& c : cases) {
        // The band's size goes on the seventh line of this text and the label's on the tenth.
        // Those are the line numbers the error messages cite.
        const QByteArray form = QStringLiteral("object F: TFormRoot\n"
                                               "  object Report: TKelReport\n"
                                               "    object ReportPage: TKelGrouppage\n"
                                               "      Detail = DetailBand\n"
                                               "      object DetailBand: TKelBand\n"
                                               "        Width = 700\n"
                                               "        %1\n"
                                               "        object lblName: TKelTextLabel\n"
                                               "          Width = 100\n"
                                               "          %2\n"
                                               "        end\n"
                                               "      end\n"
                                               "    end\n"
                                               "  end\n"
                                               "end\n")
                                    .arg(QLatin1String(c.BandSize), QLatin1String(c.LabelSize))
                                    .toUtf8();
        TFormRoot root;
        QString error;
        // When ReadForm does not throw, error stays empty, which is what the case with zero sizes
        // expects.
        try {
            ReadForm(form, "sizes.kfm", root);
        } catch (const Exception& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, QLatin1String(c.Expected)) << c.BandSize << ", " << c.LabelSize;
    }
}
