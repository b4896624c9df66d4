#pragma once

// What the report components show and call on the design surface: the
// designer object's interface, the strip under each band and the buttons
// the design-time tools put on a report. Nothing here runs outside the
// designer.

#include "engine/kelrep_types.h"
#include "host/controls.h"
#include "host/images.h"
#include "host/stdctrls.h"

#include <memory>

#pragma GCC visibility push(default)
namespace ivo {

class TKelBand;
class TKelPage;

// The designer object of a report (its RepDesign). Every operation does
// nothing here; the design-time tools install an object that overrides them.
class TKelRptDsgn {
public:
    virtual ~TKelRptDsgn() = default;

    // In the order the design-time tools override them.
    // The report scrolled, was resized or its bands moved.
    virtual void RepositionButtons() {}
    // The report was minimized or restored.
    virtual void SetMinMax() {}
    // Makes the page manager of the report's page when it has none.
    virtual void CreatePageManager() {}
    virtual void RedrawRuler() {}
    // The mouse is at (X, Y) of the page's contents.
    virtual void RulerXY(int X, int Y) {}
    virtual void RulerUpdate() {}
    virtual void RulerInvalid() {}
    // Something dragged over a band: whether it may be dropped, and the drop
    // at (X, Y) of the band Sender.
    virtual bool KelDropOK(TPersistent* Source) { return false; }
    virtual void KelDroplabels(TPersistent* Source, TPersistent* Sender, int X, int Y) {}

    // Told on top of the page manager's messages: the page's data-source
    // lists are to be refilled, its variable list was rebuilt, a variable
    // changed.
    virtual void RefreshDataLists(TKelPage* Page) {}
    virtual void VarListUpdated(TKelPage* Page) {}
    virtual void VarChanged(TKelPage* Page) {}
};

// A speed button that keeps its size when a form is scaled; it may show a
// picture at Margin pixels from its left edge.
class TKelNoScaleBtn : public TSpeedButton {
    IVO_CLASS(TKelNoScaleBtn, TSpeedButton)

public:
    using TSpeedButton::TSpeedButton;

    // Owned; nil shows the caption only.
    TGraphic* Picture() const { return FPicture.get(); }
    void SetPicture(std::unique_ptr<TGraphic> Value);
    int Margin() const { return FMargin; }
    void SetMargin(int Value);

protected:
    void Paint() override;

private:
    std::unique_ptr<TGraphic> FPicture;
    int FMargin = -1;
};

// The 15-pixel strip under a band on the design surface: an arrow, the
// band's name and four check boxes that mirror the band's settings. Owned
// by the page, so it is never written with the form.
class TKelBandHead : public TCustomPanel {
    IVO_CLASS(TKelBandHead, TCustomPanel)

public:
    static constexpr int StripHeight = 15;

    TKelBandHead(TComponent* AOwner, TKelBand* Band);

    TKelBand* Band() const { return FBand; }
    TLabel* NameLabel() const { return Fnamelabel; }
    TPaintBox* Arrow() const { return FArrow; }
    TCheckBox* VisibleCheck() const { return Fvisiblecheck; }
    TCheckBox* NewPagecheck() const { return FNewPageCheck; }
    TCheckBox* NewPageRepeatcheck() const { return FNewPageRepeatCheck; }
    TCheckBox* StretchCheck() const { return FStretchCheck; }

    // Copies the band's name and settings into the strip, and shows only the
    // check boxes that mean something for the band's kind.
    void Refresh();

private:
    TCheckBox* MakeCheck(const QString& Caption, int Left);
    void PaintArrow(TPersistent* Sender);
    void CheckClicked(TPersistent* Sender);

    TLabel* Fnamelabel;
    TPaintBox* FArrow;
    TCheckBox* Fvisiblecheck;
    TCheckBox* FNewPageCheck;
    TCheckBox* FNewPageRepeatCheck;
    TCheckBox* FStretchCheck;
    TKelBand* FBand;
    // Set while Refresh copies the band in, so the boxes' clicks do not
    // write back or mark the form modified.
    bool FRefreshing = false;
};

// The form that designs the component changed; nothing off the design surface.
void KelDesignerModified(const TComponent* Component);

// The corners of the band head's arrow in a Width × Height box.
void KelArrowPoints(int Width, int Height, TPoint (&Points)[3]);

// Rewrites, in form text, every object line of the text label Name into a
// variable label; returns whether a line changed.
bool KelTextLabelToVarLabel(QString& FormText, const QString& Name);

}  // namespace ivo
#pragma GCC visibility pop
