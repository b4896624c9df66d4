#pragma once

// The report component, and the button that runs a report.

#include "engine/kelrep_page.h"
#include "engine/kelrep_types.h"
#include "engine/kelwin.h"
#include "host/controls.h"
#include "printing/psetup.h"

#include <QString>

#include <memory>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

// The report component: holds the pages and runs them.
class TKelReport : public TScrollBox {
    IVO_CLASS(TKelReport, TScrollBox)

public:
    explicit TKelReport(TComponent* AOwner);
    ~TKelReport() override;

    const std::vector<TKelPage*>& Pages() const { return FPages; }
    TKelPage* Page() const { return FPage; }
    void InsertPage(TKelPage* APage);
    void RemovePage(TKelPage* APage);
    void Notification(TComponent* AComponent, TOperation Operation) override;

    // Creates a group page owned by the report's owner, named from "ReportPage".
    TKelGrouppage* ToolAddPage();

    // The designer object; nil off the design surface.
    TKelRptDsgn* RepDesign() const { return FRepDesign.get(); }
    void SetRepDesign(std::unique_ptr<TKelRptDsgn> Value) { FRepDesign = std::move(Value); }

    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int Value) { FPixelsPerInch = Value; }
    bool Prompt() const { return FPrompt; }
    void SetPrompt(bool Value) { FPrompt = Value; }
    bool AutoRun() const { return FAutoRun; }
    void SetAutoRun(bool Value) { FAutoRun = Value; }
    bool SuppressStatus() const { return FSuppressStatus; }
    void SetSuppressStatus(bool Value) { FSuppressStatus = Value; }
    bool Minimized() const { return FMinimized; }
    // On the design surface: shrinks the report to a small box at MLeft,
    // MTop, keeping its bounds and alignment in the S values, or restores them.
    void SetMinimized(bool Value);
    TKelVersion Version() const { return FVersion; }

    int32_t STop() const { return FSTop; }
    int32_t SLeft() const { return FSLeft; }
    int32_t SWidth() const { return FSWidth; }
    int32_t SHeight() const { return FSHeight; }
    int32_t MTop() const { return FMTop; }
    int32_t MLeft() const { return FMLeft; }
    TAlign SAlign() const { return FSAlign; }

    // --- Running ---
    // Runs the report to the end; raises ExceptionText when printing failed.
    void Run();
    bool InitReport();
    // One step: a record of the page, or the end of a pass.
    void ProcessReport();
    // Starts a pass.
    void Process();
    void EndReport();
    // Stops generating after the current record, keeping what was made.
    void AbortReport();
    virtual bool PromptPrint(TKelPage* Page);
    virtual void BeforePrint();
    virtual void AfterPrint();
    void UpdateStatus(int32_t PageNumber);

    bool Printing() const { return FPrinting; }
    int32_t PassCount() const { return FPassCount; }
    int32_t Pass() const { return FPass; }
    bool CancelPrintJob() const { return FCancelPrintJob; }
    void SetCancelPrintJob(bool Value) { FCancelPrintJob = Value; }
    TKelPage* GroupPage() const { return FGroupPage; }
    TIvoOutput* PrintTo() const { return FPrintTo.get(); }
    const QString& ExceptionText() const { return FExceptionText; }
    bool DesignPreview() const { return FDesignPreview; }
    void SetDesignPreview(bool Value) { FDesignPreview = Value; }

    TKelPromptPrintEvent OnPromptPrint;
    TKelReportPrintEvent OnBeforePrint;
    TKelReportPrintEvent OnAfterPrint;

    void DefineProperties(TFiler& Filer) override;

    // --- The design surface ---
    void SetParent(TWinControl* AParent) override;
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void Loaded() override;
    // Off the design surface, being destroyed with its form, or without a
    // parent; on the design surface the user is asked instead.
    bool OkDelete() const;
    bool GetAllowDelete() const { return OkDelete(); }

protected:
    void ValidateFree() override;
    void BeforeDestruction() override;
    void WndProc(TMessage& Message) override;
    void BoundsChanged() override;

private:
    friend class TKelPage;
    void ApplyMinimized();
    bool ShowsStatus() const;
    void ShowStatus();
    void EndPass();
    void ForgetStatusWindow();
    // Keeps the first error that ends a step of the run for Run to raise,
    // and shows it once through the application's exception handler.
    void KeepRunError(const std::exception& E);
    // Refuses a page setup that leaves no room to print, naming its values.
    void CheckPrintableArea() const;
    bool Designing() const;

    bool FPrinting = false;
    int32_t FPassCount = 1;
    int32_t FPass = 0;
    bool FCancelPrintJob = false;
    TKelPage* FGroupPage = nullptr;
    std::unique_ptr<TIvoOutput> FPrintTo;
    std::unique_ptr<TKelPageSetup> FSaveSetup;
    TKelStatusWindow* FStatusWin = nullptr;
    TKelOnUpdateStatus FSavedOnUpdateStatus;
    QString FExceptionText;
    bool FSavePrompt = true;
    bool FDesignPreview = false;
    std::unique_ptr<TKelRptDsgn> FRepDesign;
    std::vector<TKelPage*> FPages;
    TKelPage* FPage = nullptr;
    bool FPrompt = true;
    int FPixelsPerInch;
    bool FAutoRun = false;
    int32_t FSTop = 0;
    int32_t FSLeft = 0;
    int32_t FSWidth = 800;
    int32_t FSHeight = 400;
    int32_t FMTop = 0;
    int32_t FMLeft = 0;
    TAlign FSAlign = alNone;
    bool FMinimized = false;
    TKelVersion FVersion = vIVO1_0;
    bool FSuppressStatus = false;
};

// Runs a report from a button; its window comes with the designer.
class TKelReportButton : public TBitBtn {
    IVO_CLASS(TKelReportButton, TBitBtn)

public:
    explicit TKelReportButton(TComponent* AOwner);

    TKelReport* Report() const { return FReport; }
    void SetReport(TKelReport* Value);
    TKelBtnDest Destination() const { return FDestination; }
    void SetDestination(TKelBtnDest Value) { FDestination = Value; }
    TKelBtnPrompt Prompt() const { return FPrompt; }
    void SetPrompt(TKelBtnPrompt Value) { FPrompt = Value; }
    TKelBtnDataRange DataRange() const { return FDataRange; }
    void SetDataRange(TKelBtnDataRange Value) { FDataRange = Value; }

    // Applies the button's choices, runs the report, then the own click.
    void Click() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Refuses (silently) a report, a page or a band as parent.
    void SetParent(TWinControl* AParent) override;

    TKelOnBeforeRunEvent OnBeforeRun;

private:
    TKelReport* FReport = nullptr;
    TKelBtnDest FDestination = bdDefault;
    TKelBtnPrompt FPrompt = bpDefault;
    TKelBtnDataRange FDataRange = brDefault;
};

}  // namespace ivo
#pragma GCC visibility pop
