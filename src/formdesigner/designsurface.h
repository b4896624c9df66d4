#pragma once

// The design surface: a form's controls shown as the form shows them, in the
// designing state, with the form designer's selection drawn over them. The
// surface takes the mouse and the keys for selecting, moving and sizing,
// except where a control asks for its own clicks (DesignWantsMouse). Every
// change is an undo step of whole-form text.

#include "host/designintf.h"
#include "host/formfile.h"

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QScrollArea>
#include <QUndoStack>

class QDropEvent;

#include <memory>
#include <vector>

namespace ivo {

class TControl;
class TDesignFormControl;
class TDesignRoot;
class TSelectionOverlay;
class TWinControl;

// The eight grab handles of a selected control, clockwise from the top-left.
enum TGrabHandle : int8_t {
    ghNone = -1,
    ghTopLeft,
    ghTop,
    ghTopRight,
    ghRight,
    ghBottomRight,
    ghBottom,
    ghBottomLeft,
    ghLeft,
};

class TDesignSurface : public QScrollArea, public TFormDesigner {
    Q_OBJECT

public:
    explicit TDesignSurface(QWidget* Parent = nullptr);
    ~TDesignSurface() override;

    // --- The form ---
    // An empty form (a TFormRoot named Form1); not modified.
    void NewForm();
    // Replaces the form with the one Text holds; raises EFormError naming
    // SourceName and keeps the current form when the text does not load.
    void LoadFormText(const QByteArray& Text, const QString& SourceName);
    // The form as a form file holds it.
    QByteArray FormText();
    TFormRoot* Form() const;
    // The host control the form's top-level controls lie on.
    TWinControl* FormControl() const;
    // The window of FormControl: every position the surface speaks of is in
    // its coordinates.
    QWidget* FormWidget() const;

    bool IsModified() const;
    // Saving marks the form unmodified (the undo stack's clean state).
    void SetUnmodified();
    // Lets the messages the form's components posted run, then makes the
    // form as it is the unmodified start of its undo history (a new form
    // whose report has just brought its page and bands).
    void SettleAsUnmodified();
    QUndoStack* UndoStack() { return &FUndo; }

    // --- Grid (pixels) ---
    int GridSize() const { return FGridSize; }
    void SetGridSize(int Value);
    bool SnapToGrid() const { return FSnapToGrid; }
    void SetSnapToGrid(bool Value) { FSnapToGrid = Value; }

    // --- The palette's tool ---
    // The class the next click on the surface creates; nullptr selects.
    void SetCreationClass(const TClassInfo* Class) { FCreationClass = Class; }
    const TClassInfo* CreationClass() const { return FCreationClass; }

    // --- Commands ---
    // Frees the selected components; one that refuses shows its message and stays.
    void DeleteSelection();
    // The selection as form text on the clipboard.
    void CopySelection();
    void CutSelection();
    // Creates the clipboard's components under the selected container (or
    // the selected control's parent) with names of their own.
    void PasteClipboard();
    // The component editor's default action.
    void EditComponent(TComponent* Component);
    // Moves or sizes every selected control by a step (pixels).
    void MoveSelection(int DX, int DY);
    void SizeSelection(int DW, int DH);
    void SelectAll();

    // --- Geometry ---
    // Where the control shows, in FormWidget's coordinates.
    QRect ControlRect(const TControl* Control) const;
    // The part of ControlRect that shows: what its containers do not clip.
    // The grab handles sit on its corners and edges.
    QRect VisibleRect(const TControl* Control) const;
    // The topmost visible control at P, deepest first; nullptr on the bare form.
    TControl* ControlAt(QPoint P) const;
    // What a click at P selects: the control there or its nearest ancestor
    // that belongs to the form; nullptr on the bare form.
    TControl* SelectableAt(QPoint P) const;
    // The handle of a selected control at P.
    TGrabHandle HandleAt(QPoint P, TControl** Control) const;
    static QRect HandleRect(const QRect& Bounds, TGrabHandle Handle);

    // --- TFormDesigner ---
    TComponent* Root() const override;
    void Modified() override;
    std::vector<TPersistent*> GetSelections() const override;
    void SetSelections(const std::vector<TPersistent*>& Selections) override;
    void SelectComponent(TPersistent* Instance) override;
    void GetComponentNames(const TClassInfo& Class, const std::function<void(const QString&)>& Proc) const override;
    TComponent* GetComponent(const QString& Name) const override;
    QString GetComponentName(TComponent* Component) const override;
    QString UniqueName(const QString& BaseName) const override;
    TComponent* CreateComponent(const TClassInfo& Class, TComponent* Parent, const TRect& Bounds) override;

    // The rubber band being dragged, and the outlines of a move or size
    // being dragged (FormWidget coordinates); for the overlay.
    QRect RubberBand() const { return FRubberBand; }
    const std::vector<QRect>& DragOutlines() const { return FDragOutlines; }

signals:
    void SelectionChanged();
    // After every change of the form: an edit, an undo or redo, a new form.
    void FormChanged();
    // Loading, undo and redo replace every component of the form.
    void FormReplaced();
    void ModifiedChanged(bool Modified);
    void ComponentCreated(TComponent* Component);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    friend class TDesignRoot;
    friend class TFormTextCommand;

    enum TDragKind { dkNone, dkMove, dkSize, dkRubberBand, dkPassThrough, dkCreate };

    // Takes the form's current text as the state the next undo step starts from.
    void Rebaseline();
    // Puts the form back to Text (undo and redo), keeping the selection by name.
    void RestoreText(const QByteArray& Text);
    // Makes a new root from Text and shows it; the old one is freed.
    void ReplaceRoot(const QByteArray& Text, const QString& SourceName);
    void ShowForm();
    void FreeRoot();
    void ComponentRemoved(TComponent* Component);
    void UpdateFormSize();
    void UpdateOverlay();
    bool IsInsideForm(QObject* Object) const;
    // A change by the surface itself: one undo step, merged with the
    // previous one of the same kind (MergeId -1: never merged).
    void Changed(int MergeId = -1);

    bool MouseEvent(QMouseEvent* Event, QPoint P);
    // A design tool's list dragged over or dropped on the form.
    bool ToolDrop(QDropEvent* Event);
    bool KeyEvent(QKeyEvent* Event);
    void StartDrag(TDragKind Kind, QPoint P);
    void DragTo(QPoint P);
    void EndDrag(QPoint P);
    void CreateAt(QPoint P);
    void SelectInRubberBand();
    void ShowContextMenu(TControl* Control, QPoint GlobalPos);
    // The rectangles the dragged controls would take (FormWidget coordinates).
    std::vector<QRect> DraggedRects(QPoint P, TDragKind Kind) const;
    // Sets a control's bounds from a rectangle in FormWidget coordinates,
    // kept inside its parent when the parent holds it by its edges (a band).
    void PlaceControl(TControl* Control, QRect R);
    // The band under P that could take a dragged label, or nullptr.
    TWinControl* BandAt(QPoint P) const;
    int Snap(int Value) const;
    std::vector<TControl*> SelectedControls() const;
    QPoint ClientOrigin(const TWinControl* Control) const;
    void ShowError(const QString& Message) const;

    std::unique_ptr<TDesignFormControl> FFormControl;
    TDesignRoot* FRoot = nullptr;
    TSelectionOverlay* FOverlay = nullptr;
    std::vector<TPersistent*> FSelection;
    QUndoStack FUndo;
    QByteArray FCurrentText;
    int FBusy = 0;  // loading, restoring: changes are not undo steps
    int FGridSize = 8;
    bool FSnapToGrid = true;
    const TClassInfo* FCreationClass = nullptr;

    TDragKind FDrag = dkNone;
    QPoint FDragStart;
    bool FDragMoved = false;
    TGrabHandle FDragHandle = ghNone;
    TWinControl* FRubberParent = nullptr;
    std::vector<TControl*> FDragControls;
    std::vector<QRect> FDragStartRects;
    std::vector<QRect> FDragOutlines;
    QRect FRubberBand;
};

}  // namespace ivo
