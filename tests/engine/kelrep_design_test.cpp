// The report components on the design surface: what a dropped report brings,
// the strips under the bands, minimizing, the deletion rules and the
// messages the components post.
#include "report_support.h"

#include "host/application.h"
#include "host/designintf.h"
#include "host/formfile.h"
#include "host/windows.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <utility>

using namespace ivo;

namespace {

// A designer over one form: counts the modified notifications.
class TRecordingDesigner : public TFormDesigner {
public:
    // Holds Root without owning it. Only Modified records anything; the other calls return empty
    // or fixed answers, GetComponent looks the name up in the root, and UniqueName gives BaseName
    // back unchanged.
    explicit TRecordingDesigner(TComponent* Root) : FRoot(Root) {}
    TComponent* Root() const override { return FRoot; }
    void Modified() override { ++ModifiedCount; }
    std::vector<TPersistent*> GetSelections() const override { return {}; }
    void SetSelections(const std::vector<TPersistent*>&) override {}
    void SelectComponent(TPersistent*) override {}
    void GetComponentNames(const TClassInfo&, const std::function<void(const QString&)>&) const override {}
    TComponent* GetComponent(const QString& Name) const override { return FRoot->FindComponent(Name); }
    QString GetComponentName(TComponent* Component) const override { return Component->Name(); }
    QString UniqueName(const QString& BaseName) const override { return BaseName; }
    TComponent* CreateComponent(const TClassInfo&, TComponent*, const TRect&) override { return nullptr; }

    // Raised once per Modified call; tests compare it to count the changes made through band head
    // strips.
    int ModifiedCount = 0;

private:
    TComponent* FRoot;
};

// A page manager stand-in: counts the messages it receives.
class TMessageCounter : public TForm {
public:
    using TForm::TForm;
    std::vector<uint32_t> Received;

protected:
    // Records only messages from WM_USER to WM_USER + 99 and still passes every message on to
    // TForm.
    void WndProc(TMessage& Message) override
    {
        if (Message.Msg >= WM_USER && Message.Msg < WM_USER + 100)
            Received.push_back(Message.Msg);
        TForm::WndProc(Message);
    }
};

// Called after any step that posts messages, so a test can check their effects right away.
void DeliverPostedMessages()
{
    // The page's arrival handler lets pending messages through itself, so a
    // few rounds settle everything that was posted.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents();
}

// Counts calls to the KelDesignCreate hook; tests reset it to 0 and swap CountDesignCreate in with
// std::exchange.
int CreatedDesigners = 0;
void CountDesignCreate(TKelReport*)
{
    ++CreatedDesigners;
}

// A form on the design surface with a report dropped on it.
struct DesignSurface : ::testing::Test {
    // Freed through TFreeComponent. The form-closing test resets it early, which is why TearDown
    // returns when it is null.
    std::unique_ptr<TForm, TFreeComponent> Form{new TForm(nullptr)};
    // Declared after Form so that its root pointer comes from the form already built; members are
    // destroyed in reverse order, so the designer goes before the form.
    TRecordingDesigner Designer{Form.get()};
    TKelReport* Report = nullptr;
    TKelGrouppage* Page = nullptr;

    // Design mode and the root designer are set before the report is made, so its creation takes
    // the design-time path; posted messages are then delivered so the page and bands exist before
    // Page is read.
    void SetUp() override
    {
        TApplication::EnsureInitialized();
        Form->SetName("Form1");
        Form->SetDesigning(true);
        SetRootDesigner(Form.get(), &Designer);
        Report = new TKelReport(Form.get());
        Report->SetName("KelReport1");
        Report->SetParent(Form.get());
        DeliverPostedMessages();
        Page = static_cast<TKelGrouppage*>(Report->Page());
    }
    void TearDown() override
    {
        // Clears any message box handler a test installed, so it does not answer for later tests.
        TApplication::OnMessageBox = nullptr;
        if (!Form)
            return;
        Form->SetDesigning(false);
        SetRootDesigner(Form.get(), nullptr);
    }
};

}  // namespace

// A dropped report arrives with one page named ReportPage and five bands, of which only the report
// header starts hidden, and with no scroll bars shown.
TEST_F(DesignSurface, DroppedReportArrivesWithOnePageAndTheFiveMainBands)
{
    ASSERT_EQ(Report->Pages().size(), 1u);
    ASSERT_NE(Page, nullptr);
    EXPECT_EQ(Page->Name(), "ReportPage");
    ASSERT_EQ(Page->Bands().size(), 5u);
    ASSERT_NE(Page->Head(), nullptr);
    EXPECT_FALSE(Page->Head()->Visible());
    for (TKelBand* band : {Page->PageHead(), Page->Detail(), Page->PageFoot(), Page->Foot()})
        EXPECT_TRUE(band->Visible()) << band->Name().toStdString();
    EXPECT_FALSE(Report->HorzScrollBar()->Visible());
    EXPECT_FALSE(Report->VertScrollBar()->Visible());
    // The page's window is made inside the report's, not as a window of its own.
    ASSERT_TRUE(Page->HandleAllocated());
    EXPECT_FALSE(Page->Handle()->isWindow());

    // A second arrival message (the page given its parent again) adds nothing.
    Page->SetParent(Report);
    DeliverPostedMessages();
    EXPECT_EQ(Page->Bands().size(), 5u);
    EXPECT_EQ(Report->Pages().size(), 1u);
}

TEST_F(DesignSurface, BandsStackWithTheirHeadsInPrintOrder)
{
    // Each band is followed by its 15-pixel head strip, and the next band starts right under that
    // strip, so tops run band, head, band, head from 0; every band is at least 50 pixels wider
    // than the page.
    ASSERT_EQ(Page->BandHeads().size(), 5u);
    int top = 0;
    for (size_t i = 0; i < Page->Bands().size(); ++i) {
        TKelBand* band = Page->Bands()[i];
        TKelBandHead* head = Page->BandHeads()[i];
        EXPECT_EQ(head->Band(), band);
        EXPECT_EQ(band->Top(), top);
        EXPECT_EQ(head->Top(), band->Top() + band->Height());
        EXPECT_EQ(head->Height(), 15);
        EXPECT_GE(band->Width(), Page->PageWidth() + 50);
        top = head->Top() + head->Height();
    }
    EXPECT_EQ(Page->Bands().front(), Page->Head());

    // A band that grows pushes the ones below it down.
    const int detailBelow = Page->PageFoot()->Top();
    // Growing the detail by 30 pixels moves the page footer down by the same 30.
    Page->Detail()->SetHeight(Page->Detail()->Height() + 30);
    EXPECT_EQ(Page->PageFoot()->Top(), detailBelow + 30);
}

TEST_F(DesignSurface, PageBoundsFollowTheReport)
{
    // After SetBounds(10, 10, 600, 300) the page sits at 35, 55 inside the report and is 55
    // narrower and 75 shorter; bounds set on the page itself are forced back to those values.
    Report->SetBounds(10, 10, 600, 300);
    EXPECT_EQ(Page->Left(), 35);
    EXPECT_EQ(Page->Top(), 55);
    EXPECT_EQ(Page->Width(), 600 - 55);
    EXPECT_EQ(Page->Height(), 300 - 75);
    Page->SetBounds(0, 0, 10, 10);
    EXPECT_EQ(Page->Left(), 35);
    EXPECT_EQ(Page->Width(), 600 - 55);
}

TEST_F(DesignSurface, HeadCheckBoxesMirrorTheBandAndMarkTheFormModified)
{
    // The head's check boxes start from the band's state, and its label shows the band name.
    TKelBandHead* head = Page->Detail()->BandHead();
    ASSERT_NE(head, nullptr);
    EXPECT_TRUE(head->VisibleCheck()->Checked());
    EXPECT_EQ(head->NameLabel()->Caption(), "Detail");

    // Each box the user toggles changes the band and reports exactly one modification to the
    // designer.
    head->StretchCheck()->SetChecked(true);
    EXPECT_TRUE(Page->Detail()->Stretch());
    EXPECT_EQ(Designer.ModifiedCount, 1);
    head->VisibleCheck()->SetChecked(false);
    EXPECT_FALSE(Page->Detail()->Visible());
    EXPECT_EQ(Designer.ModifiedCount, 2);

    // And the other way: the band's own setting shows in its box, without
    // counting as a change the user made in the strip.
    Page->Detail()->SetNewPage(true);
    EXPECT_TRUE(head->NewPagecheck()->Checked());
    EXPECT_EQ(Designer.ModifiedCount, 2);
}

// Rows list which of the new page, repeat and stretch boxes each kind of band shows; every head
// shows its visible box.
TEST_F(DesignSurface, HeadsShowOnlyTheChecksThatMeanSomethingForTheBand)
{
    struct Row {
        const char* Name;
        TKelBand* Band;
        bool NewPage, Repeat, Stretch;
    };
    auto* overlay = new TKelOverlayBand(Form.get());
    overlay->SetName("Overlay1");
    overlay->SetParent(Page);
    auto* subData = new TKelSubDataBand(Form.get());
    subData->SetName("SubData1");
    subData->SetParent(Page);
    subData->SetBand(Page->Detail());
    // Arranged again so that the overlay and sub-data band added here have heads before they are
    // checked.
    Page->ArrangeBands();
    const Row rows[] = {
        {"page header: no new page, no repeat", Page->PageHead(), false, false, true},
        {"report header: no new page", Page->Head(), false, true, true},
        {"page footer: none of the three", Page->PageFoot(), false, false, false},
        {"overlay: none of the three", overlay, false, false, false},
        {"sub-data band: no repeat", subData, true, false, true},
        {"detail: all", Page->Detail(), true, true, true},
    };
    for (const Row& row : rows) {
        TKelBandHead* head = row.Band->BandHead();
        ASSERT_NE(head, nullptr) << row.Name;
        EXPECT_TRUE(head->VisibleCheck()->Visible()) << row.Name;
        EXPECT_EQ(head->NewPagecheck()->Visible(), row.NewPage) << row.Name;
        EXPECT_EQ(head->NewPageRepeatcheck()->Visible(), row.Repeat) << row.Name;
        EXPECT_EQ(head->StretchCheck()->Visible(), row.Stretch) << row.Name;
    }
}

TEST(BandHeadArrow, IsATrianglePointingUp)
{
    TPoint points[3];
    KelArrowPoints(15, 15, points);
    EXPECT_EQ(points[0].X, 1);
    EXPECT_EQ(points[0].Y, 14);
    EXPECT_EQ(points[1].X, 7);
    EXPECT_EQ(points[1].Y, 1);
    EXPECT_EQ(points[2].X, 14);
    EXPECT_EQ(points[2].Y, 14);
}

// Freeing a band, a group band, a group or the page directly throws that component's own message
// and leaves it in the form, not marked as destroying; afterwards the group and all seven bands
// are still there.
TEST_F(DesignSurface, BandsGroupsAndPagesAreDeletedOnlyThroughThePageManager)
{
    auto* group = new TKelGroup(Form.get());
    group->SetName("Group1");
    group->SetParent(Page);
    // AddBands gives the group its header and footer bands, making seven bands on the page.
    group->AddBands(Page);

    struct Row {
        const char* Name;
        TComponent* Component;
        const char* Message;
    };
    const Row rows[] = {
        {"band", Page->Detail(), "You are not allowed to delete a band outside of the page manager."},
        {"group band", group->Header(), "You are not allowed to delete a band outside of the page manager."},
        {"group", group, "You are not allowed to delete a group outside of the page manager"},
        {"page", Page, "You cannot delete this Group Page"},
    };
    for (const Row& row : rows) {
        const QString name = row.Component->Name();
        try {
            row.Component->Free();
            ADD_FAILURE() << row.Name << " was deleted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(row.Message)) << row.Name;
        }
        EXPECT_EQ(Form->FindComponent(name), row.Component) << row.Name << " is kept";
        EXPECT_FALSE(row.Component->ComponentState().Contains(csDestroying)) << row.Name;
    }
    EXPECT_EQ(Page->Groups().size(), 1u);
    EXPECT_EQ(Page->Bands().size(), 7u);
}

// SafeDelete removes the group, its two bands and their heads, leaving the page with its five main
// bands.
TEST_F(DesignSurface, SafeDeleteOfAGroupTakesItsBandsAlong)
{
    auto* group = new TKelGroup(Form.get());
    group->SetName("Group1");
    group->SetParent(Page);
    group->AddBands(Page);
    ASSERT_EQ(Page->Bands().size(), 7u);
    group->SafeDelete();
    EXPECT_EQ(Form->FindComponent("Group1"), nullptr);
    EXPECT_TRUE(Page->Groups().empty());
    EXPECT_EQ(Page->Bands().size(), 5u);
    EXPECT_EQ(Page->BandHeads().size(), 5u);
    EXPECT_EQ(Form->FindComponent("Group1Header"), nullptr);
}

// Deleting the page takes both groups, their bands and the main bands with it, and the report is
// left with no page.
TEST_F(DesignSurface, SafeDeleteOfAPageDeletesEveryGroup)
{
    for (const char* name : {"GroupA", "GroupB"}) {
        auto* group = new TKelGroup(Form.get());
        group->SetName(name);
        group->SetParent(Page);
        group->AddBands(Page);
    }
    Page->SafeDelete();
    EXPECT_EQ(Report->Page(), nullptr);
    for (const char* name : {"ReportPage", "GroupA", "GroupB", "GroupAHeader", "DetailBand"})
        EXPECT_EQ(Form->FindComponent(name), nullptr) << name;
}

namespace {

// A band that something else still holds on to while the page manager
// deletes it: that deletion fails.
class TStubbornBand : public TKelBand {
public:
    using TKelBand::TKelBand;

protected:
    // Throws only after the base check passes and only when deletion is allowed, so the deletion
    // the page manager starts is the one that fails.
    void ValidateFree() override
    {
        TKelBand::ValidateFree();
        if (AllowDelete())
            throw Exception("the band is in use");
    }
};

}  // namespace

// After the failed SafeDelete the band stays in the form with AllowDelete and OkDelete both false,
// so a later plain Free is refused with the usual band message.
TEST_F(DesignSurface, FailedSafeDeleteLeavesTheBandProtected)
{
    auto* band = new TStubbornBand(Form.get());
    band->SetName("Stubborn");
    band->SetParent(Page);
    band->SafeDelete();
    EXPECT_EQ(Form->FindComponent("Stubborn"), band);
    EXPECT_FALSE(band->AllowDelete());
    EXPECT_FALSE(band->OkDelete());
    try {
        band->Free();
        ADD_FAILURE() << "deleted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "You are not allowed to delete a band outside of the page manager.");
    }
}

// Answering No makes Free throw EAbort and keeps the report; answering Yes frees it along with its
// page and bands.
TEST_F(DesignSurface, DeletingTheReportAsksFirst)
{
    QString asked;
    QString title;
    TApplication::OnMessageBox = [&](const QString& Text, const QString& Caption, int) {
        asked = Text;
        title = Caption;
        return int(TApplication::IDNO);
    };
    EXPECT_THROW(Report->Free(), EAbort);
    EXPECT_EQ(asked, "Are you sure you want to delete this report?");
    EXPECT_EQ(title, "Delete?");
    EXPECT_EQ(Form->FindComponent("KelReport1"), Report);

    TApplication::OnMessageBox = [](const QString&, const QString&, int) { return int(TApplication::IDYES); };
    Report->Free();
    EXPECT_EQ(Form->FindComponent("KelReport1"), nullptr);
    // Its page and bands went with it.
    EXPECT_EQ(Form->FindComponent("ReportPage"), nullptr);
    EXPECT_EQ(Form->FindComponent("DetailBand"), nullptr);
}

// With the root designer removed first, resetting the form destroys the report without the
// question being asked.
TEST_F(DesignSurface, ClosingTheFormDeletesEverythingWithoutAsking)
{
    bool asked = false;
    TApplication::OnMessageBox = [&](const QString&, const QString&, int) {
        asked = true;
        return int(TApplication::IDNO);
    };
    SetRootDesigner(Form.get(), nullptr);
    Form.reset();
    EXPECT_FALSE(asked);
}

// Minimizing shrinks the report to an 82 by 44 box and moves alTop into SAlign with Align set to
// alNone; the box's own place is kept in MLeft and MTop, apart from the full bounds that restoring
// puts back.
TEST_F(DesignSurface, MinimizeAndRestoreReturnBoundsAndAlignment)
{
    Report->SetBounds(20, 30, 640, 320);
    Report->SetAlign(alTop);
    const TRect before = Report->BoundsRect();
    Report->SetMinimized(true);
    EXPECT_EQ(Report->Width(), 82);
    EXPECT_EQ(Report->Height(), 44);
    EXPECT_EQ(Report->Align(), alNone);
    EXPECT_EQ(Report->SAlign(), alTop);

    // Moved while minimized: the small box keeps its size and its place is kept.
    Report->SetBounds(5, 6, 300, 300);
    EXPECT_EQ(Report->Width(), 82);
    EXPECT_EQ(Report->MLeft(), 5);
    EXPECT_EQ(Report->MTop(), 6);

    Report->SetMinimized(false);
    EXPECT_EQ(Report->Align(), alTop);
    EXPECT_EQ(Report->BoundsRect().Left, before.Left);
    EXPECT_EQ(Report->BoundsRect().Top, before.Top);
    EXPECT_EQ(Report->Width(), before.Width());
    EXPECT_EQ(Report->Height(), before.Height());

    // Minimized again, it goes back to where it was as a box.
    Report->SetMinimized(true);
    EXPECT_EQ(Report->Left(), 5);
    EXPECT_EQ(Report->Top(), 6);
}

// Turning on NewPageRepeat for a sub-data band shows a pointer to the help and leaves the setting
// off.
TEST_F(DesignSurface, RepeatOnASubDataBandIsExplainedAndRefused)
{
    auto* subData = new TKelSubDataBand(Form.get());
    subData->SetName("SubData1");
    subData->SetParent(Page);
    subData->SetBand(Page->Detail());
    QString shown;
    TApplication::OnMessageBox = [&](const QString& Text, const QString&, int) {
        shown = Text;
        return int(TApplication::IDOK);
    };
    subData->SetNewPageRepeat(true);
    EXPECT_EQ(shown, "Look in the help on how to set repeat on a subdata band.");
    EXPECT_FALSE(subData->NewPageRepeat());
}

// Renaming a band sends nothing at once; once posted messages are delivered, the manager has
// received WM_USER + 1 exactly once.
TEST_F(DesignSurface, PageManagerIsToldOfChangesByAPostedMessage)
{
    auto* manager = new TMessageCounter(nullptr);
    Page->SetPageManager(manager);
    Page->Detail()->SetBandName("Lines");
    // Nothing arrives before delivery, so the notice is queued rather than sent straight away.
    EXPECT_TRUE(manager->Received.empty());
    DeliverPostedMessages();
    ASSERT_EQ(manager->Received.size(), 1u);
    EXPECT_EQ(manager->Received[0], uint32_t(WM_USER + 1));
    // The page owns its page manager.
    Page->SafeDelete();
}

// Form text copied to the clipboard with a TKelTextLabel comes back, after posted messages run,
// with that label's class turned into TKelvarlabel.
TEST_F(DesignSurface, CopiedTextLabelIsPastedAsAVariableLabel)
{
    auto* label = new TKelTextLabel(Form.get());
    label->SetName("Title");
    label->SetParent(Page->Detail());
    label->SetCaption("Orders");
    const QString written = QString::fromUtf8(WriteForm(*Form));
    ASSERT_TRUE(written.contains("object Title: TKelTextLabel"));
    // The clipboard is read only after delivery, because the rewrite is seen only once posted
    // messages have run.
    TApplication::SetClipboardText(written);
    DeliverPostedMessages();
    const QString pasted = TApplication::ClipboardText();
    EXPECT_TRUE(pasted.contains("object Title: TKelvarlabel"));
    EXPECT_FALSE(pasted.contains("TKelTextLabel"));
}

// The same rewrite happens when the label is freed after the copy, as when it is cut.
TEST_F(DesignSurface, CutTextLabelIsPastedAsAVariableLabel)
{
    auto* label = new TKelTextLabel(Form.get());
    label->SetName("Title");
    label->SetParent(Page->Detail());
    TApplication::SetClipboardText(QString::fromUtf8(WriteForm(*Form)));
    label->Free();
    DeliverPostedMessages();
    EXPECT_TRUE(TApplication::ClipboardText().contains("object Title: TKelvarlabel"));
}

// KelTextLabelToVarLabel returns whether it changed Text. The match needs the word object and the
// whole name in any case of letters, and it leaves other names, other classes and lines already
// converted as they are.
TEST(TextLabelToVarLabel, RewritesOnlyTheLabelsOwnObjectLine)
{
    struct Row {
        const char* Name;
        QString Text;
        bool Changed;
        QString After;
    };
    const Row rows[] = {
        {"the label's line", "  object Title: TKelTextLabel\n  end", true, "  object Title: TKelvarlabel\n  end"},
        {"another case of letters", "object TITLE: tkeltextlabel", true, "object TITLE: TKelvarlabel"},
        {"a label whose name ends the same", "object SubTitle: TKelTextLabel", false, "object SubTitle: TKelTextLabel"},
        {"a variable label already", "object Title: TKelvarlabel", false, "object Title: TKelvarlabel"},
        {"another class of that name", "object Title: TKelShape", false, "object Title: TKelShape"},
        {"text that is no form", "Title: TKelTextLabel", false, "Title: TKelTextLabel"},
    };
    for (const Row& row : rows) {
        QString text = row.Text;
        EXPECT_EQ(KelTextLabelToVarLabel(text, "Title"), row.Changed) << row.Name;
        EXPECT_EQ(text, row.After) << row.Name;
    }
}

// Without design mode, creating a report makes no hook call, no window handles and no band heads,
// and a band can be freed directly; the previous hook is put back at the end.
TEST(DesignSurfaceOff, ReportsOffTheDesignSurfaceMakeNoWindowsAndNoHeads)
{
    CreatedDesigners = 0;
    // std::exchange installs the counter and keeps the previous hook so it can be restored.
    const TKelDesignCreate saved = std::exchange(KelDesignCreate, &CountDesignCreate);
    TForm form(nullptr);
    auto* report = new TKelReport(&form);
    report->SetParent(&form);
    TKelGrouppage* page = report->ToolAddPage();
    page->AddMainBands();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(CreatedDesigners, 0);
    EXPECT_FALSE(report->HandleAllocated());
    EXPECT_FALSE(page->HandleAllocated());
    EXPECT_TRUE(page->BandHeads().empty());
    // Deleting is not restricted at run time.
    page->Detail()->Free();
    EXPECT_EQ(page->Detail(), nullptr);
    KelDesignCreate = saved;
}

// Creating a report on a designing form calls the hook once at once, with no posted messages
// delivered.
TEST(DesignSurfaceHook, IsCalledForEveryReportCreatedOnTheSurface)
{
    CreatedDesigners = 0;
    const TKelDesignCreate saved = std::exchange(KelDesignCreate, &CountDesignCreate);
    TForm form(nullptr);
    form.SetDesigning(true);
    new TKelReport(&form);
    EXPECT_EQ(CreatedDesigners, 1);
    form.SetDesigning(false);
    KelDesignCreate = saved;
}

// A report written at 120 pixels per inch and read into a designing root takes the screen's
// resolution and gets five heads, laid under their bands starting from 0.
TEST(DesignSurfaceLoading, ReadFormIsArrangedWithHeads)
{
    TApplication::EnsureInitialized();
    TFormRoot source;
    source.SetName("Form1");
    auto* report = new TKelReport(&source);
    report->SetName("KelReport1");
    report->SetPixelsPerInch(120);
    TKelGrouppage* page = report->ToolAddPage();
    page->AddMainBands();
    const QByteArray text = WriteForm(source);

    TFormRoot designed;
    designed.SetDesigning(true);
    ReadForm(text, "test", designed);
    auto* loaded = static_cast<TKelReport*>(designed.FindComponent("KelReport1"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->PixelsPerInch(), TApplication::ScreenPixelsPerInch());
    TKelPage* loadedPage = loaded->Page();
    ASSERT_NE(loadedPage, nullptr);
    ASSERT_EQ(loadedPage->BandHeads().size(), 5u);
    EXPECT_EQ(loadedPage->Bands().front()->Top(), 0);
    EXPECT_EQ(loadedPage->BandHeads()[0]->Top(), loadedPage->Bands()[0]->Height());
    designed.SetDesigning(false);
}

// The form is shown so the detail can be grabbed as an image; the column at PageWidth must be
// partly dark, as a dotted line is, while the column 20 pixels left of it has no dark pixel.
TEST_F(DesignSurface, BandShowsADottedLineAtThePrintableWidth)
{
    Form->SetBounds(0, 0, 1100, 700);
    Report->SetBounds(0, 0, 1000, 600);
    Form->Show();
    TKelBand* detail = Page->Detail();
    detail->SetHeight(40);
    const QImage picture = detail->Handle()->grab().toImage();
    const int x = Page->PageWidth();
    ASSERT_LT(x, picture.width());
    // A pixel counts as dark when its grey level is under 80 of 255.
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y)
        if (qGray(picture.pixel(x, y)) < 80)
            ++dark;
    // Dotted: some of the column is drawn, not all of it.
    EXPECT_GT(dark, 3);
    EXPECT_LT(dark, picture.height());
    int elsewhere = 0;
    for (int y = 0; y < picture.height(); ++y)
        if (qGray(picture.pixel(x - 20, y)) < 80)
            ++elsewhere;
    EXPECT_EQ(elsewhere, 0);
}
