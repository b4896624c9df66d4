#pragma once

// The standard controls, each on its Qt widget (or, for graphic controls,
// painted on its parent's window): paint box, label, edit, spin edit,
// combo box, check box, radio button, group box, buttons, speed buttons,
// bevel, and the timer and file dialogs.

#include "host/controls.h"
#include "host/db.h"

#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QTimer;

#pragma GCC visibility push(default)
namespace ivo {

// TAlignment (taLeftJustify, taRightJustify, taCenter) comes with the data layer.


// A graphic control the application paints in OnPaint, on PaintDC.
class TPaintBox : public TGraphicControl {
    IVO_CLASS(TPaintBox, TGraphicControl)

public:
    explicit TPaintBox(TComponent* AOwner);
    TNotifyEvent OnPaint;

protected:
    void Paint() override;
};

// A text painted on the parent's window.
class TLabel : public TGraphicControl {
    IVO_CLASS(TLabel, TGraphicControl)

public:
    explicit TLabel(TComponent* AOwner);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);

protected:
    void Paint() override;

private:
    TAlignment FAlignment = taLeftJustify;
    bool FTransparent = true;
};

// A one-line text box.
class TEdit : public TWinControl {
    IVO_CLASS(TEdit, TWinControl)

public:
    explicit TEdit(TComponent* AOwner);
    QString Text() const;
    void SetText(const QString& Value);
    // Qt's input mask ("999999;_"); empty for none.
    const QString& EditMask() const { return FEditMask; }
    void SetEditMask(const QString& Value);
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int Value);
    TNotifyEvent OnChange;

protected:
    QWidget* CreateWidget(QWidget* ParentWidget) override;
    void WidgetCreated() override;

private:
    QString FText;
    QString FEditMask;
    int FMaxLength = 0;
};

// A number box with up and down buttons.
class TSpinEdit : public TWinControl {
    IVO_CLASS(TSpinEdit, TWinControl)

public:
    explicit TSpinEdit(TComponent* AOwner);
    int Value() const { return FValue; }
    void SetValue(int Value);
    int MinValue() const { return FMinValue; }
    int MaxValue() const { return FMaxValue; }
    void SetRange(int MinValue, int MaxValue);
    TNotifyEvent OnChange;

protected:
    QWidget* CreateWidget(QWidget* ParentWidget) override;
    void WidgetCreated() override;

private:
    int FValue = 0;
    int FMinValue = 0;
    int FMaxValue = 100;
};

enum TComboBoxStyle : uint8_t { csDropDown, csDropDownList };

class TComboBox : public TWinControl {
    IVO_CLASS(TComboBox, TWinControl)

public:
    explicit TComboBox(TComponent* AOwner);
    const QStringList& Items() const { return FItems; }
    void SetItems(const QStringList& Value);
    // −1 for none.
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int Value);
    QString Text() const;
    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle Value) { FStyle = Value; }
    // The user chose another item.
    TNotifyEvent OnChange;

protected:
    QWidget* CreateWidget(QWidget* ParentWidget) override;
    void WidgetCreated() override;

private:
    QStringList FItems;
    int FItemIndex = -1;
    TComboBoxStyle FStyle = csDropDown;
};

class TCheckBox : public TWinControl {
    IVO_CLASS(TCheckBox, TWinControl)

public:
    explicit TCheckBox(TComponent* AOwner);
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);

protected:
    QWidget* CreateWidget(QWidget* ParentWidget) override;
    void WidgetCreated() override;

private:
    bool FChecked = false;
};

// Radio buttons with the same parent exclude each other.
class TRadioButton : public TWinControl {
    IVO_CLASS(TRadioButton, TWinControl)

public:
    explicit TRadioButton(TComponent* AOwner);
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);

protected:
    QWidget* CreateWidget(QWidget* ParentWidget) override;
    void WidgetCreated() override;

private:
    bool FChecked = false;
};

class TGroupBox : public TWinControl {
    IVO_CLASS(TGroupBox, TWinControl)

public:
    explicit TGroupBox(TComponent* AOwner);

protected:
    QWidget* CreateWidget(QWidget* ParentWidget) override;
    void WidgetCreated() override;
};

// A push button. Clicking it runs OnClick and then gives the form its
// ModalResult when that is set; Default answers Enter, Cancel Escape.
class TButton : public TButtonControl {
    IVO_CLASS(TButton, TButtonControl)

public:
    explicit TButton(TComponent* AOwner);
    bool Default() const { return FDefault; }
    void SetDefault(bool Value) { FDefault = Value; }
    bool Cancel() const { return FCancel; }
    void SetCancel(bool Value) { FCancel = Value; }
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int Value) { FModalResult = Value; }
    void Click() override;

protected:
    QWidget* CreateWidget(QWidget* ParentWidget) override;
    void WidgetCreated() override;

private:
    bool FDefault = false;
    bool FCancel = false;
    int FModalResult = 0;
};

// Standard pictures for speed buttons, drawn by the style.
enum TGlyphKind : uint8_t {
    gkNone, gkOpen, gkSave, gkPrint, gkClose, gkFirst, gkPrevious, gkNext, gkLast, gkStop, gkFind,
};

// A flat tool button painted on its parent's window; clicking runs OnClick.
// With a GroupIndex it stays down (Down) until another of its group is
// pressed.
class TSpeedButton : public TGraphicControl {
    IVO_CLASS(TSpeedButton, TGraphicControl)

public:
    explicit TSpeedButton(TComponent* AOwner);
    TGlyphKind Glyph() const { return FGlyph; }
    void SetGlyph(TGlyphKind Value);
    bool Down() const { return FDown; }
    void SetDown(bool Value);
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value) { FFlat = Value; Invalidate(); }

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    TGlyphKind FGlyph = gkNone;
    bool FDown = false;
    bool FPressed = false;
    bool FFlat = true;
};

enum TBevelShape : uint8_t { bsBox, bsFrame, bsTopLine, bsBottomLine };

class TBevel : public TGraphicControl {
    IVO_CLASS(TBevel, TGraphicControl)

public:
    using TGraphicControl::TGraphicControl;
    TBevelShape Shape() const { return FShape; }
    void SetShape(TBevelShape Value) { FShape = Value; Invalidate(); }

protected:
    void Paint() override;

private:
    TBevelShape FShape = bsBox;
};

enum TShapeType : uint8_t { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

// A rectangle or ellipse in a pen and brush colour.
class TShape : public TGraphicControl {
    IVO_CLASS(TShape, TGraphicControl)

public:
    using TGraphicControl::TGraphicControl;
    TShapeType Shape() const { return FShape; }
    void SetShape(TShapeType Value) { FShape = Value; Invalidate(); }
    TColor PenColor() const { return FPenColor; }
    void SetPenColor(TColor Value) { FPenColor = Value; Invalidate(); }
    TColor BrushColor() const { return FBrushColor; }
    void SetBrushColor(TColor Value) { FBrushColor = Value; Invalidate(); }

protected:
    void Paint() override;

private:
    TShapeType FShape = stRectangle;
    TColor FPenColor = clBlack;
    TColor FBrushColor = clWhite;
};

// A panel across the top whose controls stand side by side, left to right
// in the order they were put on it.
class TToolBar : public TCustomPanel {
    IVO_CLASS(TToolBar, TCustomPanel)

public:
    explicit TToolBar(TComponent* AOwner);
    // Places the controls one after the other, Spacing pixels apart.
    void ArrangeControls();
    int Spacing() const { return FSpacing; }
    void SetSpacing(int Value) { FSpacing = Value; ArrangeControls(); }

protected:
    void WndProc(TMessage& Message) override;

private:
    int FSpacing = 2;
    bool FArranging = false;
};

// A line of text across the bottom of a form.
class TStatusBar : public TCustomPanel {
    IVO_CLASS(TStatusBar, TCustomPanel)

public:
    explicit TStatusBar(TComponent* AOwner);
    const QString& SimpleText() const { return Caption(); }
    void SetSimpleText(const QString& Value) { SetCaption(Value); }

protected:
    void Paint() override;
};

// A progress bar on Qt's own widget.
class TProgressBar : public TWinControl {
    IVO_CLASS(TProgressBar, TWinControl)

public:
    explicit TProgressBar(TComponent* AOwner);
    int Min() const { return FMin; }
    int Max() const { return FMax; }
    void SetRange(int Min, int Max);
    int Position() const { return FPosition; }
    void SetPosition(int Value);

protected:
    QWidget* CreateWidget(QWidget* ParentWidget) override;
    void WidgetCreated() override;

private:
    int FMin = 0;
    int FMax = 100;
    int FPosition = 0;
};

// Runs OnTimer every Interval milliseconds while Enabled, from the message
// loop.
class TTimer : public TComponent {
    IVO_CLASS(TTimer, TComponent)

public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    int Interval() const { return FInterval; }
    void SetInterval(int Value);
    TNotifyEvent OnTimer;

private:
    void Restart();
    bool FEnabled = true;
    int FInterval = 1000;
    QTimer* FTimer = nullptr;
};

// --- File dialogs ---

// The open and save dialogs. Filter is "Text|*.txt|All|*.*" (pairs of
// description and patterns); FilterIndex counts from 1.
class TOpenDialog : public TComponent {
    IVO_CLASS(TOpenDialog, TComponent)

public:
    explicit TOpenDialog(TComponent* AOwner);
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& Value);
    const QString& Filter() const { return FFilter; }
    void SetFilter(const QString& Value) { FFilter = Value; }
    int FilterIndex() const { return FFilterIndex; }
    void SetFilterIndex(int Value) { FFilterIndex = Value; }
    const QString& DefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const QString& Value) { FDefaultExt = Value; }
    const QString& InitialDir() const { return FInitialDir; }
    void SetInitialDir(const QString& Value) { FInitialDir = Value; }
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& Value) { FTitle = Value; }

    // Runs the dialog; true when the user chose a file (FileName and
    // FilterIndex then say which). Without a display no dialog shows and the
    // answer is false, unless IvoFileDialogExecute answers.
    virtual bool Execute();
    // While the dialog shows: puts Name into its file-name box.
    void SetDialogFileName(const QString& Name);

    // The user chose another file type (FilterIndex is the new one).
    TNotifyEvent OnTypeChange;

protected:
    virtual bool Saving() const { return false; }

private:
    QString FFileName;
    QString FFilter;
    int FFilterIndex = 1;
    QString FDefaultExt;
    QString FInitialDir;
    QString FTitle;
    QObject* FShowing = nullptr;
};

class TSaveDialog : public TOpenDialog {
    IVO_CLASS(TSaveDialog, TOpenDialog)

public:
    using TOpenDialog::TOpenDialog;

protected:
    bool Saving() const override { return true; }
};

// When set, file dialogs call it instead of showing a window (tests and
// scripted use): it plays the user, may change FileName and FilterIndex
// (and call OnTypeChange), and returns whether the dialog was confirmed.
extern std::function<bool(TOpenDialog& Dialog)> IvoFileDialogExecute;

// The Qt file-dialog filter of a "Text|*.txt|..." filter: one
// "Text (*.txt)" per pair.
QStringList FileDialogFilters(const QString& Filter);

}  // namespace ivo
#pragma GCC visibility pop
