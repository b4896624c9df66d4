#pragma once

// The designer object of a report on the design surface: a toolbar of
// buttons and two rulers on the report itself, and the engine's designer
// interface (TKelRptDsgn) answered with them.

#include "design/kelruler.h"
#include "engine/kelrep.h"
#include "host/windows.h"

#include <functional>
#include <memory>

namespace ivo {

// The drop-labels tool as the toolbar uses it.
class TKelDropLabelsTool {
public:
    virtual ~TKelDropLabelsTool() = default;
    // The list whose entries are dragged onto bands.
    virtual TPersistent* SList() const = 0;
    virtual void FillComboBoxes() = 0;
    virtual void Show() = 0;
    virtual void DropLabels(TKelBand* Band, int X, int Y) = 0;
};
// Makes the drop-labels tool of a page; installed by the tool, unset while
// there is none.
using TKelDropLabelsFactory = std::function<std::unique_ptr<TKelDropLabelsTool>(TKelGrouppage* Page)>;
TKelDropLabelsFactory& KelCreateDropLabels();

class TKelReportDesign : public TKelRptDsgn {
public:
    explicit TKelReportDesign(TKelReport* r);
    ~TKelReportDesign() override;

    TKelNoScaleBtn* MinMaxButton() const { return FMinMaxButton; }
    TKelNoScaleBtn* PageManButton() const { return FPageManButton; }
    TKelNoScaleBtn* AutoLabelButton() const { return FAutoLabelButton; }
    TKelNoScaleBtn* RunButton() const { return FRunButton; }
    TKelNoScaleBtn* SelectButton() const { return FSelectButton; }
    TKelNoScaleBtn* DataButton() const { return FDataButton; }
    TKelNoScaleBtn* LeftAlignButton() const { return FLeftAlignButton; }
    TKelNoScaleBtn* CenterAlignButton() const { return FCenterAlignButton; }
    TKelNoScaleBtn* RightAlignButton() const { return FRightAlignButton; }
    TKelNoScaleBtn* PageCenterButton() const { return FPageCenterButton; }
    TKelNoScaleBtn* Rep1Button() const { return FRep1Button; }
    TKelNoScaleBtn* Rep2Button() const { return FRep2Button; }
    TKelRuler* TopRuler() const { return FTopRuler; }
    void SetTopRuler(TKelRuler* Value) { FTopRuler = Value; }
    TKelRulerContainer* LeftRuler() const { return FLeftRuler; }
    void SetLeftRuler(TKelRulerContainer* Value) { FLeftRuler = Value; }
    TKelDropLabelsTool* DropForm() const { return FDropForm.get(); }

    // Button handlers.
    void AlignClick(TPersistent* Sender);
    void MinMaxClick(TPersistent* Sender);
    void PageManClick(TPersistent* Sender);
    void AutoLabelClick(TPersistent* Sender);
    void RunButtonMouseUp(TPersistent* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void SelectButtonMouseUp(TPersistent* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void DataClick(TPersistent* Sender);
    void ReportClick(TPersistent* Sender);

    void RepositionButtons() override;
    void SetMinMax() override;
    void CreatePageManager() override;
    void RedrawRuler() override;
    void RulerXY(int X, int Y) override;
    void RulerUpdate() override;
    void RulerInvalid() override;
    bool KelDropOK(TPersistent* Source) override;
    void KelDroplabels(TPersistent* Source, TPersistent* Sender, int X, int Y) override;

private:
    TKelNoScaleBtn* MakeButton(const QString& Caption, const char* Picture, const QString& Hint, const TRect& Bounds);
    TKelGrouppage* Page() const;
    // Makes the page manager when needed; nil when the report has no page.
    TForm* PageManager();

    TKelNoScaleBtn* FLeftAlignButton = nullptr;
    TKelNoScaleBtn* FCenterAlignButton = nullptr;
    TKelNoScaleBtn* FRightAlignButton = nullptr;
    TKelNoScaleBtn* FPageCenterButton = nullptr;
    TKelNoScaleBtn* FMinMaxButton = nullptr;
    TKelNoScaleBtn* FPageManButton = nullptr;
    TKelNoScaleBtn* FAutoLabelButton = nullptr;
    TKelNoScaleBtn* FRunButton = nullptr;
    TKelNoScaleBtn* FSelectButton = nullptr;
    TKelNoScaleBtn* FDataButton = nullptr;
    TKelNoScaleBtn* FRep1Button = nullptr;
    TKelNoScaleBtn* FRep2Button = nullptr;
    TKelRuler* FTopRuler = nullptr;
    TKelRulerContainer* FLeftRuler = nullptr;
    std::unique_ptr<TKelDropLabelsTool> FDropForm;
    TKelReport* FRep;
};

// The engine's KelDesignCreate hook: gives Report its designer object.
void KelRepDesign(TKelReport* Report);

}  // namespace ivo
