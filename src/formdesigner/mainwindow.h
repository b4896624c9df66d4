#pragma once

// The report designer's main window: the palette above, the object
// inspector beside the design surface, and the commands on form files
// (new report, open, save, save as, recent files), on the selection (undo,
// redo, cut, copy, paste, delete) and Run, which runs the form's report
// into the viewer.

#include "host/formfile.h"

#include <QMainWindow>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class QMenu;

namespace ivo {

class TComponentPalette;
class TDesignSurface;
class TObjectInspector;

class TDesignerWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit TDesignerWindow(QWidget* Parent = nullptr);
    ~TDesignerWindow() override;

    TDesignSurface* Surface() const { return FSurface; }
    TObjectInspector* Inspector() const { return FInspector; }
    TComponentPalette* Palette() const { return FPalette; }
    const QString& FileName() const { return FFileName; }
    // The command by its object name ("New", "Open", "Save", "SaveAs",
    // "Run", "Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "SelectAll").
    QAction* Action(const QString& Name) const;

    // A new form with a report dropped on it; asks first when the form
    // holds changes. False when the user kept the old form.
    bool NewReport();
    // Opens a form file; an error is shown and the old form stays.
    bool OpenFile(const QString& FileName);
    // Saves to the current file (Save As without one); false when not saved.
    bool Save();
    bool SaveAs();
    // Saves to FileName through a temporary file, so a failed save keeps
    // the old file; the name becomes the current one.
    bool SaveTo(const QString& FileName);
    // Runs the form's report (loaded afresh, not designing) into the viewer.
    void Run();
    // Asks whether to save changes before they are lost; false to keep them.
    bool MaybeSave();

    QStringList RecentFiles() const;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void CreateActions();
    void UpdateTitle();
    void AddRecentFile(const QString& FileName);
    void FillRecentMenu();
    void ShowError(const QString& Message);
    QAction* MakeAction(const QString& Name, const QString& Text, const QKeySequence& Key);

    TDesignSurface* FSurface;
    TObjectInspector* FInspector;
    TComponentPalette* FPalette;
    QMenu* FRecentMenu = nullptr;
    QString FFileName;
    // Forms whose reports ran into a viewer: the viewer may still show them.
    std::vector<TFormRootPtr> FRunForms;
};

}  // namespace ivo
