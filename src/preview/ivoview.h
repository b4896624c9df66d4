#pragma once

// The viewer window: shows a page file (also one still being generated),
// moves through its pages, zooms, shows two pages side by side, opens and
// saves page files, exports through the registered export filters, prints,
// and aborts a running generation. The engine reaches it through its
// preview-window factory (KelCreatePreviewWindow), the output canvas through
// IvoCreateViewer.

#include "engine/kelwin.h"
#include "host/menus.h"
#include "host/stdctrls.h"
#include "host/windows.h"
#include "output/ivoout.h"
#include "preview/ivometer.h"
#include "preview/ivoprev.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

class TIvoViewer;

enum TIvoViewerModeItem : uint8_t { vmGenerating, vmPrinting };
using TIvoViewerMode = TSet<TIvoViewerModeItem>;

using TIvoViewEvent = std::function<void(TIvoViewer* av)>;

// Initial folder of the viewers' open and save dialogs.
extern QString IvoViewerDir;
// Called at the end of every viewer's creation, so that an application can
// adjust the window.
extern TIvoViewEvent IvoViewEvent;
// A viewer reference for applications; nothing here reads it.
extern TIvoViewer* IvoViewer;

// The print dialog of the viewer (the dialogs' module installs it): given
// the viewer, its current preview and that preview's printer setup, it asks
// for the range; false when cancelled. Without one, Print prints all pages.
struct TIvoPrintRange {
    int StartPage = 1;
    int EndPage = 0;  // 0: the last page
};
using TIvoPrintDestinationDialog =
    std::function<bool(TIvoViewer& Viewer, TIvoPreview& Preview, TIvoPrinterSetup& Setup, TIvoPrintRange& Range)>;
extern TIvoPrintDestinationDialog IvoPrintDestination;
// The host's printer setup dialog (installed by the dialogs' module); false
// when cancelled or when there is none.
extern std::function<bool()> IvoPrinterSetupDialog;

class TIvoViewer : public TForm, public TKelPreviewWindow, public TIvoOutputViewer {
    IVO_CLASS(TIvoViewer, TForm)

public:
    explicit TIvoViewer(TComponent* AOwner);
    ~TIvoViewer() override;

    TNotifyEvent OnAbort;
    bool Generating() const { return FGenerating; }
    void SetGenerating(bool Value) override;
    TIvoViewerMode ViewerMode() const { return FViewerMode; }
    TIvoPreview* CurrentPreview() const { return FCurrentPreview; }

    // Shows AF (not owned) while it is generated.
    void SetIvoFile(TIvoIvoFile* AF) override;
    void UpdatePage() override;
    void UpdateStatus(TPersistent* Sender) { UpdatePage(); }
    void UpdateControls();
    void SelectPreview(TIvoPreview* Preview);
    void SetZoom(TIvoZoom Value) override;
    float GetLoadPercent() const;

    // The file's pages that contain Text (no case), in page order.
    std::vector<int> FindPages(const QString& Text) const;
    // Goes to the next (or previous) page after the current one that
    // contains Text; false when there is none.
    bool FindNext(const QString& Text, bool Backwards = false);

    // --- Commands (the handlers of buttons, menu items and keys) ---
    void OpenClick(TPersistent* Sender);
    void CloseFileClick(TPersistent* Sender);
    void SaveClick(TPersistent* Sender);
    void PrinterSetupClick(TPersistent* Sender);
    void PrintClick(TPersistent* Sender);
    void PrintWithoutPrompt();
    void ExitClick(TPersistent* Sender);
    void FirstPageClick(TPersistent* Sender);
    void PriorPageClick(TPersistent* Sender);
    void NextPageClick(TPersistent* Sender);
    void LastPageClick(TPersistent* Sender);
    void JumpToPageClick(TPersistent* Sender);
    void ZoomValuesChange(TPersistent* Sender);
    void ToolBarDblClick(TPersistent* Sender);
    void SynchronizeClick(TPersistent* Sender);
    void ToolbarMenuClick(TPersistent* Sender);
    void TwoPageClick(TPersistent* Sender);
    void StopClick(TPersistent* Sender);
    void KeyboardHelpClick(TPersistent* Sender);
    // Ctrl+F: the find bar, whose text is marked on the pages.
    void FindClick(TPersistent* Sender);
    void FindTextChange(TPersistent* Sender);
    void FindNextClick(TPersistent* Sender);
    void FindPreviousClick(TPersistent* Sender);
    void FindCloseClick(TPersistent* Sender);
    // The divider's mouse handlers.
    void DividerMouseDown(TPersistent* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void DividerMouseMove(TPersistent* Sender, TShiftState Shift, int X, int Y);
    void DividerMouseUp(TPersistent* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    // The save filter: the page file type and every registered export filter.
    QString SaveFilter() const;
    // The name the save dialog proposes for file type FilterIndex.
    QString NameForFileType(const QString& FileName, int FilterIndex) const;

    // The Keyboard Help text.
    static QString KeyboardHelpText();

    // --- The engine's preview window ---
    void SetFormStyle(TKelFormStyle Value) override;
    void SetWindowState(TWindowState Value) override { TForm::SetWindowState(Value); }
    void AdoptIvoFile(std::unique_ptr<TIvoIvoFile> IvoFile) override;
    void SetOnAbort(std::function<void()> Handler) override;
    void Show() override { TForm::Show(); }
    void ShowModal() override { TForm::ShowModal(); }

    // Components.
    TPanel& ToolBar() const { return ComponentNamed<TPanel>(*this, QStringLiteral("ToolBar")); }
    TComboBox& ZoomValues() const { return ComponentNamed<TComboBox>(*this, QStringLiteral("ZoomValues")); }
    TLabel& PageNum() const { return ComponentNamed<TLabel>(*this, QStringLiteral("PageNum")); }
    TIvoMeter& LoadMeter() const { return ComponentNamed<TIvoMeter>(*this, QStringLiteral("LoadMeter")); }
    TSpeedButton& StopButton() const { return ComponentNamed<TSpeedButton>(*this, QStringLiteral("Stop")); }
    TIvoPreview& LeftPreview() const { return ComponentNamed<TIvoPreview>(*this, QStringLiteral("LeftPreview")); }
    TIvoPreview& RightPreview() const { return ComponentNamed<TIvoPreview>(*this, QStringLiteral("RightPreview")); }
    TPanel& Divider() const { return ComponentNamed<TPanel>(*this, QStringLiteral("Divider")); }
    TPanel& CursorPosition() const { return ComponentNamed<TPanel>(*this, QStringLiteral("CursorPosition")); }
    TPanel& FindBar() const { return ComponentNamed<TPanel>(*this, QStringLiteral("FindBar")); }
    TEdit& FindText() const { return ComponentNamed<TEdit>(*this, QStringLiteral("FindText")); }
    TLabel& FindStatus() const { return ComponentNamed<TLabel>(*this, QStringLiteral("FindStatus")); }
    TMenuItem& MenuItem(const QString& Name) const { return ComponentNamed<TMenuItem>(*this, Name); }
    TOpenDialog& OpenFileDialog() const { return ComponentNamed<TOpenDialog>(*this, QStringLiteral("OpenFileDialog")); }
    TSaveDialog& SaveFileDialog() const { return ComponentNamed<TSaveDialog>(*this, QStringLiteral("SaveFileDialog")); }

    bool MouseIsDown = false;
    bool ShowFirst = true;

protected:
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void DoClose(TCloseAction& Action) override;

private:
    void FormCreate();
    void CreateMenu();
    void AttachHandlers();
    void AbortGeneration();
    void PrintPages(int StartPage, int EndPage, bool IgnorePrinterSettings);
    void ExportThroughFilter(int FilterNumber, const QString& FileName);
    void SaveTypeChange(TPersistent* Sender);
    void PreviewScrolled(TIvoPreview* Preview, TScrollBarKind Kind);
    void PreviewWheel(TIvoPreview* Preview, TShiftState Shift, int WheelDelta, bool& Handled);
    TIvoPreview& OtherPreview() const;
    void ApplyZoomChoice();

    bool FGenerating = false;
    TIvoViewerMode FViewerMode;
    TIvoPreview* FCurrentPreview = nullptr;
    TMainMenu* FMainMenu = nullptr;
};

// Opens FileName in a maximized viewer, shown modally, and frees it.
void IvoFileView(const QString& FileName);

// Makes the engine's screen destination (and the output canvas's preview)
// use the viewer. This happens by
// itself when the application object is made with a display; a program
// without one that still shows windows (tests, offscreen) calls it.
void IvoInstallViewer();

}  // namespace ivo
#pragma GCC visibility pop
