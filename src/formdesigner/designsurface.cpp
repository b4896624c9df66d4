/*
 * Hosts a designed form in a scroll area. Form text is read into a root component whose top-level
 * controls lie on a background control, and mouse, keyboard, drop and clipboard events are
 * filtered to select, move, size, create, delete, copy and paste components. Each change is found
 * by writing the whole form to text and comparing it with FCurrentText; a difference pushes an
 * undo command holding both texts, and undo and redo rebuild the whole root from text through
 * RestoreText. An overlay above the form paints handles, drag outlines and the rubber band. FBusy
 * suppresses change tracking while a root is rebuilt or a paste is read, and the root reports
 * every removed component so that the selection holds no freed pointer.
 */
#include "formdesigner/designsurface.h"

#include "host/application.h"
#include "host/controls.h"
#include "host/designdrag.h"
#include "host/devicecontext.h"
#include "host/typinfo.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QUndoCommand>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace ivo {

// The root of the designed form: tells the surface of every component that
// goes, so that the selection never holds a freed one.
class TDesignRoot : public TFormRoot {
    IVO_CLASS(TDesignRoot, TFormRoot)

public:
    // Marked as designing, so the components read into it behave as at design time. Its class name
    // is the plain form root class.
    explicit TDesignRoot(TDesignSurface* Surface) : FSurface(Surface)
    {
        SetFormClassName(QStringLiteral("TFormRoot"));
        SetDesigning(true);
    }

    void Notification(TComponent* AComponent, TOperation Operation) override
    {
        TFormRoot::Notification(AComponent, Operation);
        // FreeRoot clears FRoot before freeing the old root, and ReplaceRoot installs a new root
        // only after reading it. Removals from any root other than the current one therefore leave
        // the selection alone.
        if (Operation == opRemove && FSurface && FSurface->FRoot == this)
            FSurface->ComponentRemoved(AComponent);
    }

private:
    TDesignSurface* FSurface;
};

// The host control the form's top-level controls lie on: the form's own
// background, with the grid to snap to.
class TDesignFormControl : public TCustomControl {
    IVO_CLASS(TDesignFormControl, TCustomControl)

public:
    // The 1000×700 size is only a start; UpdateFormSize grows it to the viewport and to the
    // controls.
    explicit TDesignFormControl(TDesignSurface* Surface) : TCustomControl(nullptr), FSurface(Surface)
    {
        SetName(QStringLiteral("DesignedForm"));
        SetColor(clBtnFace);
        SetBounds(0, 0, 1000, 700);
    }

protected:
    // Fills the background and draws one dot per grid step; a grid under 4 draws no dots. With a
    // grid of 8 on a 1000×700 area, that is 125 columns by 88 rows.
    void Paint() override
    {
        QPainter* painter = PaintDC()->Painter();
        const TSize size = PaintDC()->Caps().Printable;
        painter->fillRect(QRect(0, 0, size.cx, size.cy), QColor(0xd4, 0xd0, 0xc8));
        const int grid = FSurface->GridSize();
        if (grid < 4)
            return;
        painter->setPen(QColor(0x60, 0x60, 0x60));
        for (int y = 0; y < size.cy; y += grid)
            for (int x = 0; x < size.cx; x += grid)
                painter->drawPoint(x, y);
    }

private:
    TDesignSurface* FSurface;
};

// Draws the selection above the real controls: grab handles, the rubber
// band and the outlines of a drag. It never takes the mouse.
class TSelectionOverlay : public QWidget {
public:
    // Transparent for the mouse, so clicks reach the controls below and the surface's event
    // filter.
    TSelectionOverlay(TDesignSurface* Surface, QWidget* Parent) : QWidget(Parent), FSurface(Surface)
    {
        setObjectName(QStringLiteral("SelectionOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const std::vector<TPersistent*> selection = FSurface->GetSelections();
        // One selected control has black handles; several have grey ones.
        const QColor handleColor = selection.size() == 1 ? Qt::black : Qt::darkGray;
        // Only controls owned by the form get handles. Other selected objects, and controls
        // clipped out of sight by their containers, draw none.
        for (TPersistent* p : selection) {
            auto* control = dynamic_cast<TControl*>(p);
            if (!control || control->Owner() != FSurface->Root())
                continue;
            const QRect r = FSurface->VisibleRect(control);
            if (r.isEmpty())
                continue;
            for (int h = ghTopLeft; h <= ghLeft; ++h)
                painter.fillRect(TDesignSurface::HandleRect(r, TGrabHandle(h)), handleColor);
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        for (const QRect& r : FSurface->DragOutlines())
            painter.drawRect(r.adjusted(0, 0, -1, -1));
        if (!FSurface->RubberBand().isNull()) {
            painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
            painter.drawRect(FSurface->RubberBand().normalized().adjusted(0, 0, -1, -1));
        }
    }

private:
    TDesignSurface* FSurface;
};

// One change of the form: its text before and after. The step is done
// when it is pushed, so the first redo does nothing.
class TFormTextCommand : public QUndoCommand {
public:
    TFormTextCommand(TDesignSurface* Surface, QByteArray Before, QByteArray After, int MergeId)
        : FSurface(Surface), FBefore(std::move(Before)), FAfter(std::move(After)), FMergeId(MergeId)
    {
        setText(QStringLiteral("change"));
    }
    // QUndoStack merges a command with the previous one only when both have the same id other than
    // -1. MergeWith keeps this command's FBefore and takes the newer FAfter, so a run of arrow-key
    // moves undoes in one step.
    int id() const override { return FMergeId; }
    bool mergeWith(const QUndoCommand* Other) override
    {
        FAfter = static_cast<const TFormTextCommand*>(Other)->FAfter;
        return true;
    }
    void undo() override { FSurface->RestoreText(FBefore); }
    // Push calls redo at once, but the change is already on the form; the first call only clears
    // FDone, and later redos rebuild the form from FAfter.
    void redo() override
    {
        if (FDone) {
            FDone = false;
            return;
        }
        FSurface->RestoreText(FAfter);
    }

private:
    TDesignSurface* FSurface;
    QByteArray FBefore;
    QByteArray FAfter;
    int FMergeId;
    bool FDone = true;
};

namespace {

// Merge ids for keyboard moves and keyboard sizing.
enum : int { MergeKeyMove = 1, MergeKeySize = 2 };

// Side of a grab handle in pixels.
const int HandleSize = 5;

template <class T>
bool Holds(const std::vector<T>& List, const T& Item)
{
    return std::find(List.begin(), List.end(), Item) != List.end();
}

// The controls a component puts on itself to be clicked while designing
// (band heads' check boxes, toolbar buttons) are not part of the form;
// their buttons and check boxes take their own clicks.
bool IsDesignFurnitureButton(const TControl* Control)
{
    // Checked by class name, so subclasses of these button kinds count as well.
    return Control->InheritsFrom("TCheckBox") || Control->InheritsFrom("TButtonControl") ||
           Control->InheritsFrom("TSpeedButton") || Control->InheritsFrom("TRadioButton");
}

// Drops one leading T, so TKelBand gives KelBand, the stem of new names such as KelBand1.
QString ClassBaseName(const QString& ClassName)
{
    return ClassName.startsWith(QLatin1Char('T')) ? ClassName.mid(1) : ClassName;
}

// The lines of Text from `object Name: ...` to its own `end`, without
// their indentation; empty when Text has no such object.
QStringList ObjectBlock(const QStringList& Lines, const QString& Name)
{
    // Matches an object or inherited line for Name, case-insensitively, with the name escaped. The
    // line's indentation is captured so that the object's own end line can be told from the end
    // lines of nested objects.
    const QRegularExpression start(QStringLiteral("^(\\s*)(object|inherited) %1: ").arg(QRegularExpression::escape(Name)),
                                   QRegularExpression::CaseInsensitiveOption);
    for (int i = 0; i < Lines.size(); ++i) {
        const QRegularExpressionMatch m = start.match(Lines.at(i));
        if (!m.hasMatch())
            continue;
        const QString indent = m.captured(1);
        QStringList block;
        // Each line loses the object's indentation; a line without it is trimmed. A nested
        // object's end is indented deeper, so it does not match indent + "end". With no closing
        // line, the rest of the text is returned.
        for (int j = i; j < Lines.size(); ++j) {
            const QString& line = Lines.at(j);
            block << (line.startsWith(indent) ? line.mid(indent.size()) : line.trimmed());
            if (j > i && line == indent + QStringLiteral("end"))
                return block;
        }
        return block;
    }
    return {};
}

}  // namespace

// ---- The surface ----

TDesignSurface::TDesignSurface(QWidget* Parent) : QScrollArea(Parent)
{
    setObjectName(QStringLiteral("DesignSurface"));
    FFormControl.reset(new TDesignFormControl(this));
    // The form control's window becomes the scroll area's widget. The overlay is made a child of
    // it so that both scroll together.
    QWidget* form = FFormControl->Handle();
    form->setFocusPolicy(Qt::StrongFocus);
    // The design tools' lists (the drop-labels tool) are dropped on bands.
    form->setAcceptDrops(true);
    setWidget(form);
    form->show();
    FOverlay = new TSelectionOverlay(this, form);
    FOverlay->setGeometry(form->rect());
    FOverlay->show();
    form->installEventFilter(this);
    // The filter is installed on the application because mouse events go to the child widget under
    // the cursor, never to the form itself; the filter then picks out the widgets inside the form.
    qApp->installEventFilter(this);
    // The undo stack's clean state is the modified flag.
    connect(&FUndo, &QUndoStack::cleanChanged, this, [this](bool Clean) { emit ModifiedChanged(!Clean); });
    NewForm();
}

TDesignSurface::~TDesignSurface()
{
    // The window around the surface may be half destroyed already: tearing
    // the form down tells it nothing.
    blockSignals(true);
    qApp->removeEventFilter(this);
    FreeRoot();
    // The undo commands hold this surface, so they go once the form is gone.
    FUndo.clear();
    // The control frees its window; the scroll area must not as well.
    takeWidget();
    // The control is freed through its own Free rather than by the unique pointer's delete.
    FFormControl.release()->Free();
}

// ---- The form ----

void TDesignSurface::NewForm()
{
    // Starts from an empty form with no undo steps. The baseline is set from the new text, so the
    // form counts as unmodified.
    ReplaceRoot(QByteArrayLiteral("object Form1: TFormRoot\nend\n"), QStringLiteral("new form"));
    FUndo.clear();
    Rebaseline();
    emit FormReplaced();
    emit FormChanged();
    emit SelectionChanged();
}

void TDesignSurface::LoadFormText(const QByteArray& Text, const QString& SourceName)
{
    // When reading throws, ReplaceRoot keeps the old form and the error reaches the caller before
    // the undo stack or baseline changes.
    ReplaceRoot(Text, SourceName);
    FUndo.clear();
    Rebaseline();
    emit FormReplaced();
    emit FormChanged();
    emit SelectionChanged();
}

QByteArray TDesignSurface::FormText()
{
    // Empty when there is no form.
    return FRoot ? WriteForm(*FRoot) : QByteArray();
}

TFormRoot* TDesignSurface::Form() const { return FRoot; }

TWinControl* TDesignSurface::FormControl() const { return FFormControl.get(); }

QWidget* TDesignSurface::FormWidget() const { return FFormControl->Handle(); }

bool TDesignSurface::IsModified() const { return !FUndo.isClean(); }

void TDesignSurface::SetUnmodified() { FUndo.setClean(); }

void TDesignSurface::SettleAsUnmodified()
{
    // Up to five passes let the messages components posted while loading change their properties.
    // Those changes then belong to the baseline and do not count as edits.
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::sendPostedEvents();
    FUndo.clear();
    Rebaseline();
    UpdateFormSize();
    UpdateOverlay();
    emit FormChanged();
}

void TDesignSurface::SetGridSize(int Value)
{
    // Kept between 1 and 64; Snap treats a grid of 1 as no grid.
    FGridSize = std::clamp(Value, 1, 64);
    FormWidget()->update();
}

// FCurrentText is what Changed compares the form against.
void TDesignSurface::Rebaseline() { FCurrentText = FormText(); }

// The new root is read completely before the old one is freed. If reading throws, the new root is
// unhooked and freed and the old form stays. FBusy keeps the property changes made while reading
// from counting as edits.
void TDesignSurface::ReplaceRoot(const QByteArray& Text, const QString& SourceName)
{
    auto* root = new TDesignRoot(this);
    ++FBusy;
    SetRootDesigner(root, this);
    try {
        ReadForm(Text, SourceName, *root);
    } catch (...) {
        SetRootDesigner(root, nullptr);
        root->Free();
        --FBusy;
        throw;
    }
    FreeRoot();
    FRoot = root;
    ShowForm();
    --FBusy;
}

// Puts the top-level controls on the form and lets the messages they post
// while arriving there run, so the form shows as it will stay.
void TDesignSurface::ShowForm()
{
    // Only parentless controls are placed; controls inside containers were given their parents
    // while being read.
    for (int i = 0; i < FRoot->ComponentCount(); ++i) {
        auto* control = dynamic_cast<TControl*>(FRoot->Components(i));
        if (!control || control->Parent())
            continue;
        try {
            control->SetParent(FFormControl.get());
        } catch (const EAbort&) {
            // A control that lies only on its own kind of parent (a label
            // outside any band) stays off the surface.
        }
    }
    // Three passes of posted messages let the controls finish arranging before the form's size is
    // measured.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::sendPostedEvents();
    UpdateFormSize();
    UpdateOverlay();
}

// The selection and drag list are emptied before the old root goes, so no pointer into it
// survives.
void TDesignSurface::FreeRoot()
{
    if (!FRoot)
        return;
    TDesignRoot* old = FRoot;
    FRoot = nullptr;
    FSelection.clear();
    FDragControls.clear();
    FDrag = dkNone;
    SetRootDesigner(old, nullptr);
    old->Free();
}

void TDesignSurface::RestoreText(const QByteArray& Text)
{
    // The selection is kept by name, because every component is rebuilt. Names the restored text
    // no longer has drop out.
    QStringList selected;
    for (TPersistent* p : FSelection)
        if (auto* c = dynamic_cast<TComponent*>(p))
            selected << c->Name();
    ReplaceRoot(Text, QStringLiteral("undo"));
    // The baseline becomes the restored text, so the next Changed compares against it.
    FCurrentText = Text;
    for (const QString& name : selected)
        if (TComponent* c = GetComponent(name))
            FSelection.push_back(c);
    UpdateOverlay();
    emit FormReplaced();
    emit FormChanged();
    emit SelectionChanged();
}

void TDesignSurface::ComponentRemoved(TComponent* Component)
{
    // Also drops the component from the current drag. SelectionChanged is held back while FBusy
    // rebuilds or pastes, since that code signals at its end.
    const auto before = FSelection.size();
    FSelection.erase(std::remove(FSelection.begin(), FSelection.end(), static_cast<TPersistent*>(Component)),
                     FSelection.end());
    if (auto* control = dynamic_cast<TControl*>(Component))
        FDragControls.erase(std::remove(FDragControls.begin(), FDragControls.end(), control), FDragControls.end());
    if (FSelection.size() != before && !FBusy)
        emit SelectionChanged();
    UpdateOverlay();
}

void TDesignSurface::UpdateFormSize()
{
    // The form is at least the viewport and reaches 100 pixels past its furthest control. A
    // control at left 900, width 200, gives a width of 1200.
    int right = viewport()->width();
    int bottom = viewport()->height();
    for (const TControl* c : FFormControl->ControlList()) {
        right = std::max(right, c->Left() + c->Width() + 100);
        bottom = std::max(bottom, c->Top() + c->Height() + 100);
    }
    if (right != FFormControl->Width() || bottom != FFormControl->Height())
        FFormControl->SetBounds(0, 0, right, bottom);
    FormWidget()->resize(right, bottom);
    FOverlay->setGeometry(0, 0, right, bottom);
}

void TDesignSurface::UpdateOverlay()
{
    if (!FOverlay)
        return;
    // Raising again keeps the overlay above windows created after it.
    FOverlay->raise();
    FOverlay->update();
}

void TDesignSurface::resizeEvent(QResizeEvent* Event)
{
    QScrollArea::resizeEvent(Event);
    UpdateFormSize();
}

// ---- TFormDesigner ----

TComponent* TDesignSurface::Root() const { return FRoot; }

void TDesignSurface::Modified()
{
    if (FBusy || !FRoot)
        return;
    Changed();
}

// Compares the whole form text with the baseline; only a difference pushes an undo step. Layout
// and FormChanged follow even when nothing changed.
void TDesignSurface::Changed(int MergeId)
{
    if (FBusy || !FRoot)
        return;
    const QByteArray now = FormText();
    if (now != FCurrentText) {
        FUndo.push(new TFormTextCommand(this, FCurrentText, now, MergeId));
        FCurrentText = now;
    }
    UpdateFormSize();
    UpdateOverlay();
    emit FormChanged();
}

std::vector<TPersistent*> TDesignSurface::GetSelections() const { return FSelection; }

void TDesignSurface::SetSelections(const std::vector<TPersistent*>& Selections)
{
    // Null and repeated entries are dropped, and the order is kept.
    FSelection.clear();
    for (TPersistent* p : Selections)
        if (p && !Holds(FSelection, p))
            FSelection.push_back(p);
    UpdateOverlay();
    emit SelectionChanged();
}

void TDesignSurface::SelectComponent(TPersistent* Instance)
{
    SetSelections(Instance ? std::vector<TPersistent*>{Instance} : std::vector<TPersistent*>{});
}

void TDesignSurface::GetComponentNames(const TClassInfo& Class, const std::function<void(const QString&)>& Proc) const
{
    if (!FRoot)
        return;
    // Unnamed components are skipped; class membership is checked by the class's name.
    for (int i = 0; i < FRoot->ComponentCount(); ++i) {
        const TComponent* c = FRoot->Components(i);
        if (!c->Name().isEmpty() && c->InheritsFrom(Class.Name))
            Proc(c->Name());
    }
}

TComponent* TDesignSurface::GetComponent(const QString& Name) const
{
    if (!FRoot || Name.isEmpty())
        return nullptr;
    // Names compare case-insensitively; the first match is returned.
    for (int i = 0; i < FRoot->ComponentCount(); ++i)
        if (FRoot->Components(i)->Name().compare(Name, Qt::CaseInsensitive) == 0)
            return FRoot->Components(i);
    return nullptr;
}

QString TDesignSurface::GetComponentName(TComponent* Component) const { return Component ? Component->Name() : QString(); }

QString TDesignSurface::UniqueName(const QString& BaseName) const
{
    // Counts up from 1, skipping names used by components and by the form itself. With Label1
    // taken, Label gives Label2.
    for (int n = 1;; ++n) {
        const QString name = BaseName + QString::number(n);
        if (!GetComponent(name) && !(FRoot && FRoot->Name().compare(name, Qt::CaseInsensitive) == 0))
            return name;
    }
}

TComponent* TDesignSurface::CreateComponent(const TClassInfo& Class, TComponent* Parent, const TRect& Bounds)
{
    // The component is made with the form root as owner. If naming or placing it throws, it is
    // freed and the error passes on. A bound of zero width or height keeps the control's own size.
    const TClassEntry* entry = FindClassEntry(Class);
    if (!FRoot || !entry || !entry->Factory)
        throw EComponentError(QStringLiteral("Class %1 cannot be created on the form").arg(QString::fromLatin1(Class.Name)));
    TComponent* component = entry->Factory(FRoot);
    try {
        component->SetName(UniqueName(ClassBaseName(QString::fromLatin1(Class.Name))));
        if (auto* control = dynamic_cast<TControl*>(component)) {
            auto* parent = dynamic_cast<TWinControl*>(Parent);
            control->SetParent(parent ? parent : FFormControl.get());
            control->SetBounds(Bounds.Left, Bounds.Top, Bounds.Width() > 0 ? Bounds.Width() : control->Width(),
                               Bounds.Height() > 0 ? Bounds.Height() : control->Height());
        }
    } catch (...) {
        component->Free();
        throw;
    }
    SelectComponent(component);
    Modified();
    emit ComponentCreated(component);
    return component;
}

// ---- Geometry ----

QPoint TDesignSurface::ClientOrigin(const TWinControl* Control) const
{
    // A control whose client window is not on the form gets a far-off origin, so its rectangles
    // contain no point of the form.
    if (Control == FFormControl.get())
        return QPoint(0, 0);
    QWidget* client = const_cast<TWinControl*>(Control)->ClientWidget();
    QWidget* form = FormWidget();
    if (!client || !form->isAncestorOf(client))
        return QPoint(-100000, -100000);
    return client->mapTo(form, QPoint(0, 0));
}

QRect TDesignSurface::ControlRect(const TControl* Control) const
{
    if (!Control || Control == FFormControl.get())
        return FormWidget()->rect();
    TWinControl* parent = Control->Parent();
    if (!parent)
        return {};
    QPoint origin = ClientOrigin(parent);
    // A scroll box shifts its non-aligned children by its scroll positions.
    if (auto* box = dynamic_cast<TScrollBox*>(parent); box && Control->Align() == alNone)
        origin -= QPoint(box->HorzScrollBar()->Position(), box->VertScrollBar()->Position());
    return QRect(origin.x() + Control->Left(), origin.y() + Control->Top(), Control->Width(), Control->Height());
}

QRect TDesignSurface::VisibleRect(const TControl* Control) const
{
    QRect r = ControlRect(Control);
    QWidget* form = FormWidget();
    // Clipped by each container's client area up to the form. A container not on the form gives an
    // empty rectangle.
    for (TWinControl* p = Control ? Control->Parent() : nullptr; p && p != FFormControl.get(); p = p->Parent()) {
        QWidget* client = p->ClientWidget();
        if (!client || !form->isAncestorOf(client))
            return {};
        r &= QRect(client->mapTo(form, QPoint(0, 0)), client->size());
    }
    return r;
}

TControl* TDesignSurface::ControlAt(QPoint P) const
{
    // Windows lie above their parent's graphic controls, so they are hit first.
    std::function<TControl*(const TWinControl*)> hit = [&](const TWinControl* Parent) -> TControl* {
        const std::vector<TControl*>& children = Parent->ControlList();
        for (bool windowed : {true, false})
            for (auto it = children.rbegin(); it != children.rend(); ++it) {
                TControl* child = *it;
                auto* asWindow = dynamic_cast<TWinControl*>(child);
                if ((asWindow != nullptr) != windowed || !child->Visible() || !ControlRect(child).contains(P))
                    continue;
                if (asWindow)
                    if (TControl* inner = hit(asWindow))
                        return inner;
                return child;
            }
        return nullptr;
    };
    return hit(FFormControl.get());
}

TControl* TDesignSurface::SelectableAt(QPoint P) const
{
    TControl* c = ControlAt(P);
    // Walks up to the nearest control the form owns; design furniture belongs to its component,
    // not to the form. The form background gives null.
    while (c && c->Owner() != FRoot)
        c = c->Parent();
    return c == FFormControl.get() ? nullptr : c;
}

QRect TDesignSurface::HandleRect(const QRect& Bounds, TGrabHandle Handle)
{
    // Handles are centred on the edges, shifted by HandleSize / 2 = 2. For bounds (10, 10, 100,
    // 50), the x positions are 8, 58 and 107, and the y positions are 8, 33 and 57.
    const int left = Bounds.left() - HandleSize / 2;
    const int right = Bounds.left() + Bounds.width() - 1 - HandleSize / 2;
    const int middleX = Bounds.left() + Bounds.width() / 2 - HandleSize / 2;
    const int top = Bounds.top() - HandleSize / 2;
    const int bottom = Bounds.top() + Bounds.height() - 1 - HandleSize / 2;
    const int middleY = Bounds.top() + Bounds.height() / 2 - HandleSize / 2;
    switch (Handle) {
    case ghTopLeft: return QRect(left, top, HandleSize, HandleSize);
    case ghTop: return QRect(middleX, top, HandleSize, HandleSize);
    case ghTopRight: return QRect(right, top, HandleSize, HandleSize);
    case ghRight: return QRect(right, middleY, HandleSize, HandleSize);
    case ghBottomRight: return QRect(right, bottom, HandleSize, HandleSize);
    case ghBottom: return QRect(middleX, bottom, HandleSize, HandleSize);
    case ghBottomLeft: return QRect(left, bottom, HandleSize, HandleSize);
    case ghLeft: return QRect(left, middleY, HandleSize, HandleSize);
    case ghNone: break;
    }
    return {};
}

TGrabHandle TDesignSurface::HandleAt(QPoint P, TControl** Control) const
{
    for (TControl* c : SelectedControls()) {
        const QRect r = VisibleRect(c);
        if (r.isEmpty())
            continue;
        // The hit area is one pixel larger on every side. The first selected control with a handle
        // under P wins, and Control is written only then.
        for (int h = ghTopLeft; h <= ghLeft; ++h)
            if (HandleRect(r, TGrabHandle(h)).adjusted(-1, -1, 1, 1).contains(P)) {
                *Control = c;
                return TGrabHandle(h);
            }
    }
    return ghNone;
}

std::vector<TControl*> TDesignSurface::SelectedControls() const
{
    std::vector<TControl*> controls;
    // Only controls the form owns and that lie on a parent.
    for (TPersistent* p : FSelection)
        if (auto* c = dynamic_cast<TControl*>(p); c && FRoot && c->Owner() == FRoot && c->Parent())
            controls.push_back(c);
    return controls;
}

int TDesignSurface::Snap(int Value) const
{
    // Rounds to the nearest multiple of the grid; a tie rounds up. The negative branch rounds down
    // toward minus infinity. With a grid of 8, 11 gives 8, 12 gives 16 and -3 gives 0.
    if (!FSnapToGrid || FGridSize <= 1)
        return Value;
    const int down = Value >= 0 ? Value / FGridSize * FGridSize : -((-Value + FGridSize - 1) / FGridSize * FGridSize);
    return Value - down < FGridSize / 2 + FGridSize % 2 ? down : down + FGridSize;
}

// Nested containers (a report's page, its bands) are placed by their
// parent; a drag that starts on them draws a rubber band inside them.
static bool IsPlacedByParent(const TControl* Control, const TWinControl* Form)
{
    // Windowed controls that are not directly on the form: they can be neither moved by dragging
    // nor by arrow keys.
    return dynamic_cast<const TWinControl*>(Control) && Control->Parent() != Form;
}

void TDesignSurface::PlaceControl(TControl* Control, QRect R)
{
    TWinControl* parent = Control->Parent();
    const QRect origin = ControlRect(Control);
    // R is in form coordinates; the offset from the control's current form rectangle turns it into
    // parent coordinates.
    int left = Control->Left() + R.left() - origin.left();
    int top = Control->Top() + R.top() - origin.top();
    int width = std::max(1, R.width());
    int height = std::max(1, R.height());
    // A graphic control inside a container stays inside it (a label in its band).
    if (parent != FFormControl.get() && !dynamic_cast<TWinControl*>(Control)) {
        width = std::min(width, std::max(1, parent->Width()));
        height = std::min(height, std::max(1, parent->Height()));
        left = std::clamp(left, 0, std::max(0, parent->Width() - width));
        top = std::clamp(top, 0, std::max(0, parent->Height() - height));
    }
    Control->SetBounds(left, top, width, height);
}

TWinControl* TDesignSurface::BandAt(QPoint P) const
{
    TControl* c = ControlAt(P);
    // The dragged controls are skipped, so a control is never taken as the container it is dropped
    // into.
    while (c && (!dynamic_cast<TWinControl*>(c) || c->Owner() != FRoot || Holds(FDragControls, c)))
        c = c->Parent();
    return dynamic_cast<TWinControl*>(c);
}

// ---- Mouse ----

bool TDesignSurface::IsInsideForm(QObject* Object) const
{
    auto* widget = qobject_cast<QWidget*>(Object);
    if (!widget)
        return false;
    QWidget* form = FormWidget();
    return widget == form || form->isAncestorOf(widget);
}

bool TDesignSurface::eventFilter(QObject* Watched, QEvent* Event)
{
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        // The application-wide filter sees every widget, so only events inside the form are
        // handled. Returning true keeps design clicks from the controls themselves.
        if (!FRoot || !IsInsideForm(Watched) || Watched == FOverlay)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(Event);
        const QPoint p = static_cast<QWidget*>(Watched)->mapTo(FormWidget(), mouse->position().toPoint());
        return MouseEvent(mouse, p);
    }
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        if (!FRoot || !IsInsideForm(Watched))
            return false;
        auto* key = static_cast<QKeyEvent*>(Event);
        const int k = key->key();
        const bool ours = k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down ||
                          k == Qt::Key_Delete || k == Qt::Key_Escape;
        // Accepting the shortcut override keeps window shortcuts from taking these keys, so they
        // arrive here as key presses.
        if (Event->type() == QEvent::ShortcutOverride) {
            if (ours)
                Event->accept();
            return false;
        }
        return KeyEvent(key);
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (!FRoot || Watched != FormWidget())
            return false;
        return ToolDrop(static_cast<QDropEvent*>(Event));
    case QEvent::ChildAdded:
        // A window made later (a new band) must not cover the selection.
        if (Watched == FormWidget())
            QMetaObject::invokeMethod(FOverlay, [overlay = QPointer<QWidget>(FOverlay)] {
                if (overlay)
                    overlay->raise();
            }, Qt::QueuedConnection);
        return false;
    default:
        return false;
    }
}

bool TDesignSurface::ToolDrop(QDropEvent* Event)
{
    TPersistent* source = DesignDragSource();
    // Drags that do not come from the design tools are refused but still consumed.
    if (!source || !Event->mimeData()->hasFormat(QString::fromLatin1(KelDesignDragMime))) {
        Event->ignore();
        return true;
    }
    const QPoint p = Event->position().toPoint();
    TControl* target = ControlAt(p);
    // DesignDrop gets the point relative to the control under it. DragEnter and DragMove only ask
    // whether a drop would be taken; Drop performs it. An error counts as not taken.
    const QPoint at = target ? p - ControlRect(target).topLeft() : p;
    const bool drop = Event->type() == QEvent::Drop;
    bool taken = false;
    CallGuarded([&] { taken = DesignDrop(target, source, at.x(), at.y(), drop); });
    if (taken) {
        Event->setDropAction(Qt::CopyAction);
        Event->accept();
    } else {
        Event->ignore();
    }
    return true;
}

bool TDesignSurface::MouseEvent(QMouseEvent* Event, QPoint P)
{
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        // A press that went to the control itself passes all events through until the button is
        // released.
        if (FDrag == dkPassThrough)
            return false;
        TControl* hit = ControlAt(P);
        if (hit) {
            const QRect r = ControlRect(hit);
            // Controls that want the mouse at design time, and buttons of design furniture, take
            // the click themselves.
            if (hit->DesignWantsMouse(TPoint{P.x() - r.left(), P.y() - r.top()}) ||
                (hit->Owner() != FRoot && IsDesignFurnitureButton(hit))) {
                FDrag = dkPassThrough;
                return false;
            }
        }
        FormWidget()->setFocus(Qt::MouseFocusReason);
        if (Event->button() == Qt::RightButton) {
            TControl* c = SelectableAt(P);
            // A right click on an already selected control keeps a multiple selection for the
            // menu.
            if (c && !Holds(FSelection, static_cast<TPersistent*>(c)))
                SelectComponent(c);
            if (c)
                ShowContextMenu(c, Event->globalPosition().toPoint());
            return true;
        }
        if (Event->button() != Qt::LeftButton)
            return true;
        // With a class waiting to be created, a press always starts creation, even over a handle.
        if (FCreationClass) {
            StartDrag(dkCreate, P);
            return true;
        }
        TControl* handleOwner = nullptr;
        const TGrabHandle handle = HandleAt(P, &handleOwner);
        const bool shift = Event->modifiers() & Qt::ShiftModifier;
        const bool ctrl = Event->modifiers() & Qt::ControlModifier;
        // A handle sizes its one control; Shift or Ctrl turns the press into selection instead.
        if (handle != ghNone && !shift && !ctrl) {
            FDragHandle = handle;
            FDragControls = {handleOwner};
            StartDrag(dkSize, P);
            return true;
        }
        TControl* c = SelectableAt(P);
        // An empty spot, or any spot with Ctrl, starts a rubber band inside the container under
        // the point: the clicked control when it is a window, else its parent, else the form.
        // Without Shift, a click on an empty spot clears the selection.
        if (!c || ctrl) {
            FRubberParent = c ? (dynamic_cast<TWinControl*>(c) ? static_cast<TWinControl*>(c) : c->Parent())
                              : FFormControl.get();
            if (!shift && !c)
                SelectComponent(nullptr);
            StartDrag(dkRubberBand, P);
            return true;
        }
        if (shift) {
            std::vector<TPersistent*> selection = FSelection;
            if (Holds(selection, static_cast<TPersistent*>(c)))
                selection.erase(std::find(selection.begin(), selection.end(), static_cast<TPersistent*>(c)));
            else
                selection.push_back(c);
            SetSelections(selection);
            return true;
        }
        if (!Holds(FSelection, static_cast<TPersistent*>(c)))
            SelectComponent(c);
        // A press on a nested container selects the controls inside it instead of moving it.
        if (IsPlacedByParent(c, FFormControl.get())) {
            FRubberParent = static_cast<TWinControl*>(c);
            StartDrag(dkRubberBand, P);
            return true;
        }
        FDragControls.clear();
        // All selected controls that can move are dragged, not only the one clicked.
        for (TControl* selected : SelectedControls())
            if (!IsPlacedByParent(selected, FFormControl.get()))
                FDragControls.push_back(selected);
        StartDrag(dkMove, P);
        return true;
    }
    case QEvent::MouseMove:
        if (FDrag == dkPassThrough)
            return false;
        if (FDrag != dkNone)
            DragTo(P);
        return true;
    case QEvent::MouseButtonRelease:
        if (FDrag == dkPassThrough) {
            FDrag = dkNone;
            return false;
        }
        // Only the left button ends a drag.
        if (FDrag != dkNone && Event->button() == Qt::LeftButton)
            EndDrag(P);
        return true;
    case QEvent::MouseButtonDblClick: {
        TControl* hit = ControlAt(P);
        if (hit && hit->Owner() != FRoot && IsDesignFurnitureButton(hit))
            return false;
        // A double click opens the component editor unless the control takes the click itself.
        if (hit && hit->DesignWantsMouse(TPoint{P.x() - ControlRect(hit).left(), P.y() - ControlRect(hit).top()}))
            return false;
        if (TControl* c = SelectableAt(P))
            EditComponent(c);
        return true;
    }
    default:
        return true;
    }
}

void TDesignSurface::StartDrag(TDragKind Kind, QPoint P)
{
    FDrag = Kind;
    FDragStart = P;
    FDragMoved = false;
    // Start rectangles are in form coordinates and in FDragControls order; DraggedRects and
    // EndDrag pair the two by index.
    FDragStartRects.clear();
    for (TControl* c : FDragControls)
        FDragStartRects.push_back(ControlRect(c));
}

std::vector<QRect> TDesignSurface::DraggedRects(QPoint P, TDragKind Kind) const
{
    const int dx = P.x() - FDragStart.x();
    const int dy = P.y() - FDragStart.y();
    std::vector<QRect> rects;
    if (FDragControls.empty())
        return rects;
    const TControl* first = FDragControls.front();
    const QRect firstStart = FDragStartRects.front();
    // Positions snap in the parent's own coordinates.
    const QPoint toParent(first->Left() - firstStart.left(), first->Top() - firstStart.top());
    if (Kind == dkMove) {
        const int snappedX = Snap(firstStart.left() + toParent.x() + dx) - (firstStart.left() + toParent.x());
        const int snappedY = Snap(firstStart.top() + toParent.y() + dy) - (firstStart.top() + toParent.y());
        for (const QRect& r : FDragStartRects)
            rects.push_back(r.translated(snappedX, snappedY));
        return rects;
    }
    // Sizing: the edges the handle holds follow the mouse, snapped.
    int left = firstStart.left() + toParent.x();
    int top = firstStart.top() + toParent.y();
    int right = left + firstStart.width();
    int bottom = top + firstStart.height();
    const TGrabHandle h = FDragHandle;
    // Only the edges the handle holds follow the mouse. Each stays at least one pixel from the
    // opposite edge.
    if (h == ghTopLeft || h == ghLeft || h == ghBottomLeft)
        left = std::min(Snap(left + dx), right - 1);
    if (h == ghTopRight || h == ghRight || h == ghBottomRight)
        right = std::max(Snap(right + dx), left + 1);
    if (h == ghTopLeft || h == ghTop || h == ghTopRight)
        top = std::min(Snap(top + dy), bottom - 1);
    if (h == ghBottomLeft || h == ghBottom || h == ghBottomRight)
        bottom = std::max(Snap(bottom + dy), top + 1);
    // The single result goes back into form coordinates.
    rects.push_back(QRect(left - toParent.x(), top - toParent.y(), right - left, bottom - top));
    return rects;
}

void TDesignSurface::DragTo(QPoint P)
{
    // A drag begins only after three pixels of movement, so a plain click moves nothing and
    // selects nothing by rubber band.
    if (!FDragMoved && (P - FDragStart).manhattanLength() < 3)
        return;
    FDragMoved = true;
    switch (FDrag) {
    case dkMove:
    case dkSize:
        FDragOutlines = DraggedRects(P, FDrag);
        break;
    case dkRubberBand:
    case dkCreate:
        FRubberBand = QRect(FDragStart, P).normalized();
        break;
    default:
        break;
    }
    UpdateOverlay();
}

void TDesignSurface::EndDrag(QPoint P)
{
    // The drag state is taken and cleared first, so a call made below that re-enters sees no drag
    // running.
    const TDragKind kind = FDrag;
    const bool moved = FDragMoved;
    FDrag = dkNone;
    FDragOutlines.clear();
    switch (kind) {
    case dkMove:
    case dkSize:
        if (moved && !FDragControls.empty()) {
            const std::vector<QRect> rects = DraggedRects(P, kind);
            const std::vector<TControl*> controls = FDragControls;
            // Only a move can carry controls into another container.
            TWinControl* band = kind == dkMove ? BandAt(P) : nullptr;
            for (size_t i = 0; i < controls.size() && i < rects.size(); ++i) {
                TControl* c = controls[i];
                // A graphic control dropped on another container moves into
                // it when the container takes it (a label into another band).
                if (band && band != c->Parent() && !dynamic_cast<TWinControl*>(c)) {
                    try {
                        c->SetParent(band);
                    } catch (const EAbort&) {
                    } catch (const Exception& e) {
                        ShowError(e.Message());
                    }
                }
                PlaceControl(c, rects[i]);
            }
            // One Changed for the whole drag makes it a single undo step.
            Changed();
        }
        break;
    case dkRubberBand:
        if (moved)
            SelectInRubberBand();
        break;
    case dkCreate:
        CreateAt(P);
        break;
    default:
        break;
    }
    FRubberBand = QRect();
    FDragControls.clear();
    UpdateOverlay();
}

void TDesignSurface::SelectInRubberBand()
{
    std::vector<TPersistent*> selection;
    // With Shift held, the controls in the band are added to the current selection.
    if (QApplication::keyboardModifiers() & Qt::ShiftModifier)
        selection = FSelection;
    // Only direct children of the rubber band's container are tested.
    for (TControl* c : FRubberParent->ControlList())
        if (c->Owner() == FRoot && c->Visible() && ControlRect(c).intersects(FRubberBand) && !Holds(selection, static_cast<TPersistent*>(c)))
            selection.push_back(c);
    // When nothing is caught, the container itself is selected, if the form owns it.
    if (selection.empty() && FRubberParent->Owner() == FRoot)
        selection.push_back(FRubberParent);
    SetSelections(selection);
}

void TDesignSurface::CreateAt(QPoint P)
{
    // The class is cleared first, so each pick of a tool creates one component even if creation
    // fails.
    const TClassInfo* cls = FCreationClass;
    FCreationClass = nullptr;
    if (!cls)
        return;
    // The container under the point takes the new component.
    TControl* at = ControlAt(FDragStart);
    while (at && (!dynamic_cast<TWinControl*>(at) || at->Owner() != FRoot))
        at = at->Parent();
    auto* parent = at ? static_cast<TWinControl*>(at) : FFormControl.get();
    QRect r = FRubberBand.isNull() ? QRect(FDragStart, QSize(0, 0)) : FRubberBand;
    QPoint origin = ClientOrigin(parent);
    if (auto* box = dynamic_cast<TScrollBox*>(parent))
        origin -= QPoint(box->HorzScrollBar()->Position(), box->VertScrollBar()->Position());
    // Converted into the parent's client coordinates, with left and top snapped. A band of one
    // pixel or less gives zero sizes, which keep the control's own size.
    const int left = Snap(r.left() - origin.x());
    const int top = Snap(r.top() - origin.y());
    const int width = r.width() > 1 ? r.width() : 0;
    const int height = r.height() > 1 ? r.height() : 0;
    try {
        CreateComponent(*cls, parent, Bounds(left, top, width, height));
    } catch (const EAbort&) {
        ShowError(QStringLiteral("A %1 cannot be placed on %2.")
                      .arg(QString::fromLatin1(cls->Name), parent == FFormControl.get() ? QStringLiteral("the form")
                                                                                         : parent->Name()));
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
}

void TDesignSurface::ShowContextMenu(TControl* Control, QPoint GlobalPos)
{
    std::unique_ptr<TComponentEditor> editor = GetComponentEditor(Control, this);
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("ComponentMenu"));
    const int count = editor->GetVerbCount();
    for (int i = 0; i < count; ++i) {
        QAction* action = menu.addAction(editor->GetVerb(i));
        // Exec is modal, so the editor captured by reference lives for as long as the menu's
        // actions can run.
        connect(action, &QAction::triggered, this, [this, &editor, i] {
            try {
                editor->ExecuteVerb(i);
            } catch (const EAbort&) {
            } catch (const Exception& e) {
                ShowError(e.Message());
            }
        });
    }
    if (count > 0)
        menu.addSeparator();
    menu.addAction(QStringLiteral("Cut"), this, &TDesignSurface::CutSelection);
    menu.addAction(QStringLiteral("Copy"), this, &TDesignSurface::CopySelection);
    menu.addAction(QStringLiteral("Paste"), this, &TDesignSurface::PasteClipboard);
    menu.addAction(QStringLiteral("Delete"), this, &TDesignSurface::DeleteSelection);
    menu.exec(GlobalPos);
}

// ---- Keys ----

bool TDesignSurface::KeyEvent(QKeyEvent* Event)
{
    const bool ctrl = Event->modifiers() & Qt::ControlModifier;
    const bool shift = Event->modifiers() & Qt::ShiftModifier;
    // An arrow moves by one grid step, or by one pixel with Shift. With Ctrl it sizes instead of
    // moving.
    const int step = shift ? 1 : FGridSize;
    int dx = 0;
    int dy = 0;
    switch (Event->key()) {
    case Qt::Key_Left: dx = -step; break;
    case Qt::Key_Right: dx = step; break;
    case Qt::Key_Up: dy = -step; break;
    case Qt::Key_Down: dy = step; break;
    case Qt::Key_Delete:
        DeleteSelection();
        return true;
    case Qt::Key_Escape: {
        // Up to the parent, as a click on it would select.
        const std::vector<TControl*> controls = SelectedControls();
        TControl* parent = controls.empty() ? nullptr : controls.front()->Parent();
        SelectComponent(parent && parent->Owner() == FRoot ? parent : nullptr);
        return true;
    }
    default:
        return false;
    }
    if (ctrl)
        SizeSelection(dx, dy);
    else
        MoveSelection(dx, dy);
    return true;
}

void TDesignSurface::MoveSelection(int DX, int DY)
{
    bool any = false;
    for (TControl* c : SelectedControls()) {
        if (IsPlacedByParent(c, FFormControl.get()))
            continue;
        QRect r = ControlRect(c);
        // A grid step lands on the grid along the axis it moves.
        const bool fine = std::abs(DX) + std::abs(DY) < FGridSize;
        const int left = DX == 0 ? c->Left() : fine ? c->Left() + DX : Snap(c->Left() + DX);
        const int top = DY == 0 ? c->Top() : fine ? c->Top() + DY : Snap(c->Top() + DY);
        PlaceControl(c, r.translated(left - c->Left(), top - c->Top()));
        any = true;
    }
    // The merge id joins a run of arrow-key moves into one undo step.
    if (any)
        Changed(MergeKeyMove);
}

void TDesignSurface::SizeSelection(int DW, int DH)
{
    bool any = false;
    for (TControl* c : SelectedControls()) {
        QRect r = ControlRect(c);
        const bool fine = std::abs(DW) + std::abs(DH) < FGridSize;
        auto sized = [&](int Start, int Extent, int Step) {
            if (Step == 0)
                return Extent;
            // The right or bottom edge snaps, and a size never falls below 1. With a grid of 8,
            // Left 10 and width 30, one step right gives Snap(48) - 10 = 38.
            return std::max(1, fine ? Extent + Step : Snap(Start + Extent + Step) - Start);
        };
        const int width = sized(c->Left(), c->Width(), DW);
        const int height = sized(c->Top(), c->Height(), DH);
        r.setSize(QSize(width, height));
        PlaceControl(c, r);
        any = true;
    }
    if (any)
        Changed(MergeKeySize);
}

// Selects the visible form-owned siblings of the first selected control, or the form's top-level
// controls.
void TDesignSurface::SelectAll()
{
    const std::vector<TControl*> controls = SelectedControls();
    TWinControl* parent = controls.empty() ? FFormControl.get() : controls.front()->Parent();
    std::vector<TPersistent*> selection;
    for (TControl* c : parent->ControlList())
        if (c->Owner() == FRoot && c->Visible())
            selection.push_back(c);
    SetSelections(selection);
}

// ---- Deleting, the clipboard, component editors ----

void TDesignSurface::ShowError(const QString& Message) const
{
    TApplication::MessageBox(Message, QStringLiteral("Error"), TApplication::MB_OK);
}

// Free marks the component and what it owns as being destroyed before it
// asks the component; one that refused stays on the form, whole, and must
// not go on taking itself for one that is leaving.
static void KeepRefused(TComponent* Component)
{
    Component->ExcludeState(csDestroying);
    for (int i = 0; i < Component->ComponentCount(); ++i)
        KeepRefused(Component->Components(i));
}

void TDesignSurface::DeleteSelection()
{
    // The selection is copied, because freeing changes FSelection through ComponentRemoved. It is
    // walked from the end.
    const std::vector<TPersistent*> selection = FSelection;
    for (auto it = selection.rbegin(); it != selection.rend(); ++it) {
        auto* c = dynamic_cast<TComponent*>(*it);
        // A child freed with its parent has left the selection already.
        if (!c || !Holds(FSelection, *it) || c->Owner() != FRoot)
            continue;
        try {
            c->Free();
        } catch (const EAbort&) {
            KeepRefused(c);
        } catch (const Exception& e) {
            KeepRefused(c);
            ShowError(e.Message());
        } catch (const std::exception& e) {
            KeepRefused(c);
            ShowError(QString::fromUtf8(e.what()));
        }
    }
    // Changed runs even when every free was refused; without a text change, no undo step is
    // pushed.
    Changed();
    emit SelectionChanged();
}

void TDesignSurface::CopySelection()
{
    if (!FRoot)
        return;
    // Only the outermost selected components: their children come with them.
    std::set<const TComponent*> selected;
    for (TPersistent* p : FSelection)
        if (auto* c = dynamic_cast<TComponent*>(p); c && c->Owner() == FRoot)
            selected.insert(c);
    if (selected.empty())
        return;
    auto hasSelectedAncestor = [&](const TComponent* c) {
        for (const TComponent* p = c->GetParentComponent(); p; p = p->GetParentComponent())
            if (selected.count(p))
                return true;
        return false;
    };
    // Each block is cut from the full form text, in the order of the form's components.
    const QStringList lines = QString::fromUtf8(FormText()).split(QLatin1Char('\n'));
    QStringList text;
    for (int i = 0; i < FRoot->ComponentCount(); ++i) {
        const TComponent* c = FRoot->Components(i);
        if (selected.count(c) && !hasSelectedAncestor(c))
            text << ObjectBlock(lines, c->Name());
    }
    QApplication::clipboard()->setText(text.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    // Components may rewrite what they put on the clipboard in the messages
    // they posted while being written.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::sendPostedEvents();
}

void TDesignSurface::CutSelection()
{
    CopySelection();
    DeleteSelection();
}

void TDesignSurface::PasteClipboard()
{
    if (!FRoot)
        return;
    const QString clip = QApplication::clipboard()->text();
    // The clipboard text is wrapped in a form header so it parses as a form's children.
    const QString rootName = FRoot->Name().isEmpty() ? QStringLiteral("Form1") : FRoot->Name();
    const QString header = QStringLiteral("object %1: %2\n").arg(rootName, FRoot->FormClassName());
    QString wrapped = header + clip + QStringLiteral("\nend\n");
    TFormObject top;
    try {
        top = ParseFormText(wrapped.toUtf8(), QStringLiteral("clipboard"));
    } catch (const Exception&) {
        ShowError(QStringLiteral("The clipboard holds no components."));
        return;
    }
    if (top.Children.empty())
        return;
    // Names the form has already become new ones, in the text and in the
    // references the pasted components make to each other.
    std::map<QString, QString> renamed;
    std::set<QString> taken;
    // Names the form already uses, or already chosen in this paste, become the class stem plus a
    // number. Names are kept in lower case because every comparison is case-insensitive.
    std::function<void(const TFormObject&)> rename = [&](const TFormObject& Object) {
        if (!Object.Name.isEmpty()) {
            QString name = Object.Name;
            if (GetComponent(name) || taken.count(name.toLower())) {
                const QString base = ClassBaseName(Object.ClassName);
                for (int n = 1;; ++n) {
                    name = base + QString::number(n);
                    if (!GetComponent(name) && !taken.count(name.toLower()))
                        break;
                }
                renamed[Object.Name.toLower()] = name;
            }
            taken.insert(name.toLower());
        }
        for (const TFormObject& child : Object.Children)
            rename(child);
    };
    for (const TFormObject& child : top.Children)
        rename(child);
    QStringList lines = wrapped.split(QLatin1Char('\n'));
    const QRegularExpression objectLine(QStringLiteral("^(\\s*(?:object|inherited) )(\\w+)(: .*)$"));
    const QRegularExpression referenceLine(QStringLiteral("^(\\s*[\\w.]+ = )(\\w+)$"));
    for (int i = 1; i < lines.size(); ++i) {
        for (const QRegularExpression* re : {&objectLine, &referenceLine}) {
            const QRegularExpressionMatch m = re->match(lines.at(i));
            if (!m.hasMatch())
                continue;
            const auto it = renamed.find(m.captured(2).toLower());
            if (it != renamed.end())
                lines[i] = m.captured(1) + it->second + (re == &objectLine ? m.captured(3) : QString());
            // The first pattern that matches decides the line.
            break;
        }
    }
    QStringList topNames;
    for (const TFormObject& child : top.Children) {
        const auto it = renamed.find(child.Name.toLower());
        topNames << (it != renamed.end() ? it->second : child.Name);
    }
    // The selected container takes the pasted controls, or the selected
    // control's container.
    const std::vector<TControl*> controls = SelectedControls();
    // The target is the first selected control when it is a window, else its parent, else the
    // form.
    TWinControl* target = FFormControl.get();
    if (!controls.empty())
        target = dynamic_cast<TWinControl*>(controls.front()) ? static_cast<TWinControl*>(controls.front())
                                                             : controls.front()->Parent();
    const QString formClass = FRoot->FormClassName();
    try {
        ++FBusy;
        // Reading into the existing root adds the pasted components. The form class name is
        // restored afterwards, because reading the header may change it.
        ReadForm(lines.join(QLatin1Char('\n')).toUtf8(), QStringLiteral("clipboard"), *FRoot);
        --FBusy;
    } catch (const Exception& e) {
        --FBusy;
        FRoot->SetFormClassName(formClass);
        ShowError(e.Message());
        return;
    }
    FRoot->SetFormClassName(formClass);
    std::vector<TPersistent*> pasted;
    for (const QString& name : topNames) {
        TComponent* c = GetComponent(name);
        if (!c)
            continue;
        // Top-level pasted controls without a parent go onto the target. One the target refuses is
        // freed and left out of the selection.
        if (auto* control = dynamic_cast<TControl*>(c); control && !control->Parent()) {
            try {
                control->SetParent(target);
            } catch (const EAbort&) {
                ShowError(QStringLiteral("A %1 cannot be placed on %2.")
                              .arg(control->ClassName(), target == FFormControl.get() ? QStringLiteral("the form")
                                                                                     : target->Name()));
                control->Free();
                continue;
            }
        }
        pasted.push_back(c);
    }
    // Posted messages run before the pasted controls are selected and the change is recorded.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::sendPostedEvents();
    SetSelections(pasted);
    Changed();
}

void TDesignSurface::EditComponent(TComponent* Component)
{
    if (!Component)
        return;
    try {
        // Errors from the editor are shown; an abort is silent.
        GetComponentEditor(Component, this)->Edit();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
}

}  // namespace ivo
