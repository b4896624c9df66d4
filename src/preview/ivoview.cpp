/*
 * Implements the viewer window built around two previews. The constructor lays out a toolbar, a
 * find bar, and left and right previews split by a draggable divider from one table; FormCreate
 * then sizes the window, styles the controls, builds the menu and dialogs and wires the handlers.
 * FCurrentPreview is the pane that page moves, zoom, saving, printing and find act on.
 * SelectPreview switches it, and UpdatePage refreshes the page label, load meter and caption from
 * it. FViewerMode holds the generating and printing flags that UpdateControls turns into enabled
 * states, and free functions open a file in a modal viewer or install the viewer as the engine's
 * preview factory at startup.
 */
#include "preview/ivoview.h"

#include "host/application.h"
#include "host/streams.h"
#include "host/sysutils.h"
#include "output/ivolib.h"
#include "preview/ivogoto.h"
#include "preview/ivopstat.h"
#include "rtf/ivoxport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace ivo {

// Starting folder of the open and save dialogs.
QString IvoViewerDir;
// Called with each new viewer at the end of FormCreate, when set.
TIvoViewEvent IvoViewEvent;
TIvoViewer* IvoViewer = nullptr;
// When set, PrintClick asks it for the printer setup and page range; a false answer cancels the
// print.
TIvoPrintDestinationDialog IvoPrintDestination;
// When set and returning true, PrinterSetupClick reads the chosen settings back into the preview's
// setup.
std::function<bool()> IvoPrinterSetupDialog;

namespace {

// Item indexes are cast straight to TIvoZoom in ApplyZoomChoice, SelectPreview and PreviewWheel,
// so this order has to match that enum.
const QStringList ZoomChoices = {
    QStringLiteral("200%"),       QStringLiteral("150%"),        QStringLiteral("100%"), QStringLiteral("75%"),
    QStringLiteral("50%"),        QStringLiteral("25%"),         QStringLiteral("10%"),  QStringLiteral("Page Width"),
    QStringLiteral("Page Height"), QStringLiteral("Whole Page"),
};

// This is dialog filter index 1; the export filters follow from index 2.
const QString PageFileFilter = QStringLiteral("Ivo File (*.ivo)|*.ivo");

// Collects the texts a page draws.
struct TPageText {
    QString Text;
    template <class R>
    void operator()(const R&) {}
    void operator()(const TIvoRecTextout& R) { Add(R.Text); }
    void operator()(const TIvoRecPTextout& R) { Add(R.Text.Text); }
    void operator()(const TIvoRecExtTextout& R) { Add(R.Text.Text); }
    void operator()(const TIvoRecTextRect& R) { Add(R.Text); }
    void operator()(const TIvoRecTextJustify& R) { Add(R.Text); }
    // Record kinds the visitor does not know are skipped.
    void Unknown(int16_t) {}
    void Add(const QString& Part)
    {
        Text += Part;
        Text += QLatin1Char('\n');
    }
};

}  // namespace

TIvoViewer::TIvoViewer(TComponent* AOwner) : TForm(AOwner)
{
    SetCaption(QStringLiteral("Ivo Viewer"));
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    font.SetHeight(-13);
    SetFont(&font);
    // The table of the window's components: name, class, parent, bounds,
    // caption, alignment, hint.
    CreateFormItems(*this, {
        {QStringLiteral("ToolBar"), MakeControl<TPanel>, {}, Rect(0, 0, 640, 37), {}, alTop},
        {QStringLiteral("btnOpen"), MakeControl<TSpeedButton>, QStringLiteral("ToolBar"), Rect(4, 6, 29, 31), {}, alNone, QStringLiteral("Open Report")},
        {QStringLiteral("btnSave"), MakeControl<TSpeedButton>, QStringLiteral("ToolBar"), Rect(30, 6, 55, 31), {}, alNone, QStringLiteral("Save Report")},
        {QStringLiteral("sendprinter"), MakeControl<TSpeedButton>, QStringLiteral("ToolBar"), Rect(56, 6, 81, 31), {}, alNone, QStringLiteral("Send To Printer, Right-Click to skip prompt")},
        {QStringLiteral("btnClose"), MakeControl<TSpeedButton>, QStringLiteral("ToolBar"), Rect(86, 6, 146, 31), QStringLiteral("&Close"), alNone, QStringLiteral("Close the Preview Window")},
        {QStringLiteral("ZoomValues"), MakeControl<TComboBox>, QStringLiteral("ToolBar"), Rect(152, 7, 262, 30), {}, alNone, QStringLiteral("Double Click Toolbar for Zoom Toggle between Page/100%")},
        {QStringLiteral("firstpage"), MakeControl<TSpeedButton>, QStringLiteral("ToolBar"), Rect(268, 6, 293, 31), {}, alNone, QStringLiteral("First Page")},
        {QStringLiteral("PreviousPage"), MakeControl<TSpeedButton>, QStringLiteral("ToolBar"), Rect(294, 6, 319, 31), {}, alNone, QStringLiteral("Previous Page")},
        {QStringLiteral("PageNum"), MakeControl<TLabel>, QStringLiteral("ToolBar"), Rect(320, 10, 420, 28), {}, alNone, QStringLiteral("Double Click for Jump to specific page")},
        {QStringLiteral("NextPage"), MakeControl<TSpeedButton>, QStringLiteral("ToolBar"), Rect(421, 6, 446, 31), {}, alNone, QStringLiteral("Next Page")},
        {QStringLiteral("LastPage"), MakeControl<TSpeedButton>, QStringLiteral("ToolBar"), Rect(447, 6, 472, 31), {}, alNone, QStringLiteral("Last Page")},
        {QStringLiteral("LoadMeter"), MakeControl<TIvoMeter>, QStringLiteral("ToolBar"), Rect(478, 9, 578, 28)},
        {QStringLiteral("Stop"), MakeControl<TSpeedButton>, QStringLiteral("ToolBar"), Rect(584, 6, 609, 31), {}, alNone, QStringLiteral("Abort Report")},
        {QStringLiteral("FindBar"), MakeControl<TPanel>, {}, Rect(0, 448, 640, 480), {}, alBottom},
        {QStringLiteral("FindLabel"), MakeControl<TLabel>, QStringLiteral("FindBar"), Rect(8, 7, 44, 25), QStringLiteral("Find:")},
        {QStringLiteral("FindText"), MakeControl<TEdit>, QStringLiteral("FindBar"), Rect(48, 4, 248, 28)},
        {QStringLiteral("FindPrevious"), MakeControl<TButton>, QStringLiteral("FindBar"), Rect(254, 4, 334, 28), QStringLiteral("&Previous")},
        {QStringLiteral("FindNext"), MakeControl<TButton>, QStringLiteral("FindBar"), Rect(338, 4, 418, 28), QStringLiteral("&Next")},
        {QStringLiteral("FindStatus"), MakeControl<TLabel>, QStringLiteral("FindBar"), Rect(426, 7, 560, 25)},
        {QStringLiteral("FindClose"), MakeControl<TButton>, QStringLiteral("FindBar"), Rect(564, 4, 594, 28), QStringLiteral("X")},
        {QStringLiteral("CursorPosition"), MakeControl<TPanel>, {}, Rect(0, 37, 1, 480), {}, alRight},
        {QStringLiteral("RightPreview"), MakeControl<TIvoPreview>, {}, Rect(320, 37, 640, 480), {}, alRight},
        {QStringLiteral("Divider"), MakeControl<TPanel>, {}, Rect(316, 37, 320, 480), {}, alRight},
        {QStringLiteral("LeftPreview"), MakeControl<TIvoPreview>, {}, Rect(0, 37, 316, 480), {}, alClient},
    });
    // FormCreate runs once every named component exists, since it looks them up by name.
    FormCreate();
}

TIvoViewer::~TIvoViewer()
{
    // The controls go while the viewer is whole: their handlers point here.
    if (!ComponentState().Contains(csDestroying)) {
        Destroying();
        BeforeDestruction();
    }
    // The global pointer is cleared only when it still refers to this viewer.
    if (IvoViewer == this)
        IvoViewer = nullptr;
}

void TIvoViewer::FormCreate()
{
    FGenerating = false;
    ShowFirst = true;
    // Portrait shape: the height is 90% of the screen height, the width three quarters of that but
    // at most 90% of the screen width. On 1920x1080 that is 972 high and min(729, 1728) = 729
    // wide.
    const int height = ScreenHeight() * 9 / 10;
    const int width = std::min(height * 3 / 4, ScreenWidth() * 9 / 10);
    SetBounds(ScreenWidth() / 20, ScreenHeight() / 20, width, height);

    ComponentNamed<TSpeedButton>(*this, QStringLiteral("btnOpen")).SetGlyph(gkOpen);
    ComponentNamed<TSpeedButton>(*this, QStringLiteral("btnSave")).SetGlyph(gkSave);
    ComponentNamed<TSpeedButton>(*this, QStringLiteral("sendprinter")).SetGlyph(gkPrint);
    ComponentNamed<TSpeedButton>(*this, QStringLiteral("firstpage")).SetGlyph(gkFirst);
    ComponentNamed<TSpeedButton>(*this, QStringLiteral("PreviousPage")).SetGlyph(gkPrevious);
    ComponentNamed<TSpeedButton>(*this, QStringLiteral("NextPage")).SetGlyph(gkNext);
    ComponentNamed<TSpeedButton>(*this, QStringLiteral("LastPage")).SetGlyph(gkLast);
    StopButton().SetGlyph(gkStop);
    // Stop is enabled only while generating; SetGenerating switches it.
    StopButton().SetEnabled(false);
    TSpeedButton& close = ComponentNamed<TSpeedButton>(*this, QStringLiteral("btnClose"));
    TFont bold;
    bold.Assign(Font());
    bold.SetStyle(TFontStyles{fsBold});
    close.SetFont(&bold);

    ZoomValues().SetStyle(csDropDownList);
    ZoomValues().SetItems(ZoomChoices);
    // The combo box starts on 100%, the preview's own starting zoom.
    ZoomValues().SetItemIndex(az100);
    PageNum().SetAlignment(taCenter);
    LoadMeter().SetBackGroundColor(clWhite);
    LoadMeter().SetMeterColor(clYellow);
    LoadMeter().SetBorderStyle(bsSingle);

    for (TIvoPreview* preview : {&LeftPreview(), &RightPreview()}) {
        preview->HorzScrollBar()->SetIncrement(24);
        preview->VertScrollBar()->SetIncrement(24);
    }
    // The right pane is prepared at half the width but stays hidden until Two Page is turned on.
    RightPreview().SetWidth(Width() / 2);
    RightPreview().SetVisible(false);
    Divider().SetWidth(4);
    Divider().SetCursor(crHSplit);
    Divider().SetVisible(false);
    FindBar().SetVisible(false);
    FindBar().SetBevelOuter(bvNone);
    CursorPosition().SetWidth(1);
    CursorPosition().SetColor(clBlack);
    CursorPosition().SetBevelOuter(bvNone);
    // This one-pixel black panel is the line that follows the pointer while the divider is
    // dragged.
    CursorPosition().SetVisible(false);

    CreateMenu();
    auto* open = new TOpenDialog(this);
    open->SetName(QStringLiteral("OpenFileDialog"));
    open->SetDefaultExt(QStringLiteral("Ivo"));
    open->SetFileName(QStringLiteral("IvoFile.ivo"));
    open->SetFilter(QStringLiteral("Ivo File (*.ivo)|*.ivo|All Files (*.*)|*.*"));
    open->SetInitialDir(IvoViewerDir);
    auto* save = new TSaveDialog(this);
    save->SetName(QStringLiteral("SaveFileDialog"));
    save->SetFileName(QStringLiteral("IvoFile.ivo"));
    save->SetInitialDir(IvoViewerDir);
    // Changing the file type in the save dialog rewrites the extension of the typed name.
    save->OnTypeChange = [this](TPersistent* Sender) { SaveTypeChange(Sender); };

    AttachHandlers();
    FCurrentPreview = &LeftPreview();
    SelectPreview(&LeftPreview());
    // With key preview the form's KeyDown sees keys before the focused control.
    SetKeyPreview(true);
    UpdatePage();
    if (IvoViewEvent)
        IvoViewEvent(this);
}

void TIvoViewer::CreateMenu()
{
    FMainMenu = new TMainMenu(this);
    FMainMenu->SetName(QStringLiteral("MainMenu"));
    struct TItem {
        QString Parent;
        QString Name;
        QString Caption;
        QString ShortCut;
        void (TIvoViewer::*Handler)(TPersistent*);
    };
    // Rows are added in order and each parent is looked up by name, so a parent row must come
    // before its children.
    const TItem items[] = {
        {{}, QStringLiteral("File1"), QStringLiteral("&File"), {}, nullptr},
        {QStringLiteral("File1"), QStringLiteral("Open1"), QStringLiteral("&Open"), QStringLiteral("Ctrl+O"), &TIvoViewer::OpenClick},
        {QStringLiteral("File1"), QStringLiteral("Close1"), QStringLiteral("&Close"), {}, &TIvoViewer::CloseFileClick},
        {QStringLiteral("File1"), QStringLiteral("N1"), QStringLiteral("-"), {}, nullptr},
        {QStringLiteral("File1"), QStringLiteral("Save1"), QStringLiteral("&Save"), QStringLiteral("Ctrl+S"), &TIvoViewer::SaveClick},
        {QStringLiteral("File1"), QStringLiteral("N2"), QStringLiteral("-"), {}, nullptr},
        {QStringLiteral("File1"), QStringLiteral("PrintSetup1"), QStringLiteral("Printer Setup"), {}, &TIvoViewer::PrinterSetupClick},
        {QStringLiteral("File1"), QStringLiteral("Print1"), QStringLiteral("Print"), QStringLiteral("Ctrl+P"), &TIvoViewer::PrintClick},
        {QStringLiteral("File1"), QStringLiteral("N3"), QStringLiteral("-"), {}, nullptr},
        {QStringLiteral("File1"), QStringLiteral("Exit1"), QStringLiteral("&Exit"), {}, &TIvoViewer::ExitClick},
        {{}, QStringLiteral("Options1"), QStringLiteral("&Options"), {}, nullptr},
        {QStringLiteral("Options1"), QStringLiteral("Synchronize1"), QStringLiteral("&Synchronize"), {}, &TIvoViewer::SynchronizeClick},
        {QStringLiteral("Options1"), QStringLiteral("Toolbar1"), QStringLiteral("&Toolbar"), {}, &TIvoViewer::ToolbarMenuClick},
        {QStringLiteral("Options1"), QStringLiteral("TwoPage1"), QStringLiteral("Two Pa&ge"), {}, &TIvoViewer::TwoPageClick},
        {QStringLiteral("Options1"), QStringLiteral("Find1"), QStringLiteral("&Find..."), QStringLiteral("Ctrl+F"), &TIvoViewer::FindClick},
        {{}, QStringLiteral("Navigate1"), QStringLiteral("&Navigate"), {}, nullptr},
        {QStringLiteral("Navigate1"), QStringLiteral("NextPage1"), QStringLiteral("Next Page"), {}, &TIvoViewer::NextPageClick},
        {QStringLiteral("Navigate1"), QStringLiteral("PreviousPage1"), QStringLiteral("Previous Page"), {}, &TIvoViewer::PriorPageClick},
        {QStringLiteral("Navigate1"), QStringLiteral("FirstPage1"), QStringLiteral("First Page"), {}, &TIvoViewer::FirstPageClick},
        {QStringLiteral("Navigate1"), QStringLiteral("LastPage1"), QStringLiteral("Last Page"), {}, &TIvoViewer::LastPageClick},
        {QStringLiteral("Navigate1"), QStringLiteral("JumpToPage1"), QStringLiteral("Jump To Page"), {}, &TIvoViewer::JumpToPageClick},
        {{}, QStringLiteral("Help1"), QStringLiteral("Help"), {}, nullptr},
        {QStringLiteral("Help1"), QStringLiteral("KeyboardHelp1"), QStringLiteral("Keyboard Help"), {}, &TIvoViewer::KeyboardHelpClick},
    };
    for (const TItem& row : items) {
        // Each item is owned by the viewer and then attached under its parent menu.
        auto* item = new TMenuItem(this);
        item->SetName(row.Name);
        item->SetCaption(row.Caption);
        item->SetShortCut(row.ShortCut);
        // Separators and top-level menus have no handler.
        if (row.Handler)
            item->OnClick = [this, handler = row.Handler](TPersistent* Sender) { (this->*handler)(Sender); };
        TMenuItem* parent = row.Parent.isEmpty() ? FMainMenu->Items() : &MenuItem(row.Parent);
        parent->Add(item);
    }
    // The toolbar starts visible, so its item starts checked.
    MenuItem(QStringLiteral("Toolbar1")).SetChecked(true);
    SetMenu(FMainMenu);
}

void TIvoViewer::AttachHandlers()
{
    const auto button = [this](const char* Name) -> TSpeedButton& {
        return ComponentNamed<TSpeedButton>(*this, QString::fromLatin1(Name));
    };
    button("btnOpen").OnClick = [this](TPersistent* S) { OpenClick(S); };
    button("btnSave").OnClick = [this](TPersistent* S) { SaveClick(S); };
    button("sendprinter").OnClick = [this](TPersistent* S) { PrintClick(S); };
    // A right-button release prints every page without the destination dialog.
    button("sendprinter").OnMouseUp = [this](TPersistent*, TMouseButton Button, TShiftState, int, int) {
        if (Button == mbRight)
            CallGuarded([this] { PrintWithoutPrompt(); });
    };
    button("btnClose").OnClick = [this](TPersistent* S) { ExitClick(S); };
    button("firstpage").OnClick = [this](TPersistent* S) { FirstPageClick(S); };
    button("PreviousPage").OnClick = [this](TPersistent* S) { PriorPageClick(S); };
    button("NextPage").OnClick = [this](TPersistent* S) { NextPageClick(S); };
    button("LastPage").OnClick = [this](TPersistent* S) { LastPageClick(S); };
    StopButton().OnClick = [this](TPersistent* S) { StopClick(S); };
    PageNum().OnDblClick = [this](TPersistent* S) { JumpToPageClick(S); };
    ZoomValues().OnChange = [this](TPersistent* S) { ZoomValuesChange(S); };
    ToolBar().OnDblClick = [this](TPersistent* S) { ToolBarDblClick(S); };
    Divider().OnMouseDown = [this](TPersistent* S, TMouseButton B, TShiftState Sh, int X, int Y) {
        DividerMouseDown(S, B, Sh, X, Y);
    };
    Divider().OnMouseMove = [this](TPersistent* S, TShiftState Sh, int X, int Y) { DividerMouseMove(S, Sh, X, Y); };
    Divider().OnMouseUp = [this](TPersistent* S, TMouseButton B, TShiftState Sh, int X, int Y) {
        DividerMouseUp(S, B, Sh, X, Y);
    };
    FindText().OnChange = [this](TPersistent* S) { FindTextChange(S); };
    // Enter searches forward, Shift+Enter backward, and Escape closes the bar; Key is zeroed so
    // the key is treated as handled.
    FindText().OnKeyDown = [this](TPersistent*, uint16_t& Key, TShiftState Shift) {
        if (Key == VK_RETURN) {
            Shift.Contains(ssShift) ? FindPreviousClick(this) : FindNextClick(this);
            Key = 0;
        } else if (Key == VK_ESCAPE) {
            FindCloseClick(this);
            Key = 0;
        }
    };
    ComponentNamed<TButton>(*this, QStringLiteral("FindNext")).OnClick = [this](TPersistent* S) { FindNextClick(S); };
    ComponentNamed<TButton>(*this, QStringLiteral("FindPrevious")).OnClick = [this](TPersistent* S) {
        FindPreviousClick(S);
    };
    ComponentNamed<TButton>(*this, QStringLiteral("FindClose")).OnClick = [this](TPersistent* S) { FindCloseClick(S); };
    // Each handler captures its own preview, so a click makes that pane current and scroll or
    // wheel events act on the pane that sent them.
    for (TIvoPreview* preview : {&LeftPreview(), &RightPreview()}) {
        preview->OnClick = [this, preview](TPersistent*) { SelectPreview(preview); };
        preview->OnHorzScroll = [this, preview](TPersistent*) { PreviewScrolled(preview, sbHorizontal); };
        preview->OnVertScroll = [this, preview](TPersistent*) { PreviewScrolled(preview, sbVertical); };
        preview->OnMouseWheel = [this, preview](TPersistent*, TShiftState Shift, int Delta, TPoint, bool& Handled) {
            PreviewWheel(preview, Shift, Delta, Handled);
        };
    }
}

// --- State ---

void TIvoViewer::SetIvoFile(TIvoIvoFile* AF)
{
    // A new file resets the meter, marks generation as running and asks for the first page to be
    // redrawn once it is available; the file's own printer setup is copied before loading so the
    // preview starts from it.
    LoadMeter().SetProgress(0);
    SetGenerating(true);
    ShowFirst = true;
    if (AF)
        FCurrentPreview->SetIvoPrinterSetup(AF->IvoPrinterSetup());
    FCurrentPreview->LoadFromIvoFile(AF);
}

void TIvoViewer::AdoptIvoFile(std::unique_ptr<TIvoIvoFile> IvoFile)
{
    TIvoIvoFile* file = IvoFile.get();
    TIvoPreview* holder = FCurrentPreview;
    // The pane already showing the file takes ownership, so it stays shown; if neither shows it,
    // the current pane adopts it, and if both do, the right pane (checked last) wins.
    for (TIvoPreview* preview : {&LeftPreview(), &RightPreview()})
        if (preview->IvoFile() == file)
            holder = preview;
    holder->AdoptIvoFile(std::move(IvoFile));
}

void TIvoViewer::SetOnAbort(std::function<void()> Handler)
{
    // Wraps the plain callback as a notify event; an empty handler clears OnAbort.
    if (Handler)
        OnAbort = [Handler = std::move(Handler)](TPersistent*) { Handler(); };
    else
        OnAbort = nullptr;
}

void TIvoViewer::SetFormStyle(TKelFormStyle Value)
{
    // Any style other than MDI child or stay-on-top gives a normal form.
    switch (Value) {
    case pfsMDIChild: TForm::SetFormStyle(fsMDIChild); break;
    case pfsStayOnTop: TForm::SetFormStyle(fsStayOnTop); break;
    default: TForm::SetFormStyle(fsNormal); break;
    }
}

void TIvoViewer::SetGenerating(bool Value)
{
    FGenerating = Value;
    StopButton().SetEnabled(Value);
    if (Value)
        FViewerMode.Include(vmGenerating);
    else
        FViewerMode.Exclude(vmGenerating);
    // UpdateControls reads FViewerMode, so it must follow the mode change.
    UpdateControls();
}

void TIvoViewer::UpdateControls()
{
    // The File menu and Save are enabled only when neither generating nor printing. The toolbar is
    // disabled only while printing, so Stop stays usable during generation.
    const bool idle = FViewerMode.Empty();
    MenuItem(QStringLiteral("File1")).SetEnabled(idle);
    MenuItem(QStringLiteral("File1")).SubMenu()->setEnabled(idle);
    ComponentNamed<TSpeedButton>(*this, QStringLiteral("btnSave")).SetEnabled(idle);
    ToolBar().SetEnabled(!FViewerMode.Contains(vmPrinting));
}

void TIvoViewer::UpdatePage()
{
    const float percent = FCurrentPreview->LoadPercent();
    // The percentage is rounded to nearest, e.g. 99.6 shows as 100.
    LoadMeter().SetProgress(int(std::lround(percent)));
    PageNum().SetCaption(QStringLiteral("Page: %1/%2").arg(FCurrentPreview->Page()).arg(FCurrentPreview->PageCount()));
    // The current page is redrawn once, after a second page exists or loading reaches 100%;
    // ShowFirst keeps this to once per file.
    if (ShowFirst && (FCurrentPreview->PageCount() > 1 || percent >= 100.0f)) {
        ShowFirst = false;
        FCurrentPreview->Invalidate();
        if (FCurrentPreview->HandleAllocated())
            FCurrentPreview->ClientWidget()->update();
    }
    const QString description = FCurrentPreview->Description();
    SetCaption(description.isEmpty() ? QStringLiteral("Ivo Viewer") : description);
    // Generation ends by itself at 100%, which disables Stop and re-enables the File menu.
    if (percent >= 100.0f && FGenerating)
        SetGenerating(false);
}

void TIvoViewer::SelectPreview(TIvoPreview* Preview)
{
    FCurrentPreview = Preview;
    // The single border marks the selected pane; the combo box then shows that pane's zoom choice.
    Preview->SetBorderStyle(bsSingle);
    OtherPreview().SetBorderStyle(bsNone);
    UpdatePage();
    ZoomValues().SetItemIndex(Preview->IvoZoom());
}

TIvoPreview& TIvoViewer::OtherPreview() const
{
    return FCurrentPreview == &LeftPreview() ? RightPreview() : LeftPreview();
}

void TIvoViewer::SetZoom(TIvoZoom Value)
{
    // Going through the combo box handler means Synchronize applies just as it does for a user's
    // choice.
    ZoomValues().SetItemIndex(Value);
    ZoomValuesChange(&ZoomValues());
}

float TIvoViewer::GetLoadPercent() const
{
    return FCurrentPreview->LoadPercent();
}

// --- Commands ---

void TIvoViewer::OpenClick(TPersistent*)
{
    if (!OpenFileDialog().Execute())
        return;
    // When both panes show the same file, CloseFileClick first hands it to the other pane, so the
    // other pane keeps it while this pane loads the new file.
    if (LeftPreview().IvoFile() && LeftPreview().IvoFile() == RightPreview().IvoFile())
        CloseFileClick(this);
    try {
        // A load error is reported rather than thrown, and the page label is refreshed either way.
        FCurrentPreview->LoadFromFile(OpenFileDialog().FileName());
    } catch (const std::exception& E) {
        TApplication::HandleException(E);
    }
    UpdatePage();
}

void TIvoViewer::CloseFileClick(TPersistent*)
{
    TIvoPreview& other = OtherPreview();
    // The pointer is read before closing so it can be compared with the other pane afterwards;
    // released is null when the current pane did not own the file.
    TIvoIvoFile* file = FCurrentPreview->IvoFile();
    std::unique_ptr<TIvoIvoFile> released = FCurrentPreview->CloseIvoFile();
    // The other preview still shows a shared file: it keeps it alive.
    if (released && other.IvoFile() == file)
        other.AdoptIvoFile(std::move(released));
    FCurrentPreview->Invalidate();
    UpdatePage();
}

QString TIvoViewer::SaveFilter() const
{
    // Fields alternate between display name and pattern, as in "Ivo File
    // (*.ivo)|*.ivo|Name|*.ext", so export filter n sits at dialog index n + 2.
    QString filter = PageFileFilter;
    if (const TIvoExportFilterList* filters = ExportFiltersList())
        for (const TIvoExportFilter* exportFilter : *filters)
            filter += QLatin1Char('|') + exportFilter->DisplayName() + QLatin1Char('|') + exportFilter->FileExtension();
    return filter;
}

QString TIvoViewer::NameForFileType(const QString& FileName, int FilterIndex) const
{
    const QFileInfo info(FileName);
    QString extension = QStringLiteral(".ivo");
    const TIvoExportFilterList* filters = ExportFiltersList();
    // Index 1 (the page file), or any index outside the export filters, keeps .ivo.
    if (FilterIndex >= 2 && filters && FilterIndex - 2 < int(filters->size())) {
        QString pattern = (*filters)[size_t(FilterIndex - 2)]->FileExtension();
        if (!pattern.endsWith(QLatin1Char(';')))
            pattern += QLatin1Char(';');
        const QString current = QLatin1Char('.') + info.suffix();
        // A trailing ";" is added so every pattern entry ends in one. A current suffix found in
        // the list is kept; otherwise the first extension is taken, e.g. with "*.htm;*.html"
        // report.txt gives dot 1 and semicolon 5, so mid(1, 4) = ".htm".
        if (pattern.contains(QLatin1Char('*') + current + QLatin1Char(';'), Qt::CaseInsensitive)) {
            extension = current;
        } else {
            const qsizetype dot = pattern.indexOf(QLatin1Char('.'));
            const qsizetype semicolon = pattern.indexOf(QLatin1Char(';'));
            // A pattern without a dot gives no extension at all.
            extension = dot >= 0 ? pattern.mid(dot, semicolon - dot) : QString();
        }
    }
    // The folder and the last suffix are dropped, e.g. /tmp/a.b.txt gives a.b plus the chosen
    // extension.
    return info.completeBaseName() + extension;
}

void TIvoViewer::SaveTypeChange(TPersistent*)
{
    TSaveDialog& dialog = SaveFileDialog();
    dialog.SetDialogFileName(NameForFileType(dialog.FileName(), dialog.FilterIndex()));
}

void TIvoViewer::SaveClick(TPersistent*)
{
    TIvoIvoFile* file = FCurrentPreview->IvoFile();
    if (!file)
        return;
    TSaveDialog& dialog = SaveFileDialog();
    // The file's own name is offered when it has one.
    if (!file->FileName().isEmpty())
        dialog.SetFileName(file->FileName());
    dialog.SetFilter(SaveFilter());
    if (!dialog.Execute())
        return;
    try {
        // Index 1, or 0 when the dialog reports none, saves as a page file and forces the .ivo
        // extension, e.g. out.txt in a folder is saved as out.ivo in that folder.
        if (dialog.FilterIndex() <= 1) {
            const QFileInfo chosen(dialog.FileName());
            FCurrentPreview->SaveToFile(chosen.path() + QLatin1Char('/') + chosen.completeBaseName() + QStringLiteral(".ivo"));
        } else {
            ExportThroughFilter(dialog.FilterIndex(), dialog.FileName());
        }
    } catch (const std::exception& E) {
        TApplication::HandleException(E);
    }
}

void TIvoViewer::ExportThroughFilter(int FilterNumber, const QString& FileName)
{
    const TIvoExportFilterList* filters = ExportFiltersList();
    // Filter number 2 is the first export filter; numbers past the end of the list do nothing.
    if (!filters || FilterNumber - 2 >= int(filters->size()))
        return;
    TIvoExportFilter* filter = (*filters)[size_t(FilterNumber - 2)];
    TIvoIvoFile* file = FCurrentPreview->IvoFile();
    // A file kept on disk (spilled, or a long one read where it lies) is not
    // copied into memory for the filter either.
    const bool spilled = file->Stream() &&
                         (!file->Stream()->TempFileName().isEmpty() || file->Stream()->Size() > IvoMaximumMemoryUsage);
    QString tempName;
    std::unique_ptr<TStream> intermediate;
    if (spilled) {
        tempName = IvoGetTempFile(QStringLiteral("Ivo"));
        intermediate = std::make_unique<TFileStream>(tempName, TFileStream::fmCreate);
    } else {
        intermediate = std::make_unique<TMemoryStream>();
    }
    // On return or exception the stream is released before the temporary file is removed, so the
    // file is closed by the time it is deleted.
    struct TCleanUp {
        std::unique_ptr<TStream>& Stream;
        QString Name;
        ~TCleanUp()
        {
            Stream.reset();
            if (!Name.isEmpty())
                QFile::remove(Name);
        }
    } cleanUp{intermediate, tempName};
    file->SaveToStream(*intermediate);
    // Rewound so the filter reads the file from its start.
    intermediate->SetPosition(0);
    // The whole file goes to the filter, along with the number of the page currently shown.
    filter->GenerateToFile(*intermediate, FileName, FCurrentPreview->Page());
}

void TIvoViewer::PrinterSetupClick(TPersistent*)
{
    TIvoPrinterSetup& setup = FCurrentPreview->IvoPrinterSetup();
    // Only a dialog that returns true is read back with GetData; a cancelled dialog or no dialog
    // leaves the setup as SetDataReset left it.
    setup.SetDataReset();
    if (IvoPrinterSetupDialog && IvoPrinterSetupDialog())
        setup.GetData();
}

void TIvoViewer::PrintPages(int StartPage, int EndPage, bool IgnorePrinterSettings)
{
    // The status window lives on the stack for the whole of SendPagesToPrinter; PrintStatus
    // captures it by reference and is cleared after the print, so the capture does not outlive the
    // window.
    TIvoPreviewStatus status(nullptr, FCurrentPreview);
    status.Show();
    FCurrentPreview->SetIgnorePrinterSettings(IgnorePrinterSettings);
    FCurrentPreview->PrintStatus = [&status](TPersistent* Sender) { status.UpdateStatus(Sender); };
    FCurrentPreview->SendPagesToPrinter(StartPage, EndPage);
}

void TIvoViewer::PrintClick(TPersistent*)
{
    if (!FCurrentPreview->IvoFile())
        return;
    TIvoPrinterSetup& setup = FCurrentPreview->IvoPrinterSetup();
    // The setup is copied before the destination dialog, so any change made there is detected and
    // passed on as IgnorePrinterSettings = true.
    TIvoPrinterSetup before;
    before.Assign(&setup);
    setup.SetDataReset();
    TIvoPrintRange range;
    // Without a destination dialog, printing goes ahead with the range as default-constructed.
    if (IvoPrintDestination && !IvoPrintDestination(*this, *FCurrentPreview, setup, range))
        return;
    FViewerMode.Include(vmPrinting);
    UpdateControls();
    // vmPrinting disables the toolbar and File menu during the print and is cleared on both
    // success and failure; an error is reported here rather than thrown.
    try {
        PrintPages(range.StartPage, range.EndPage, !before.IsEqual(setup));
    } catch (const std::exception& E) {
        FViewerMode.Exclude(vmPrinting);
        UpdateControls();
        TApplication::HandleException(E);
        return;
    }
    FViewerMode.Exclude(vmPrinting);
    UpdateControls();
}

void TIvoViewer::PrintWithoutPrompt()
{
    if (!FCurrentPreview->IvoFile())
        return;
    FViewerMode.Include(vmPrinting);
    UpdateControls();
    try {
        // Pages 1 to 0 prints through to the last page with the preview's settings; after the mode
        // is cleared, any error is rethrown to the caller.
        PrintPages(1, 0, false);
    } catch (...) {
        FViewerMode.Exclude(vmPrinting);
        UpdateControls();
        throw;
    }
    FViewerMode.Exclude(vmPrinting);
    UpdateControls();
}

void TIvoViewer::ExitClick(TPersistent*)
{
    Close();
}

void TIvoViewer::FirstPageClick(TPersistent*)
{
    // Each page command refreshes the label after moving. SetPage ignores pages outside 1 to
    // PageCount, so First on page 1 or Next on the last page leaves the page unchanged.
    FCurrentPreview->FirstPage();
    UpdatePage();
}

void TIvoViewer::PriorPageClick(TPersistent*)
{
    FCurrentPreview->PriorPage();
    UpdatePage();
}

void TIvoViewer::NextPageClick(TPersistent*)
{
    FCurrentPreview->NextPage();
    UpdatePage();
}

void TIvoViewer::LastPageClick(TPersistent*)
{
    FCurrentPreview->LastPage();
    UpdatePage();
}

void TIvoViewer::JumpToPageClick(TPersistent*)
{
    TIvoGotoPage dialog(this);
    if (dialog.ShowModal() != mrOk)
        return;
    try {
        // The dialog is given the page count, and an error from it or from SetPage is reported
        // without leaving the handler.
        FCurrentPreview->SetPage(dialog.ChosenPage(FCurrentPreview->PageCount()));
    } catch (const std::exception& E) {
        TApplication::HandleException(E);
    }
    UpdatePage();
}

void TIvoViewer::ApplyZoomChoice()
{
    const int index = ZoomValues().ItemIndex();
    // Index -1 (no selection) changes nothing.
    if (index < 0)
        return;
    FCurrentPreview->SetIvoZoom(TIvoZoom(index));
    // With Synchronize checked, both panes take the same zoom choice.
    if (MenuItem(QStringLiteral("Synchronize1")).Checked())
        OtherPreview().SetIvoZoom(TIvoZoom(index));
}

void TIvoViewer::ZoomValuesChange(TPersistent*)
{
    ApplyZoomChoice();
}

void TIvoViewer::ToolBarDblClick(TPersistent*)
{
    // Toggles between the two choices: azPage goes to az100, and any other choice goes to azPage.
    ZoomValues().SetItemIndex(ZoomValues().ItemIndex() == azPage ? az100 : azPage);
    ZoomValuesChange(&ZoomValues());
}

void TIvoViewer::SynchronizeClick(TPersistent*)
{
    TMenuItem& item = MenuItem(QStringLiteral("Synchronize1"));
    item.SetChecked(!item.Checked());
    // Turning Synchronize on copies the current percentage to the other pane at once; turning it
    // off changes nothing.
    if (item.Checked())
        OtherPreview().SetZoom(FCurrentPreview->Zoom());
}

void TIvoViewer::ToolbarMenuClick(TPersistent*)
{
    TMenuItem& item = MenuItem(QStringLiteral("Toolbar1"));
    item.SetChecked(!item.Checked());
    ToolBar().SetVisible(item.Checked());
}

void TIvoViewer::TwoPageClick(TPersistent*)
{
    TMenuItem& item = MenuItem(QStringLiteral("TwoPage1"));
    item.SetChecked(!item.Checked());
    const bool on = item.Checked();
    // Turning Two Page on with an empty right pane shows the left file there as well, without
    // owning it, using the left setup.
    if (on && !RightPreview().IvoFile() && LeftPreview().IvoFile()) {
        RightPreview().SetIvoPrinterSetup(LeftPreview().IvoPrinterSetup());
        RightPreview().LoadFromIvoFile(LeftPreview().IvoFile());
    }
    // Turning it off while the right pane is current moves the selection left, since the right
    // pane is about to be hidden.
    if (!on && FCurrentPreview == &RightPreview())
        SelectPreview(&LeftPreview());
    // The right pane is reset to half the window width on every toggle.
    RightPreview().SetWidth(Width() / 2);
    RightPreview().SetVisible(on);
    Divider().SetVisible(on);
}

void TIvoViewer::StopClick(TPersistent*)
{
    AbortGeneration();
}

void TIvoViewer::AbortGeneration()
{
    if (OnAbort) {
        // The handler runs from a copy, so it survives even if it resets OnAbort itself; OnAbort
        // is cleared afterwards, so this path runs each handler at most once.
        const TNotifyEvent abort = OnAbort;
        CallGuarded([&] { abort(this); });
    }
    OnAbort = nullptr;
    SetGenerating(false);
}

QString TIvoViewer::KeyboardHelpText()
{
    return QStringList{
        QStringLiteral("Keyboard Navigation in the IVO Previewer"),
        QString(),
        QStringLiteral("UP - scroll current page up one line"),
        QStringLiteral("CTRL-UP - scroll current page up one screenful within the page"),
        QStringLiteral("DOWN - scroll current page down one line"),
        QStringLiteral("CTRL-DOWN - scroll current page down one screenful within the page"),
        QStringLiteral("PGUP - move to previous page"),
        QStringLiteral("CTRL-PGUP - move to first page"),
        QStringLiteral("PGDN - move to next page"),
        QStringLiteral("CTRL-PGDN - move to last page"),
        QStringLiteral("RIGHT - incremental movement right"),
        QStringLiteral("CTRL-RIGHT - move one screenful to the right"),
        QStringLiteral("LEFT - incremental movement left"),
        QStringLiteral("CTRL-LEFT - move one screenful to the left"),
        QStringLiteral("HOME - move screen to left edge of page"),
        QStringLiteral("END - move screen to right edge of page"),
    }.join(QLatin1Char('\n'));
}

void TIvoViewer::KeyboardHelpClick(TPersistent*)
{
    TApplication::MessageBox(KeyboardHelpText(), QStringLiteral("Keyboard Help"), TApplication::MB_OK);
}

// --- Finding text ---

std::vector<int> TIvoViewer::FindPages(const QString& Text) const
{
    // Pages come back in ascending order when their texts contain Text, ignoring case; an empty
    // text or no file gives none.
    std::vector<int> pages;
    TIvoIvoFile* file = FCurrentPreview->IvoFile();
    if (!file || Text.isEmpty())
        return pages;
    // Every page is visited, so the cost grows with the whole file.
    for (int page = 1; page <= file->PageCount(); ++page) {
        TPageText text;
        file->VisitPage(page, text);
        if (text.Text.contains(Text, Qt::CaseInsensitive))
            pages.push_back(page);
    }
    return pages;
}

bool TIvoViewer::FindNext(const QString& Text, bool Backwards)
{
    TIvoIvoFile* file = FCurrentPreview->IvoFile();
    if (!file || Text.isEmpty())
        return false;
    const int count = file->PageCount();
    const int step = Backwards ? -1 : 1;
    // The search starts next to the current page and stops at either end without wrapping, e.g. on
    // page 5 of 5 a forward search checks no page and returns false.
    for (int page = FCurrentPreview->Page() + step; page >= 1 && page <= count; page += step) {
        TPageText text;
        file->VisitPage(page, text);
        if (text.Text.contains(Text, Qt::CaseInsensitive)) {
            FCurrentPreview->SetPage(page);
            UpdatePage();
            return true;
        }
    }
    return false;
}

void TIvoViewer::FindClick(TPersistent*)
{
    FindBar().SetVisible(true);
    FindText().SetFocus();
}

void TIvoViewer::FindTextChange(TPersistent*)
{
    // Each edit clears the status and updates the highlight in both panes.
    FindStatus().SetCaption(QString());
    for (TIvoPreview* preview : {&LeftPreview(), &RightPreview()})
        preview->SetHighlight(FindText().Text());
}

void TIvoViewer::FindNextClick(TPersistent*)
{
    const bool found = FindNext(FindText().Text());
    FindStatus().SetCaption(found ? QString() : QStringLiteral("No further page"));
}

void TIvoViewer::FindPreviousClick(TPersistent*)
{
    const bool found = FindNext(FindText().Text(), true);
    FindStatus().SetCaption(found ? QString() : QStringLiteral("No page before"));
}

void TIvoViewer::FindCloseClick(TPersistent*)
{
    FindBar().SetVisible(false);
    // Closing the bar clears the highlight in both panes and gives focus back to the current pane.
    for (TIvoPreview* preview : {&LeftPreview(), &RightPreview()})
        preview->SetHighlight(QString());
    FCurrentPreview->SetFocus();
}

// --- Keys, wheel, scrolling ---

void TIvoViewer::KeyDown(uint16_t& Key, TShiftState Shift)
{
    const bool ctrl = Shift.Contains(ssCtrl);
    const bool plain = Shift.Empty();
    TIvoPreview* preview = FCurrentPreview;
    // The find box keeps the keys that move within its text.
    if (FindText().Focused() && (Key == VK_HOME || Key == VK_END || Key == VK_LEFT || Key == VK_RIGHT))
        return;
    switch (Key) {
    case VK_PRIOR:
        ctrl ? preview->FirstPage() : preview->PriorPage();
        UpdatePage();
        break;
    case VK_NEXT:
        ctrl ? preview->LastPage() : preview->NextPage();
        UpdatePage();
        break;
    // Scrolls are posted as scroll-bar messages, so the preview's own scrolling handles them after
    // this handler returns.
    case VK_UP: preview->PostMessage(WM_VSCROLL, ctrl ? SB_PAGEUP : SB_LINEUP); break;
    case VK_DOWN: preview->PostMessage(WM_VSCROLL, ctrl ? SB_PAGEDOWN : SB_LINEDOWN); break;
    case VK_LEFT: preview->PostMessage(WM_HSCROLL, ctrl ? SB_PAGELEFT : SB_LINELEFT); break;
    case VK_RIGHT: preview->PostMessage(WM_HSCROLL, ctrl ? SB_PAGERIGHT : SB_LINERIGHT); break;
    case VK_F3:
        // F3 with an empty find text returns with Key unchanged, so the key is not consumed.
        if (FindText().Text().isEmpty())
            return;
        Shift.Contains(ssShift) ? FindPreviousClick(this) : FindNextClick(this);
        break;
    case VK_HOME:
        // Home and End are taken only without modifiers; otherwise Key is left unconsumed.
        if (!plain)
            return;
        preview->PostMessage(WM_HSCROLL, SB_THUMBPOSITION, 0);
        break;
    case VK_END:
        if (!plain)
            return;
        preview->PostMessage(WM_HSCROLL, SB_THUMBPOSITION, 2000);
        break;
    default:
        // Other keys go to the form's own handling and are not zeroed here.
        TForm::KeyDown(Key, Shift);
        return;
    }
    Key = 0;
}

void TIvoViewer::PreviewWheel(TIvoPreview* Preview, TShiftState Shift, int WheelDelta, bool& Handled)
{
    if (!Shift.Contains(ssCtrl) || WheelDelta == 0)
        return;
    // Ctrl+wheel steps through the percentages from the zoom shown.
    static const int percentages[] = {200, 150, 100, 75, 50, 25, 10};
    const int zoom = Preview->Zoom();
    int choice = -1;
    // Wheel up picks the smallest percentage above the zoom, wheel down the largest below it, e.g.
    // at 100 up gives 150 (index 1) and down gives 75 (index 3); at 200 up finds none.
    if (WheelDelta > 0) {
        for (int i = 6; i >= 0; --i)
            if (percentages[i] > zoom) {
                choice = i;
                break;
            }
    } else {
        for (int i = 0; i < 7; ++i)
            if (percentages[i] < zoom) {
                choice = i;
                break;
            }
    }
    // With Ctrl the wheel is always marked handled, even when no step remains, so the pane does
    // not scroll instead.
    Handled = true;
    if (choice < 0)
        return;
    // The pane under the wheel becomes current first, since SetZoom acts on the current pane.
    if (Preview != FCurrentPreview)
        SelectPreview(Preview);
    SetZoom(TIvoZoom(choice));
}

void TIvoViewer::PreviewScrolled(TIvoPreview* Preview, TScrollBarKind Kind)
{
    // Scroll positions are mirrored only when both Synchronize and Two Page are checked.
    if (!MenuItem(QStringLiteral("Synchronize1")).Checked() || !MenuItem(QStringLiteral("TwoPage1")).Checked())
        return;
    TIvoPreview& other = Preview == &LeftPreview() ? RightPreview() : LeftPreview();
    if (Kind == sbHorizontal)
        other.HorzScrollBar()->SetPosition(Preview->HorzScrollBar()->Position());
    else
        other.VertScrollBar()->SetPosition(Preview->VertScrollBar()->Position());
}

// --- The divider ---

void TIvoViewer::DividerMouseDown(TPersistent*, TMouseButton, TShiftState, int X, int)
{
    MouseIsDown = true;
    CursorPosition().SetLeft(Divider().Left() + X);
    // Alignment is turned off for the drag so that moving the line does not lay out the panes
    // again; X is relative to the divider, so the line starts under the pointer.
    for (TControl* control : std::initializer_list<TControl*>{&CursorPosition(), &LeftPreview(), &RightPreview(), &Divider()})
        control->SetAlign(alNone);
    CursorPosition().SetBounds(Divider().Left() + X, Divider().Top(), 1, Divider().Height());
    CursorPosition().SetVisible(true);
}

void TIvoViewer::DividerMouseMove(TPersistent*, TShiftState, int X, int)
{
    if (!MouseIsDown)
        return;
    const int client = AlignRect().Width();
    // The line stays at least 20 pixels from the left edge and 24 from the right, e.g. with a
    // client width of 600 a pointer at 590 gives 576.
    const int x = std::clamp(Divider().Left() + X, 20, std::max(20, client - 24));
    CursorPosition().SetLeft(x);
}

void TIvoViewer::DividerMouseUp(TPersistent*, TMouseButton, TShiftState, int, int)
{
    if (!MouseIsDown)
        return;
    MouseIsDown = false;
    const int client = AlignRect().Width();
    // The right pane takes the width to the right of the line. The alignments are then restored
    // with the left pane last as client, and the zoom choice is reapplied so zooms fitted to the
    // pane size follow the new widths.
    RightPreview().SetWidth(client - CursorPosition().Left());
    CursorPosition().SetVisible(false);
    CursorPosition().SetAlign(alRight);
    RightPreview().SetAlign(alRight);
    Divider().SetAlign(alRight);
    LeftPreview().SetAlign(alClient);
    AlignControls();
    ApplyZoomChoice();
}

void TIvoViewer::DoClose(TCloseAction& Action)
{
    // Closing during generation aborts it first, which runs OnAbort.
    if (FGenerating)
        AbortGeneration();
    TForm::DoClose(Action);
    // caFree is set after the inherited handler, whatever that handler chose, so a closed viewer
    // frees itself.
    Action = caFree;
}

// --- Opening a file and installing ---

void IvoFileView(const QString& FileName)
{
    auto* viewer = new TIvoViewer(nullptr);
    // The weak flag shows whether the viewer already freed itself on close, so it is not freed
    // twice.
    const std::weak_ptr<bool> alive = viewer->AliveFlag();
    viewer->SetWindowState(wsMaximized);
    try {
        viewer->CurrentPreview()->LoadFromFile(FileName);
    } catch (...) {
        // A failed load frees the viewer and passes the error on.
        viewer->Free();
        throw;
    }
    viewer->UpdatePage();
    // The qualified call skips any override of ShowModal in the viewer.
    viewer->TForm::ShowModal();
    if (!alive.expired())
        viewer->Free();
}

void IvoInstallViewer()
{
    // Both factories return a new viewer; only the preview window factory passes an owner.
    KelCreatePreviewWindow = [](TComponent* Owner) -> TKelPreviewWindow* { return new TIvoViewer(Owner); };
    IvoCreateViewer = []() -> TIvoOutputViewer* { return new TIvoViewer(nullptr); };
}

namespace {

// A viewer nobody can see would wait for ever in its modal loop: only a
// display makes it the engine's preview by itself.
void InstallWithDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // Headless Qt platforms, and sessions with neither an X11 nor a Wayland display, skip
    // installing.
    if (platform == "offscreen" || platform == "minimal")
        return;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return;
    // Factories already set before startup are left alone.
    if (!KelCreatePreviewWindow && !IvoCreateViewer)
        IvoInstallViewer();
}

// Runs once the QCoreApplication has been constructed.
Q_COREAPP_STARTUP_FUNCTION(InstallWithDisplay)

}  // namespace

}  // namespace ivo
