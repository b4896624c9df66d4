/*
 * Gives a report its designer object, which puts a toolbar of buttons and two rulers on the report
 * itself and answers the engine's designer calls with them. Most buttons first get the page
 * manager through PageManager, which makes it on demand through the page's component editor and
 * closes it; they then post it a message or show it. RepositionButtons, RedrawRuler and the Ruler*
 * calls keep the rulers in step with the page. The drop-labels tool is made once by the installed
 * factory, and its list is the only drag source KelDropOK accepts.
 */
#include "design/kelrepds.h"

#include "design/ivoalign.h"
#include "design/pageman.h"
#include "host/application.h"
#include "host/designintf.h"
#include "printing/kelconst.h"

#include <QImage>

namespace ivo {

// Returns the one shared factory; an empty std::function means no tool is installed, which
// AutoLabelClick checks before calling it.
TKelDropLabelsFactory& KelCreateDropLabels()
{
    // Made on first use: the tool installs itself while the library's
    // globals are still being made.
    static TKelDropLabelsFactory factory;
    return factory;
}

namespace {

// Loads the named PNG from the ":/ivodsg/" Qt resource folder into a bitmap, so "KELGLASSES"
// becomes ":/ivodsg/KELGLASSES.png".
std::unique_ptr<TGraphic> Picture(const char* Name)
{
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetImage(QImage(QStringLiteral(":/ivodsg/%1.png").arg(QString::fromLatin1(Name))));
    return bitmap;
}

// The designer object's rulers and buttons are components of the report
// (never of the form), so they are neither streamed nor selected.
template <typename T>
void FreeOwned(T*& Component)
{
    // The field is cleared before the component is freed, so it never points at a freed component;
    // a field that is already null is skipped.
    if (T* c = std::exchange(Component, nullptr))
        c->Free();
}

}  // namespace

void KelRepDesign(TKelReport* Report)
{
    // The report takes ownership of the new designer object through the unique_ptr.
    Report->SetRepDesign(std::make_unique<TKelReportDesign>(Report));
}

TKelReportDesign::TKelReportDesign(TKelReport* r) : FRep(r)
{
    // Width of the two report buttons: half an inch of screen plus 2 pixels, for example 98 at 192
    // pixels per inch.
    const int repWidth = TApplication::ScreenPixelsPerInch() / 2 + 2;
    // The six toolbar buttons are 35 pixels square and sit 35 apart from x=0; the align and report
    // buttons, from x=225 and x=291, are 17 high and stacked in two rows.
    FMinMaxButton = MakeButton(KelLoadStr(SKelMin), nullptr, "Minimize/Maximize Report", Rect(0, 0, 35, 35));
    FMinMaxButton->OnClick = [this](TPersistent* Sender) { MinMaxClick(Sender); };
    FSelectButton = MakeButton({}, "KELGLASSES", "Select GroupPage", Rect(35, 0, 70, 35));
    FSelectButton->SetMargin(5);
    FSelectButton->OnMouseUp = [this](TPersistent* s, TMouseButton b, TShiftState sh, int x, int y) {
        SelectButtonMouseUp(s, b, sh, x, y);
    };
    FPageManButton = MakeButton("Band", nullptr, "Band Manager", Rect(70, 0, 105, 35));
    FPageManButton->OnClick = [this](TPersistent* Sender) { PageManClick(Sender); };
    FDataButton = MakeButton("Data", nullptr, "Data Control", Rect(105, 0, 140, 35));
    FDataButton->OnClick = [this](TPersistent* Sender) { DataClick(Sender); };
    FAutoLabelButton = MakeButton("Fast", nullptr, "Fast Label Placement", Rect(140, 0, 175, 35));
    FAutoLabelButton->OnClick = [this](TPersistent* Sender) { AutoLabelClick(Sender); };
    FRunButton = MakeButton("Run", nullptr, "Run Report", Rect(175, 0, 210, 35));
    FRunButton->OnMouseUp = [this](TPersistent* s, TMouseButton b, TShiftState sh, int x, int y) {
        RunButtonMouseUp(s, b, sh, x, y);
    };
    const auto align = [this](TPersistent* Sender) { AlignClick(Sender); };
    FLeftAlignButton = MakeButton({}, "KELLEFTALIGN", "Align left Edges", Rect(225, 0, 242, 17));
    FCenterAlignButton = MakeButton({}, "KELCENTERALIGN", "Align horizontal centers", Rect(242, 0, 259, 17));
    FRightAlignButton = MakeButton({}, "KELRIGHTALIGN", "Align right edges", Rect(259, 0, 276, 17));
    FPageCenterButton = MakeButton({}, "KELPAGECENTER", "Horizontal page center", Rect(242, 17, 259, 34));
    // Each align button's tag (0 to 3 in this order) is the mode that AlignClick passes to
    // IvoAlignLabel.
    int tag = 0;
    for (TKelNoScaleBtn* button : {FLeftAlignButton, FCenterAlignButton, FRightAlignButton, FPageCenterButton}) {
        button->SetTag(tag++);
        button->OnClick = align;
    }
    FRep1Button = MakeButton("Overview", nullptr, "Run Overview Report", Rect(291, 0, 291 + repWidth, 17));
    FRep2Button = MakeButton("Diagnostic", nullptr, "Run Diagnostic Report", Rect(291, 17, 291 + repWidth, 34));
    for (TKelNoScaleBtn* button : {FRep1Button, FRep2Button})
        button->OnClick = [this](TPersistent* Sender) { ReportClick(Sender); };

    // Like the buttons, the rulers are owned and parented by the report; these bounds hold only
    // until RepositionButtons fits them to the page.
    FTopRuler = new TKelRuler(FRep);
    FTopRuler->SetParent(FRep);
    FTopRuler->SetVertical(false);
    FTopRuler->SetBounds(35, 50, 400, 20);
    FLeftRuler = new TKelRulerContainer(FRep);
    FLeftRuler->SetParent(FRep);
    FLeftRuler->SetBounds(15, 70, 20, 100);
}

TKelReportDesign::~TKelReportDesign()
{
    // Frees the twelve buttons and the two rulers that the constructor made, nulling each field,
    // then destroys the drop-labels tool.
    for (TKelNoScaleBtn** button :
         {&FLeftAlignButton, &FCenterAlignButton, &FRightAlignButton, &FPageCenterButton, &FMinMaxButton,
          &FPageManButton, &FAutoLabelButton, &FRunButton, &FSelectButton, &FDataButton, &FRep1Button, &FRep2Button})
        FreeOwned(*button);
    FreeOwned(FTopRuler);
    FreeOwned(FLeftRuler);
    FDropForm.reset();
}

TKelNoScaleBtn* TKelReportDesign::MakeButton(const QString& Caption, const char* PictureName, const QString& Hint,
                                             const TRect& Bounds)
{
    // Each button is owned and parented by the report, uses 7-point Arial and shows its hint; a
    // null PictureName leaves it with its caption only.
    auto* button = new TKelNoScaleBtn(FRep);
    button->SetParent(FRep);
    button->SetBoundsRect(Bounds);
    button->SetCaption(Caption);
    button->Font()->SetName(QStringLiteral("Arial"));
    button->Font()->SetSize(7);
    button->SetHint(Hint);
    button->SetShowHint(true);
    if (PictureName)
        button->SetPicture(Picture(PictureName));
    return button;
}

TKelGrouppage* TKelReportDesign::Page() const
{
    // Null when the report has no page or when its page is not a TKelGrouppage.
    return dynamic_cast<TKelGrouppage*>(FRep->Page());
}

TForm* TKelReportDesign::PageManager()
{
    // Makes the manager if needed, then reads it back from the page; the result is null when there
    // is no group page or the editor made no manager.
    CreatePageManager();
    TKelGrouppage* page = Page();
    return page ? page->PageManager() : nullptr;
}

void TKelReportDesign::CreatePageManager()
{
    // Returns early when there is no group page or when a manager already exists, so repeated
    // calls make at most one manager.
    TKelGrouppage* page = Page();
    if (!page || page->PageManager())
        return;
    // What a double-click on the page does: the designer makes the page's
    // component editor (which makes the manager, hidden) and edits.
    GetComponentEditor(page, FindRootDesigner(page))->Edit();
    // Closing the manager right after Edit keeps it out of sight; PageManClick shows it when the
    // user asks.
    if (page->PageManager())
        page->PageManager()->Close();
}

void TKelReportDesign::MinMaxClick(TPersistent*)
{
    // Only flips the report's flag; updating the caption is left to SetMinMax.
    FRep->SetMinimized(!FRep->Minimized());
}

void TKelReportDesign::SetMinMax()
{
    // The caption names what the next click does: SKelMax while the report is minimized, SKelMin
    // otherwise.
    FMinMaxButton->SetCaption(KelLoadStr(FRep->Minimized() ? SKelMax : SKelMin));
}

void TKelReportDesign::SelectButtonMouseUp(TPersistent*, TMouseButton, TShiftState, int, int)
{
    // The select, data and report buttons only post a message to the manager, so the manager acts
    // on it after this handler returns.
    if (TForm* manager = PageManager())
        manager->PostMessage(KM_SELECTPAGE);
}

void TKelReportDesign::PageManClick(TPersistent*)
{
    TForm* manager = PageManager();
    if (!manager)
        return;
    // The page's variable list is refreshed before the manager is shown.
    Page()->UpdateVarList();
    manager->Show();
}

void TKelReportDesign::DataClick(TPersistent*)
{
    if (TForm* manager = PageManager())
        manager->PostMessage(KM_OPENDATACONTROL);
}

void TKelReportDesign::AutoLabelClick(TPersistent*)
{
    // Needs the manager to exist but never shows it. The tool is made once by the installed
    // factory and then kept; with no factory installed, nothing is shown.
    if (!PageManager())
        return;
    Page()->UpdateVarList();
    if (!FDropForm && KelCreateDropLabels())
        FDropForm = KelCreateDropLabels()(Page());
    if (FDropForm) {
        FDropForm->FillComboBoxes();
        FDropForm->Show();
    }
}

void TKelReportDesign::ReportClick(TPersistent* Sender)
{
    if (TForm* manager = PageManager())
        manager->PostMessage(Sender == FRep1Button ? KM_OVERVIEWREPORT : KM_DIAGNOSTICREPORT);
}

void TKelReportDesign::RunButtonMouseUp(TPersistent*, TMouseButton Button, TShiftState, int, int)
{
    // Only left and right clicks run the report: a left click sets the design preview flag and a
    // right click clears it. Nothing runs without a group page.
    if (Button != mbLeft && Button != mbRight)
        return;
    if (!Page())
        return;
    FRep->SetDesignPreview(Button == mbLeft);
    CallGuarded([this] { FRep->Run(); });
}

void TKelReportDesign::AlignClick(TPersistent* Sender)
{
    // Senders that are not components are ignored.
    if (auto* button = dynamic_cast<TComponent*>(Sender))
        IvoAlignLabel(Page(), button->Tag());
}

void TKelReportDesign::RepositionButtons()
{
    TKelGrouppage* page = Page();
    if (page && FTopRuler) {
        // The top ruler spans the page's width just above it and moves 2 pixels right for a single
        // border. Its zero point follows the horizontal scroll: scrolled by 120, StartPixels is
        // -120.
        FTopRuler->SetBounds(page->Left() + (page->BorderStyle() == bsSingle ? 2 : 0), page->Top() - FTopRuler->Height(),
                             page->Width(), FTopRuler->Height());
        FTopRuler->SetStartPixels(-page->HorzScrollBar()->Position());
        FTopRuler->SetUnits(page->Units());
        FTopRuler->Repaint();
    }
    if (page && FLeftRuler) {
        // The unit is set before UpdateRulers so that newly made band rulers take it; the column
        // then sits just left of the page.
        FLeftRuler->SetUnits(page->Units());
        FLeftRuler->UpdateRulers();
        FLeftRuler->SetBounds(page->Left() - FLeftRuler->Width(), page->Top(), FLeftRuler->Width(),
                              FLeftRuler->Height());
    }
    int left = 0;
    // The six toolbar buttons are laid out again 35 pixels apart from x=0, keeping their own
    // sizes.
    for (TKelNoScaleBtn* button : {FMinMaxButton, FSelectButton, FPageManButton, FDataButton, FAutoLabelButton, FRunButton}) {
        button->SetBounds(left, 0, button->Width(), button->Height());
        left += 35;
    }
}

void TKelReportDesign::RedrawRuler()
{
    // Both rulers get the report's pixels per inch and, when there is a group page, its unit; the
    // container passes both on to each band ruler.
    TKelGrouppage* page = Page();
    for (TKelRuler* ruler : {FTopRuler}) {
        ruler->SetPixelsPerInch(FRep->PixelsPerInch());
        if (page)
            ruler->SetUnits(page->Units());
        ruler->Repaint();
    }
    FLeftRuler->SetPixelsPerInch(FRep->PixelsPerInch());
    if (page)
        FLeftRuler->SetUnits(page->Units());
    FLeftRuler->Repaint();
}

void TKelReportDesign::RulerXY(int X, int Y)
{
    // X moves the top ruler's hair line and Y moves the column's, which picks the band ruler under
    // Y.
    FTopRuler->UpdateHair(X);
    FLeftRuler->UpdateHair(Y);
}

void TKelReportDesign::RulerUpdate()
{
    FLeftRuler->UpdateRulers();
}

void TKelReportDesign::RulerInvalid()
{
    FTopRuler->Invalidate();
    FLeftRuler->Invalidate();
}

bool TKelReportDesign::KelDropOK(TPersistent* Source)
{
    // A drop is accepted only from the drop-labels tool's list, and only once that tool exists.
    return FDropForm && Source && Source == FDropForm->SList();
}

void TKelReportDesign::KelDroplabels(TPersistent* Source, TPersistent* Sender, int X, int Y)
{
    if (!KelDropOK(Source))
        return;
    // Labels land only on bands; a drop onto any other sender is ignored.
    if (auto* band = dynamic_cast<TKelBand*>(Sender))
        FDropForm->DropLabels(band, X, Y);
}

}  // namespace ivo
