#pragma once

// What a report run needs of the windows and writers that live above the
// engine: the destination dialog, the status window, the preview window and
// the rich-text writer; and of the printer player, which lives below it (in
// the output) but is reached the same way, so that an application can put
// its own in its place. The modules that build them install a factory here;
// a run that needs one that is not installed ends with an error that says
// which.

#include "host/controls.h"
#include "labels/kelctrl.h"
#include "printing/psetup.h"

#include <QString>

#include <functional>
#include <memory>

#pragma GCC visibility push(default)
namespace ivo {

class TComponent;
class TIvoFile;
class TIvoIvoFile;
class TKelPage;
class TKelPageSetup;
class TKelReport;

// The destination dialog: printer, screen or file, and the page range.
class TKelDestinationDialog {
public:
    virtual ~TKelDestinationDialog() = default;
    virtual void SetPageSetup(TKelPageSetup* PageSetup) = 0;
    // True when the user confirmed.
    virtual bool ShowModal() = 0;
};
using TKelDestinationDialogFactory = std::function<std::unique_ptr<TKelDestinationDialog>(TComponent* Owner)>;
extern TKelDestinationDialogFactory KelCreateDestinationDialog;

// The status window of one pass. It reports every status the page sends and
// frees itself when the pass ends.
class TKelStatusWindow {
public:
    virtual ~TKelStatusWindow() = default;
    virtual void SetReport(TKelReport* Report) = 0;
    virtual void UpdateStatus(TKelPage* Page, int Stat) = 0;
    virtual void Show() = 0;
};
// The window belongs to itself (or to Owner) once made.
using TKelStatusWindowFactory = std::function<TKelStatusWindow*(TComponent* Owner)>;
extern TKelStatusWindowFactory KelCreateStatusWindow;

// The preview window that shows the page file while it is generated.
class TKelPreviewWindow {
public:
    virtual ~TKelPreviewWindow() = default;
    virtual void SetFormStyle(TKelFormStyle Value) = 0;
    virtual void SetWindowState(TWindowState Value) = 0;
    virtual void SetZoom(TIvoZoom Value) = 0;
    // The page file being recorded; not owned yet.
    virtual void SetIvoFile(TIvoIvoFile* IvoFile) = 0;
    // At the end of the recording the window takes the page file over.
    virtual void AdoptIvoFile(std::unique_ptr<TIvoIvoFile> IvoFile) = 0;
    virtual void SetOnAbort(std::function<void()> Handler) = 0;
    virtual void SetGenerating(bool Value) = 0;
    virtual void UpdatePage() = 0;
    virtual void Show() = 0;
    virtual void ShowModal() = 0;
};
// Owner is the application (nil) or the report's form; a window that is not
// freed by the run belongs to its owner or to the user.
using TKelPreviewWindowFactory = std::function<TKelPreviewWindow*(TComponent* Owner)>;
extern TKelPreviewWindowFactory KelCreatePreviewWindow;

// The printer player: a page-file target that prints the pages it receives,
// each with its recorded settings.
class TKelPrintPlayer {
public:
    virtual ~TKelPrintPlayer() = default;
    // What the page file sends its pages to.
    virtual TIvoFile& Target() = 0;
    virtual int32_t PageNumber() const = 0;
    // Stop after the current page, keeping what was printed.
    virtual void SetStopPrinting(bool Value) = 0;
    // Drop the print job.
    virtual void SetAbortPrinting(bool Value) = 0;
    // The error met while printing; empty when none.
    virtual QString ExceptionText() const = 0;
    // Called after every page and status change.
    virtual void SetOnStatus(std::function<void()> Handler) = 0;
};
using TKelPrintPlayerFactory = std::function<std::unique_ptr<TKelPrintPlayer>()>;
extern TKelPrintPlayerFactory KelCreatePrintPlayer;

enum TKelRtfBorderType : uint8_t { rbtBox, rbtBottom };

// The rich-text writer of a run: bands become paragraphs, labels tabs and
// text. The run ends with Finish (or Discard when the report is dropped);
// until then the file it names is not touched.
class TKelRtfWriter : public TKelLabelRtf {
public:
    virtual ~TKelRtfWriter() = default;
    // Writes the complete document; raises an Exception when it cannot.
    virtual void Finish() = 0;
    // Leaves no document behind (and an older file as it was).
    virtual void Discard() = 0;
    virtual void SetBorderType(TKelRtfBorderType Value) = 0;
    virtual void StartBorder() = 0;
    virtual void EndBorder() = 0;
    // The next paragraph starts a new page.
    virtual void SetPageBreak(bool Value) = 0;
    virtual void ParagraphDefault() = 0;
    virtual void NewParagraph() = 0;
};
using TKelRtfWriterFactory =
    std::function<std::unique_ptr<TKelRtfWriter>(const QString& FileName, TKelPageSetup* PageSetup)>;
extern TKelRtfWriterFactory KelCreateRtfWriter;

// Ends a run's document: Discard, or Finish. Returns the error that kept
// the document from being written; empty when there is none or no writer.
QString KelCloseRtfWriter(std::unique_ptr<TKelRtfWriter> Writer, bool Discard);

}  // namespace ivo
#pragma GCC visibility pop
