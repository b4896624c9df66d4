/*
 * Builds the designer window and carries out its file commands and Run. The constructor puts the
 * palette above a splitter that holds the inspector and the surface. CreateActions then wires the
 * menu actions to the window's methods or straight to surface methods. The menu paths that would
 * drop the current form (New, Open, Open recent, closing) all pass through MaybeSave first.
 * OpenFile and SaveTo store the absolute file name, push it into the recent list kept in QSettings
 * and refresh the title. Run reads the surface's current text into a separate root and keeps that
 * root alive afterwards.
 */
#include "formdesigner/mainwindow.h"

#include "dialogs/ivodialogs.h"
#include "engine/kelmethods.h"
#include "engine/kelrep.h"
#include "formdesigner/designsurface.h"
#include "formdesigner/inspector.h"
#include "formdesigner/palette.h"
#include "host/application.h"
#include "host/dbtables.h"
#include "host/stdctrls.h"
#include "host/typinfo.h"
#include "preview/ivoview.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QSettings>
#include <QSplitter>
#include <QVBoxLayout>

namespace ivo {

namespace {

// The recent list is trimmed to this many entries each time a file is added.
const int MaxRecentFiles = 8;
// Shared by Open and Save As, so both dialogs offer the same choices.
const QString FormFilter = QStringLiteral("Report forms (*.kfm)|*.kfm|All files|*");

// Each call makes a fresh settings object with the same two names, so RecentFiles and
// AddRecentFile read and write one store.
QSettings DesignerSettings()
{
    return QSettings(QStringLiteral("ivo"), QStringLiteral("ivodesigner"));
}

// A database file a form names by a relative path is looked for beside the
// form when the current folder does not hold it, as ivo run does.
void LocateDatabasesBeside(TComponent& Root, const QString& FormFile)
{
    // An unsaved form has no folder to look beside, so the names stay as written.
    if (FormFile.isEmpty())
        return;
    const QDir formFolder = QFileInfo(FormFile).absoluteDir();
    // Only the root's own components are walked; a data set already bound to a database object is
    // left alone.
    for (int i = 0; i < Root.ComponentCount(); ++i) {
        auto* dataSet = dynamic_cast<TDBDataSet*>(Root.Components(i));
        if (!dataSet || dataSet->Database())
            continue;
        const QString named = dataSet->DatabaseName();
        // Empty names, the in-memory database, absolute paths and relative names found from the
        // current folder are all skipped. Example: a form /reports/sales.kfm names sales.db, the
        // current folder has no sales.db, but /reports/sales.db exists; the name becomes
        // /reports/sales.db.
        if (named.isEmpty() || named == QLatin1String(":memory:") || QFileInfo(named).isAbsolute() ||
            QFileInfo::exists(named))
            continue;
        const QString beside = formFolder.filePath(named);
        // When the file is not beside the form either, the name is kept unchanged.
        if (QFileInfo::exists(beside))
            dataSet->SetDatabaseName(beside);
    }
}

}  // namespace

TDesignerWindow::TDesignerWindow(QWidget* Parent) : QMainWindow(Parent)
{
    setObjectName(QStringLiteral("DesignerWindow"));
    // Called before the surface, inspector and palette exist; the palette's constructor reads the
    // palette entries straight away.
    LoadDesignPackages();
    FSurface = new TDesignSurface;
    FInspector = new TObjectInspector(FSurface);
    FPalette = new TComponentPalette(FSurface);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(FPalette);
    auto* splitter = new QSplitter(central);
    splitter->addWidget(FInspector);
    splitter->addWidget(FSurface);
    // Index 1 is the surface, so extra width on resizing goes to it; the inspector starts at 280
    // pixels.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({280, 900});
    layout->addWidget(splitter, 1);
    setCentralWidget(central);
    CreateActions();
    // Keeps the modified mark in the title in step with the surface's modified state.
    connect(FSurface, &TDesignSurface::ModifiedChanged, this, [this] { UpdateTitle(); });
    UpdateTitle();
    resize(1200, 800);
}

TDesignerWindow::~TDesignerWindow() = default;

// Actions are parented to the window and named, which is how Action finds them later; an empty key
// sequence leaves the action without a shortcut.
QAction* TDesignerWindow::MakeAction(const QString& Name, const QString& Text, const QKeySequence& Key)
{
    auto* action = new QAction(Text, this);
    action->setObjectName(Name);
    if (!Key.isEmpty())
        action->setShortcut(Key);
    return action;
}

// Searches the window's children by object name; the grid size choices have no name, so they are
// never found here.
QAction* TDesignerWindow::Action(const QString& Name) const { return findChild<QAction*>(Name); }

void TDesignerWindow::CreateActions()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* newReport = MakeAction(QStringLiteral("New"), QStringLiteral("&New report"), QKeySequence::New);
    connect(newReport, &QAction::triggered, this, [this] { NewReport(); });
    QAction* open = MakeAction(QStringLiteral("Open"), QStringLiteral("&Open..."), QKeySequence::Open);
    // Asks about unsaved changes before showing the dialog, so Cancel leaves the form and the file
    // name as they were.
    connect(open, &QAction::triggered, this, [this] {
        if (!MaybeSave())
            return;
        TOpenDialog dialog(nullptr);
        dialog.SetTitle(QStringLiteral("Open report form"));
        dialog.SetFilter(FormFilter);
        if (dialog.Execute())
            OpenFile(dialog.FileName());
    });
    QAction* save = MakeAction(QStringLiteral("Save"), QStringLiteral("&Save"), QKeySequence::Save);
    connect(save, &QAction::triggered, this, [this] { Save(); });
    QAction* saveAs = MakeAction(QStringLiteral("SaveAs"), QStringLiteral("Save &as..."), QKeySequence::SaveAs);
    connect(saveAs, &QAction::triggered, this, [this] { SaveAs(); });
    QAction* run = MakeAction(QStringLiteral("Run"), QStringLiteral("&Run"), QKeySequence(Qt::Key_F9));
    connect(run, &QAction::triggered, this, [this] { Run(); });
    QAction* quit = MakeAction(QStringLiteral("Quit"), QStringLiteral("&Quit"), QKeySequence::Quit);
    // Goes through close, so closeEvent still asks about unsaved changes.
    connect(quit, &QAction::triggered, this, &QWidget::close);
    file->addActions({newReport, open});
    // The recent submenu sits between Open and Save. It must exist before FillRecentMenu runs,
    // since that method does nothing without it.
    FRecentMenu = file->addMenu(QStringLiteral("Open &recent"));
    FRecentMenu->setObjectName(QStringLiteral("RecentMenu"));
    file->addActions({save, saveAs});
    file->addSeparator();
    file->addAction(run);
    file->addSeparator();
    file->addAction(quit);
    FillRecentMenu();

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    // The undo stack makes these actions and keeps their text and enabled state current; naming
    // them lets Action find them like the others.
    QAction* undo = FSurface->UndoStack()->createUndoAction(this, QStringLiteral("&Undo"));
    undo->setObjectName(QStringLiteral("Undo"));
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = FSurface->UndoStack()->createRedoAction(this, QStringLiteral("&Redo"));
    redo->setObjectName(QStringLiteral("Redo"));
    redo->setShortcut(QKeySequence::Redo);
    QAction* cut = MakeAction(QStringLiteral("Cut"), QStringLiteral("Cu&t"), QKeySequence::Cut);
    // The clipboard and delete commands go straight to the surface, without the window in between.
    connect(cut, &QAction::triggered, FSurface, &TDesignSurface::CutSelection);
    QAction* copy = MakeAction(QStringLiteral("Copy"), QStringLiteral("&Copy"), QKeySequence::Copy);
    connect(copy, &QAction::triggered, FSurface, &TDesignSurface::CopySelection);
    QAction* paste = MakeAction(QStringLiteral("Paste"), QStringLiteral("&Paste"), QKeySequence::Paste);
    connect(paste, &QAction::triggered, FSurface, &TDesignSurface::PasteClipboard);
    QAction* remove = MakeAction(QStringLiteral("Delete"), QStringLiteral("&Delete"), QKeySequence());
    connect(remove, &QAction::triggered, FSurface, &TDesignSurface::DeleteSelection);
    QAction* selectAll = MakeAction(QStringLiteral("SelectAll"), QStringLiteral("Select &all"), QKeySequence::SelectAll);
    connect(selectAll, &QAction::triggered, FSurface, &TDesignSurface::SelectAll);
    edit->addActions({undo, redo});
    edit->addSeparator();
    edit->addActions({cut, copy, paste, remove, selectAll});

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    QAction* snap = MakeAction(QStringLiteral("SnapToGrid"), QStringLiteral("&Snap to grid"), QKeySequence());
    snap->setCheckable(true);
    // The check mark starts from the surface's current setting, and toggling writes it back.
    snap->setChecked(FSurface->SnapToGrid());
    connect(snap, &QAction::toggled, this, [this](bool On) { FSurface->SetSnapToGrid(On); });
    view->addAction(snap);
    QMenu* grid = view->addMenu(QStringLiteral("&Grid size"));
    // Each size is captured by value, so every menu entry sets its own size.
    for (int size : {4, 8, 10, 16}) {
        QAction* choice = grid->addAction(QString::number(size));
        connect(choice, &QAction::triggered, this, [this, size] { FSurface->SetGridSize(size); });
    }
}

void TDesignerWindow::UpdateTitle()
{
    // Qt shows the modified mark at the [*] placeholder once setWindowModified is given true.
    const QString name = FFileName.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(FFileName).fileName();
    setWindowTitle(QStringLiteral("%1[*] - ivodesigner").arg(name));
    setWindowModified(FSurface->IsModified());
}

void TDesignerWindow::ShowError(const QString& Message)
{
    TApplication::MessageBox(Message, QStringLiteral("ivodesigner"), TApplication::MB_OK);
}

bool TDesignerWindow::MaybeSave()
{
    // With nothing to lose, callers go on without a prompt.
    if (!FSurface->IsModified())
        return true;
    const QString name = FFileName.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(FFileName).fileName();
    const int answer = TApplication::MessageBox(QStringLiteral("Save the changes to %1?").arg(name),
                                                QStringLiteral("ivodesigner"), TApplication::MB_YESNOCANCEL);
    // Yes passes on Save's result, so a cancelled Save As dialog or a failed write also keeps the
    // form. No discards the changes and Cancel keeps them. With no display and no OnMessageBox
    // hook, MessageBox answers Yes, so the changes are saved.
    if (answer == TApplication::IDYES)
        return Save();
    return answer == TApplication::IDNO;
}

bool TDesignerWindow::NewReport()
{
    if (!MaybeSave())
        return false;
    FSurface->NewForm();
    FFileName.clear();
    // A report is dropped only when its class is registered; if creating it fails, the error is
    // shown and the new empty form stays.
    if (const TClassEntry* report = FindClassEntry(QStringLiteral("TKelReport"))) {
        try {
            FSurface->CreateComponent(*report->Info, nullptr, Bounds(8, 8, 0, 0));
        } catch (const Exception& e) {
            ShowError(e.Message());
        }
    }
    // The report's page and bands arrive through the messages it posts; the
    // new form starts unmodified once they have.
    FSurface->SettleAsUnmodified();
    UpdateTitle();
    return true;
}

bool TDesignerWindow::OpenFile(const QString& FileName)
{
    QFile file(FileName);
    // When the file cannot be read, or LoadFormText raises, the current file name and the recent
    // list stay unchanged.
    if (!file.open(QIODevice::ReadOnly)) {
        ShowError(QStringLiteral("Cannot open form file %1: %2").arg(FileName, file.errorString()));
        return false;
    }
    try {
        FSurface->LoadFormText(file.readAll(), FileName);
    } catch (const Exception& e) {
        ShowError(e.Message());
        return false;
    }
    // Stored as an absolute path, so each file has one spelling in the recent list and removeAll
    // finds repeats.
    FFileName = QFileInfo(FileName).absoluteFilePath();
    AddRecentFile(FFileName);
    UpdateTitle();
    return true;
}

bool TDesignerWindow::Save()
{
    // No file name means the form was never saved or loaded, so the user is asked for one.
    return FFileName.isEmpty() ? SaveAs() : SaveTo(FFileName);
}

bool TDesignerWindow::SaveAs()
{
    TSaveDialog dialog(nullptr);
    dialog.SetTitle(QStringLiteral("Save report form"));
    dialog.SetFilter(FormFilter);
    dialog.SetDefaultExt(QStringLiteral("kfm"));
    // The dialog starts on the current file, which is empty for a new form.
    dialog.SetFileName(FFileName);
    // A cancelled dialog counts as not saved, and MaybeSave turns that into keeping the form.
    if (!dialog.Execute())
        return false;
    return SaveTo(dialog.FileName());
}

bool TDesignerWindow::SaveTo(const QString& FileName)
{
    try {
        // On an exception the file name and the modified state are left unchanged.
        SaveForm(*FSurface->Form(), FileName);
    } catch (const Exception& e) {
        ShowError(e.Message());
        return false;
    }
    FFileName = QFileInfo(FileName).absoluteFilePath();
    // Cleared only after the write succeeded, so a failed save still counts as unsaved.
    FSurface->SetUnmodified();
    AddRecentFile(FFileName);
    UpdateTitle();
    return true;
}

void TDesignerWindow::Run()
{
    // ReadForm resolves names through this table, which is filled with the standard methods.
    TMethodTable methods;
    KelAddStandardMethods(methods);
    TFormRootPtr root(new TFormRoot(nullptr));
    try {
        // Reads the surface's current text, so unsaved edits run too and the design form is not
        // touched. An unsaved form is read under the name Untitled.
        ReadForm(FSurface->FormText(), FFileName.isEmpty() ? QStringLiteral("Untitled") : FFileName, *root,
                 methods.Resolver());
    } catch (const Exception& e) {
        ShowError(e.Message());
        return;
    }
    LocateDatabasesBeside(*root, FFileName);
    TKelReport* report = nullptr;
    // The first top-level report wins; any later ones are ignored.
    for (int i = 0; i < root->ComponentCount() && !report; ++i)
        report = dynamic_cast<TKelReport*>(root->Components(i));
    if (!report || !report->Page()) {
        ShowError(QStringLiteral("The form holds no report with a page to run."));
        return;
    }
    // The viewer, and the status window the run shows while it works.
    IvoInstallViewer();
    IvoInstallDialogs();
    TKelPage* page = report->Page();
    // Sets up an on-screen, non-modal run: no prompt, no preview handler from the form, output to
    // the screen, and a preview that does not block the designer.
    report->SetPrompt(false);
    page->OnPreview = nullptr;
    page->PageSetup()->SetDestination(destScreen);
    page->PageSetup()->PreviewSettings()->SetModalPreview(mpNonModal);
    try {
        report->Run();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
    // Kept whether or not the run succeeded, since a non-modal viewer may still use the root's
    // components after Run returns. The roots are freed only with the window.
    FRunForms.push_back(std::move(root));
}

QStringList TDesignerWindow::RecentFiles() const
{
    return DesignerSettings().value(QStringLiteral("recentFiles")).toStringList();
}

void TDesignerWindow::AddRecentFile(const QString& FileName)
{
    // Moves the name to the front. Example: with eight entries a to h, adding c gives c, a, b, d
    // to h. Adding a new i makes nine entries, so h is dropped.
    QStringList files = RecentFiles();
    files.removeAll(FileName);
    files.prepend(FileName);
    while (files.size() > MaxRecentFiles)
        files.removeLast();
    DesignerSettings().setValue(QStringLiteral("recentFiles"), files);
    FillRecentMenu();
}

void TDesignerWindow::FillRecentMenu()
{
    if (!FRecentMenu)
        return;
    // The old entries go before the list is read again, so the menu shows the stored list in its
    // order.
    FRecentMenu->clear();
    const QStringList files = RecentFiles();
    for (const QString& file : files) {
        // The menu text is the bare file name; the full path is in the tool tip and in the copy
        // the entry captures and opens.
        QAction* action = FRecentMenu->addAction(QFileInfo(file).fileName());
        action->setToolTip(file);
        connect(action, &QAction::triggered, this, [this, file] {
            if (MaybeSave())
                OpenFile(file);
        });
    }
    // An empty list leaves the submenu greyed out.
    FRecentMenu->setEnabled(!files.isEmpty());
}

void TDesignerWindow::closeEvent(QCloseEvent* Event)
{
    // Ignoring the event keeps the window open when the user cancels or the save fails.
    if (MaybeSave())
        Event->accept();
    else
        Event->ignore();
}

}  // namespace ivo
