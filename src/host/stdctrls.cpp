/*
 * Gives the framework's standard controls their look and behaviour on Qt. A windowed control
 * builds its Qt widget in CreateWidget, and WidgetCreated pushes the control's stored fields into
 * it. Setters update the fields first and touch the widget only when a handle exists, so the
 * fields hold the state while there is no widget. Widget signals write user changes back into the
 * fields and run events through CallGuarded. Graphic controls draw with the paint context's
 * QPainter; TTimer wraps a QTimer, and TOpenDialog shows a QFileDialog unless IvoFileDialogExecute
 * takes its place.
 */
#include "host/stdctrls.h"

#include "host/application.h"
#include "host/devicecontext.h"
#include "host/windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

namespace ivo {

// When set, TOpenDialog::Execute calls this instead of showing a dialog and returns its answer; it
// gets the dialog object itself, fields included.
std::function<bool(TOpenDialog&)> IvoFileDialogExecute;

namespace {

QColor ScreenQColor(TColor Color)
{
    // The colour goes through ScreenColorToRGB first, and only then are its red, green and blue
    // parts split out.
    const TColor rgb = ScreenColorToRGB(Color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

void DrawBevel(QPainter& Painter, const QRect& R, TBevelCut Cut)
{
    // bvNone and bvSpace draw nothing; bvRaised gives the top and left edges the palette's light
    // colour and the bottom and right edges the dark one, and any other cut swaps them so the area
    // looks sunk.
    if (Cut == bvNone || Cut == bvSpace)
        return;
    const QPalette palette = QApplication::palette();
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    const QColor topLeft = Cut == bvRaised ? light : dark;
    const QColor bottomRight = Cut == bvRaised ? dark : light;
    Painter.setPen(topLeft);
    Painter.drawLine(R.topLeft(), R.topRight());
    Painter.drawLine(R.topLeft(), R.bottomLeft());
    Painter.setPen(bottomRight);
    Painter.drawLine(R.bottomLeft(), R.bottomRight());
    Painter.drawLine(R.topRight(), R.bottomRight());
}

}  // namespace

// --- Panels ---

void TCustomPanel::Paint()
{
    QPainter* painter = PaintDC()->Painter();
    // The panel's extent comes from the paint context's printable size, not from Width and Height.
    const TSize size = PaintDC()->Caps().Printable;
    QRect r(0, 0, size.cx, size.cy);
    painter->fillRect(r, ScreenQColor(Color()));
    // A single border takes the outer pixel ring, and r then shrinks by one on each side so the
    // bevels and caption lie inside it.
    if (FBorderStyle == bsSingle) {
        painter->setPen(Qt::black);
        painter->drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    DrawBevel(*painter, r.adjusted(0, 0, -1, -1), FBevelOuter);
    // The inner bevel sits FBevelWidth inside the outer one: for r spanning x 0 to 99 and a width
    // of 2, the outer bevel spans 0 to 98 and the inner one 2 to 96.
    DrawBevel(*painter, r.adjusted(FBevelWidth, FBevelWidth, -1 - FBevelWidth, -1 - FBevelWidth), FBevelInner);
    if (!Caption().isEmpty()) {
        painter->setFont(LogFontToQFont(Font()->LogFont()));
        painter->setPen(ScreenQColor(Font()->Color()));
        painter->setBackgroundMode(Qt::TransparentMode);
        painter->drawText(r, Qt::AlignCenter, Caption());
    }
}

// --- TPaintBox, TLabel, TBevel ---

TPaintBox::TPaintBox(TComponent* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(0, 0, 105, 105);
}

void TPaintBox::Paint()
{
    // A paint box draws nothing of its own; without OnPaint it stays blank.
    if (OnPaint)
        OnPaint(this);
}

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(0, 0, 65, 17);
}

void TLabel::SetAlignment(TAlignment Value)
{
    FAlignment = Value;
    Invalidate();
}

void TLabel::SetTransparent(bool Value)
{
    FTransparent = Value;
    Invalidate();
}

void TLabel::Paint()
{
    QPainter* painter = PaintDC()->Painter();
    const QRect r(0, 0, Width(), Height());
    // A transparent label skips the fill, so whatever lies under it shows through the text.
    if (!FTransparent)
        painter->fillRect(r, ScreenQColor(Color()));
    painter->setFont(LogFontToQFont(Font()->LogFont()));
    // A disabled label is drawn in clGrayText whatever its font colour.
    painter->setPen(Enabled() ? ScreenQColor(Font()->Color()) : ScreenQColor(clGrayText));
    painter->setBackgroundMode(Qt::TransparentMode);
    const Qt::Alignment horizontal = FAlignment == taCenter        ? Qt::AlignHCenter
                                     : FAlignment == taRightJustify ? Qt::AlignRight
                                                                    : Qt::AlignLeft;
    QString text = Caption();
    // A doubled ampersand survives as one, while each lone ampersand (a shortcut marker) is
    // dropped: "Save && &Quit" becomes "Save \x01 &Quit", then "Save \x01 Quit", then "Save &
    // Quit".
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    painter->drawText(r, int(horizontal | Qt::AlignVCenter), text);
}

void TBevel::Paint()
{
    QPainter* painter = PaintDC()->Painter();
    const QRect r(0, 0, Width() - 1, Height() - 1);
    // Box and frame both draw one sunken rectangle; the line shapes draw a sunken strip one pixel
    // high, at the top or at Height - 2.
    switch (FShape) {
    case bsBox:
    case bsFrame: DrawBevel(*painter, r, bvLowered); break;
    case bsTopLine: DrawBevel(*painter, QRect(0, 0, Width() - 1, 1), bvLowered); break;
    case bsBottomLine: DrawBevel(*painter, QRect(0, Height() - 2, Width() - 1, 1), bvLowered); break;
    }
}

void TShape::Paint()
{
    QPainter* painter = PaintDC()->Painter();
    painter->setPen(ScreenQColor(FPenColor));
    painter->setBrush(ScreenQColor(FBrushColor));
    QRect r(0, 0, Width() - 1, Height() - 1);
    // The square kinds use the largest square centred in the area: for 100 by 60, r is 99 by 59,
    // side is 59 and the square starts at x 20, y 0.
    if (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle) {
        const int side = std::min(r.width(), r.height());
        r = QRect((r.width() - side) / 2, (r.height() - side) / 2, side, side);
    }
    switch (FShape) {
    case stRectangle:
    case stSquare: painter->drawRect(r); break;
    case stRoundRect:
    case stRoundSquare: painter->drawRoundedRect(r, 8, 8); break;
    case stEllipse:
    case stCircle: painter->drawEllipse(r); break;
    }
}

// --- Tool bar, status bar ---

TToolBar::TToolBar(TComponent* AOwner) : TCustomPanel(AOwner)
{
    SetBevelOuter(bvNone);
    SetHeight(29);
    SetAlign(alTop);
}

void TToolBar::ArrangeControls()
{
    // Moving the children may send messages that reach WndProc again, and this flag keeps such a
    // nested call from arranging a second time.
    if (FArranging)
        return;
    FArranging = true;
    int left = FSpacing;
    for (TControl* child : ControlList()) {
        if (!child->Visible())
            continue;
        // Visible children are placed left to right, FSpacing apart, and centred vertically; on a
        // bar 29 high a child 22 high goes to y 3, and a child taller than the bar goes to y 0.
        child->SetBounds(left, std::max(0, (Height() - child->Height()) / 2), child->Width(), child->Height());
        left += child->Width() + FSpacing;
    }
    FArranging = false;
}

void TToolBar::WndProc(TMessage& Message)
{
    // The base handler runs first; then the children are laid out again whenever a child changes
    // or the bar is resized.
    TCustomPanel::WndProc(Message);
    if (Message.Msg == CM_CHILDCHANGED || Message.Msg == WM_SIZE)
        ArrangeControls();
}

TStatusBar::TStatusBar(TComponent* AOwner) : TCustomPanel(AOwner)
{
    SetBevelOuter(bvNone);
    SetHeight(20);
    SetAlign(alBottom);
}

void TStatusBar::Paint()
{
    QPainter* painter = PaintDC()->Painter();
    const QRect r(0, 0, Width(), Height());
    painter->fillRect(r, ScreenQColor(Color()));
    DrawBevel(*painter, r.adjusted(0, 0, -1, -1), bvLowered);
    painter->setFont(LogFontToQFont(Font()->LogFont()));
    painter->setPen(ScreenQColor(Font()->Color()));
    painter->setBackgroundMode(Qt::TransparentMode);
    // The caption is drawn 4 pixels in from each side, left-aligned and vertically centred.
    painter->drawText(r.adjusted(4, 0, -4, 0), int(Qt::AlignLeft | Qt::AlignVCenter), Caption());
}

// --- Windowed standard controls ---

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 150, 17);
}

QWidget* TProgressBar::CreateWidget(QWidget* ParentWidget)
{
    auto* bar = new QProgressBar(ParentWidget);
    LinkStandardWidget(bar);
    return bar;
}

void TProgressBar::WidgetCreated()
{
    auto* bar = static_cast<QProgressBar*>(Handle());
    // Pushes the stored range and position into the newly made widget; SetRange calls it again to
    // resync.
    bar->setRange(FMin, FMax);
    bar->setValue(FPosition);
}

void TProgressBar::SetRange(int Min, int Max)
{
    FMin = Min;
    // A maximum below the minimum is raised to it, and the position is clamped into the new range:
    // SetRange(10, 5) gives 10 to 10 with position 10.
    FMax = std::max(Min, Max);
    FPosition = std::clamp(FPosition, FMin, FMax);
    if (HandleAllocated())
        WidgetCreated();
}

void TProgressBar::SetPosition(int Value)
{
    FPosition = std::clamp(Value, FMin, FMax);
    if (HandleAllocated())
        static_cast<QProgressBar*>(Handle())->setValue(FPosition);
}


TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 121, 23);
    SetColor(clWindow);
}

QWidget* TEdit::CreateWidget(QWidget* ParentWidget)
{
    auto* edit = new QLineEdit(ParentWidget);
    LinkStandardWidget(edit);
    // textEdited fires only for the user's edits, not for setText, so changing the text from code
    // runs no OnChange.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [this](const QString& Text) {
        FText = Text;
        if (OnChange)
            CallGuarded([this] { OnChange(this); });
    });
    return edit;
}

void TEdit::WidgetCreated()
{
    auto* edit = static_cast<QLineEdit*>(Handle());
    edit->setInputMask(FEditMask);
    // A maximum length of zero or less leaves the widget's own limit in place.
    if (FMaxLength > 0)
        edit->setMaxLength(FMaxLength);
    edit->setText(FText);
}

QString TEdit::Text() const
{
    return FText;
}

void TEdit::SetText(const QString& Value)
{
    FText = Value;
    if (HandleAllocated()) {
        auto* edit = static_cast<QLineEdit*>(Handle());
        edit->setText(Value);
        // The text is read back because the widget's input mask and maximum length can change what
        // was set.
        FText = edit->text();
    }
}

void TEdit::SetEditMask(const QString& Value)
{
    FEditMask = Value;
    if (HandleAllocated())
        static_cast<QLineEdit*>(Handle())->setInputMask(Value);
}

void TEdit::SetMaxLength(int Value)
{
    FMaxLength = Value;
    if (HandleAllocated() && Value > 0)
        static_cast<QLineEdit*>(Handle())->setMaxLength(Value);
}

TSpinEdit::TSpinEdit(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 121, 23);
}

QWidget* TSpinEdit::CreateWidget(QWidget* ParentWidget)
{
    auto* spin = new QSpinBox(ParentWidget);
    LinkStandardWidget(spin);
    // The comparison with FValue and the signal blockers in the setters keep OnChange to changes
    // that the stored value does not already hold.
    QObject::connect(spin, &QSpinBox::valueChanged, spin, [this](int Value) {
        if (Value == FValue)
            return;
        FValue = Value;
        if (OnChange)
            CallGuarded([this] { OnChange(this); });
    });
    return spin;
}

void TSpinEdit::WidgetCreated()
{
    auto* spin = static_cast<QSpinBox*>(Handle());
    // Signals are blocked so that pushing the stored range and value runs no OnChange.
    const QSignalBlocker block(spin);
    spin->setRange(FMinValue, FMaxValue);
    spin->setValue(FValue);
}

void TSpinEdit::SetValue(int Value)
{
    FValue = std::clamp(Value, FMinValue, FMaxValue);
    if (HandleAllocated()) {
        const QSignalBlocker block(Handle());
        static_cast<QSpinBox*>(Handle())->setValue(FValue);
    }
}

void TSpinEdit::SetRange(int MinValue, int MaxValue)
{
    FMinValue = MinValue;
    FMaxValue = std::max(MinValue, MaxValue);
    if (HandleAllocated())
        WidgetCreated();
    // Re-clamps the stored value into the new range and pushes it to the widget: a value of 50
    // after SetRange(0, 10) becomes 10.
    SetValue(FValue);
}

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 145, 23);
    SetColor(clWindow);
}

QWidget* TComboBox::CreateWidget(QWidget* ParentWidget)
{
    auto* combo = new QComboBox(ParentWidget);
    LinkStandardWidget(combo);
    // activated fires only when the user picks an item, so SetItemIndex and rebuilding the list
    // run no OnChange.
    QObject::connect(combo, &QComboBox::activated, combo, [this](int Index) {
        FItemIndex = Index;
        if (OnChange)
            CallGuarded([this] { OnChange(this); });
    });
    return combo;
}

void TComboBox::WidgetCreated()
{
    auto* combo = static_cast<QComboBox*>(Handle());
    const QSignalBlocker block(combo);
    // Only csDropDown gives an editable field; the list is cleared and refilled before the index
    // is set, all with signals blocked.
    combo->setEditable(FStyle == csDropDown);
    combo->clear();
    combo->addItems(FItems);
    combo->setCurrentIndex(FItemIndex);
}

void TComboBox::SetItems(const QStringList& Value)
{
    FItems = Value;
    // An index past the end of the new list becomes -1; one still in range is kept even if the
    // item at it changed.
    if (FItemIndex >= FItems.size())
        FItemIndex = -1;
    if (HandleAllocated())
        WidgetCreated();
}

void TComboBox::SetItemIndex(int Value)
{
    // Any index outside the list, negative ones included, is stored as -1, meaning no selection.
    FItemIndex = Value >= 0 && Value < FItems.size() ? Value : -1;
    if (HandleAllocated()) {
        const QSignalBlocker block(Handle());
        static_cast<QComboBox*>(Handle())->setCurrentIndex(FItemIndex);
    }
}

QString TComboBox::Text() const
{
    // The text comes from the item list at the selected index, not from the widget's editable
    // field; with no selection it is empty.
    return FItemIndex >= 0 ? FItems.at(FItemIndex) : QString();
}

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 97, 17);
}

QWidget* TCheckBox::CreateWidget(QWidget* ParentWidget)
{
    auto* box = new QCheckBox(ParentWidget);
    LinkStandardWidget(box);
    // clicked fires only for user clicks; setChecked emits no clicked, which is why SetChecked
    // calls Click itself, so each change runs Click once.
    QObject::connect(box, &QCheckBox::clicked, box, [this](bool Checked) {
        FChecked = Checked;
        CallGuarded([this] { Click(); });
    });
    return box;
}

void TCheckBox::WidgetCreated()
{
    auto* box = static_cast<QCheckBox*>(Handle());
    box->setText(Caption());
    box->setChecked(FChecked);
}

void TCheckBox::SetChecked(bool Value)
{
    // Setting the current state again does nothing and runs no Click.
    if (FChecked == Value)
        return;
    FChecked = Value;
    if (HandleAllocated())
        static_cast<QCheckBox*>(Handle())->setChecked(Value);
    Click();
}

TRadioButton::TRadioButton(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 113, 17);
}

QWidget* TRadioButton::CreateWidget(QWidget* ParentWidget)
{
    auto* button = new QRadioButton(ParentWidget);
    LinkStandardWidget(button);
    // toggled fires for user clicks, for setChecked and for Qt's own unchecking of other buttons;
    // the comparison with FChecked keeps each change to one SetChecked.
    QObject::connect(button, &QRadioButton::toggled, button, [this](bool Checked) {
        if (Checked != FChecked)
            SetChecked(Checked);
    });
    return button;
}

void TRadioButton::WidgetCreated()
{
    auto* button = static_cast<QRadioButton*>(Handle());
    button->setText(Caption());
    button->setChecked(FChecked);
}

void TRadioButton::SetChecked(bool Value)
{
    if (FChecked == Value)
        return;
    FChecked = Value;
    // The stored state changes before the siblings are unchecked; the group is every TRadioButton
    // with the same Parent.
    if (Value && Parent())
        for (TControl* sibling : Parent()->ControlList())
            if (auto* radio = dynamic_cast<TRadioButton*>(sibling); radio && radio != this)
                radio->SetChecked(false);
    if (HandleAllocated()) {
        // Blocking signals keeps this widget's toggled handler from calling SetChecked again.
        const QSignalBlocker block(Handle());
        static_cast<QRadioButton*>(Handle())->setChecked(Value);
    }
    // Only checking a button runs Click; unchecking it runs none.
    if (Value)
        Click();
}

TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 185, 105);
}

QWidget* TGroupBox::CreateWidget(QWidget* ParentWidget)
{
    auto* box = new QGroupBox(ParentWidget);
    LinkStandardWidget(box);
    return box;
}

void TGroupBox::WidgetCreated()
{
    static_cast<QGroupBox*>(Handle())->setTitle(Caption());
}

QWidget* TButtonControl::CreateWidget(QWidget* ParentWidget)
{
    auto* button = new QPushButton(ParentWidget);
    LinkStandardWidget(button);
    QObject::connect(button, &QPushButton::clicked, button, [this] { CallGuarded([this] { Click(); }); });
    return button;
}

void TButtonControl::WidgetCreated()
{
    static_cast<QPushButton*>(Handle())->setText(Caption());
}

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner)
{
    SetBounds(0, 0, 75, 25);
}

QWidget* TButton::CreateWidget(QWidget* ParentWidget)
{
    return TButtonControl::CreateWidget(ParentWidget);
}

void TButton::WidgetCreated()
{
    TButtonControl::WidgetCreated();
    auto* button = static_cast<QPushButton*>(Handle());
    // A default button is also auto-default, and a cancel button is bound to the Escape key.
    button->setDefault(FDefault);
    button->setAutoDefault(FDefault);
    if (FCancel)
        button->setShortcut(QKeySequence(Qt::Key_Escape));
}

void TButton::Click()
{
    // The base Click runs first; a nonzero modal result is then handed to the nearest enclosing
    // form, found by walking up the parents.
    TButtonControl::Click();
    if (FModalResult == 0)
        return;
    for (TControl* c = this; c; c = c->Parent())
        if (auto* form = dynamic_cast<TForm*>(c)) {
            form->SetModalResult(FModalResult);
            return;
        }
}

// --- TSpeedButton ---

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(0, 0, 23, 22);
}

void TSpeedButton::SetGlyph(TGlyphKind Value)
{
    FGlyph = Value;
    Invalidate();
}

void TSpeedButton::SetDown(bool Value)
{
    FDown = Value;
    Invalidate();
}

void TSpeedButton::Paint()
{
    QPainter* painter = PaintDC()->Painter();
    QWidget* widget = ShowingWidget();
    QStyle* style = widget ? widget->style() : QApplication::style();
    QStyleOptionToolButton option;
    if (widget)
        option.initFrom(widget);
    option.rect = QRect(0, 0, Width(), Height());
    // The state is rebuilt from nothing each time: enabled, then sunken and on while pressed or
    // down, otherwise raised.
    option.state = QStyle::State_None;
    if (Enabled())
        option.state |= QStyle::State_Enabled;
    if (FPressed || FDown)
        option.state |= QStyle::State_Sunken | QStyle::State_On;
    else
        option.state |= QStyle::State_Raised;
    if (!FFlat)
        option.state |= QStyle::State_AutoRaise;
    option.subControls = QStyle::SC_ToolButton;
    option.features = QStyleOptionToolButton::None;
    option.font = LogFontToQFont(Font()->LogFont());
    option.palette = widget ? widget->palette() : QApplication::palette();
    // SP_CustomBase stands for "no glyph" here; gkNone, and any kind not listed, leaves it so.
    QStyle::StandardPixmap pixmap = QStyle::SP_CustomBase;
    switch (FGlyph) {
    case gkOpen: pixmap = QStyle::SP_DialogOpenButton; break;
    case gkSave: pixmap = QStyle::SP_DialogSaveButton; break;
    case gkPrint: pixmap = QStyle::SP_FileIcon; break;
    case gkClose: pixmap = QStyle::SP_DialogCloseButton; break;
    case gkFirst: pixmap = QStyle::SP_MediaSkipBackward; break;
    case gkPrevious: pixmap = QStyle::SP_MediaSeekBackward; break;
    case gkNext: pixmap = QStyle::SP_MediaSeekForward; break;
    case gkLast: pixmap = QStyle::SP_MediaSkipForward; break;
    case gkStop: pixmap = QStyle::SP_BrowserStop; break;
    case gkFind: pixmap = QStyle::SP_FileDialogContentsView; break;
    case gkNone: break;
    }
    // With a glyph the button shows the icon alone when the caption is empty, otherwise text
    // beside the icon; without a glyph it shows text only.
    if (pixmap != QStyle::SP_CustomBase) {
        option.icon = style->standardIcon(pixmap, nullptr, widget);
        option.iconSize = QSize(16, 16);
        option.toolButtonStyle = Caption().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon;
    } else {
        option.toolButtonStyle = Qt::ToolButtonTextOnly;
    }
    // Every ampersand is removed from the caption before it is drawn.
    option.text = QString(Caption()).remove(QLatin1Char('&'));
    // The background is filled with Color before the style draws the button over it.
    painter->fillRect(option.rect, ScreenQColor(Color()));
    style->drawComplexControl(QStyle::CC_ToolButton, &option, painter, widget);
}

void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // Only the left button changes the pressed look; every button is still passed on to the base
    // handler.
    if (Button == mbLeft) {
        FPressed = true;
        Invalidate();
    }
    TGraphicControl::MouseDown(Button, Shift, X, Y);
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft) {
        FPressed = false;
        Invalidate();
    }
    TGraphicControl::MouseUp(Button, Shift, X, Y);
}

// --- TTimer ---

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner)
{
    // Runs before the QTimer is made.
    TApplication::EnsureInitialized();
    FTimer = new QTimer;
    // The connection's context is FTimer, so deleting the timer in the destructor also ends the
    // connection.
    QObject::connect(FTimer, &QTimer::timeout, FTimer, [this] {
        if (OnTimer)
            CallGuarded([this] { OnTimer(this); });
    });
    // Applies the starting FEnabled and FInterval.
    Restart();
}

TTimer::~TTimer()
{
    delete FTimer;
}

void TTimer::SetEnabled(bool Value)
{
    FEnabled = Value;
    Restart();
}

void TTimer::SetInterval(int Value)
{
    FInterval = Value;
    Restart();
}

void TTimer::Restart()
{
    // Stopping first means each change restarts the count from zero; a disabled timer, or an
    // interval of zero or less, stays stopped.
    FTimer->stop();
    if (FEnabled && FInterval > 0)
        FTimer->start(FInterval);
}

// --- File dialogs ---

QStringList FileDialogFilters(const QString& Filter)
{
    // Pairs of description and patterns become Qt filters: "Text|*.txt;*.log|All|*" gives "Text
    // (*.txt *.log)" and "All (*)".
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList filters;
    // A trailing description without patterns is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
    return filters;
}

TOpenDialog::TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}

void TOpenDialog::SetFileName(const QString& Value)
{
    FFileName = Value;
}

void TOpenDialog::SetDialogFileName(const QString& Name)
{
    FFileName = Name;
    // FShowing is set only while Execute shows its dialog, so outside that time only the stored
    // name changes.
    if (auto* dialog = qobject_cast<QFileDialog*>(FShowing))
        dialog->selectFile(Name);
}

bool TOpenDialog::Execute()
{
    if (IvoFileDialogExecute)
        return IvoFileDialogExecute(*this);
    // Without a display nothing is shown, and Execute returns false.
    if (!TApplication::HasDisplay())
        return false;
    QFileDialog dialog(nullptr, FTitle, FInitialDir);
    dialog.setObjectName(Name());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(Saving() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(Saving() ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = FileDialogFilters(FFilter);
    dialog.setNameFilters(filters);
    // FFilterIndex counts from 1; a value outside 1 to the number of filters leaves the dialog's
    // first filter chosen.
    if (FFilterIndex >= 1 && FFilterIndex <= filters.size())
        dialog.selectNameFilter(filters.at(FFilterIndex - 1));
    if (!FDefaultExt.isEmpty())
        dialog.setDefaultSuffix(FDefaultExt);
    if (!FFileName.isEmpty())
        dialog.selectFile(FFileName);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [this, filters](const QString& Chosen) {
        // A filter not in the list gives indexOf -1, which makes the index 0.
        FFilterIndex = int(filters.indexOf(Chosen)) + 1;
        if (OnTypeChange)
            CallGuarded([this] { OnTypeChange(this); });
    });
    // FShowing is set for the time of exec, so code run from dialog signals can reach the dialog
    // through SetDialogFileName.
    FShowing = &dialog;
    // An accepted dialog with no selected file counts as cancelled.
    const bool confirmed = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    FShowing = nullptr;
    if (!confirmed)
        return false;
    FFileName = dialog.selectedFiles().front();
    // After acceptance the file name and the filter index both take what the user chose.
    FFilterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

}  // namespace ivo
