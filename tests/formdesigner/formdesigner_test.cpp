// The host form designer driven as a user drives it: the surface's mouse
// and keys, the object inspector's rows, the palette, the clipboard, undo
// and redo, and the form files it opens and saves.

#include "designer_support.h"

#include "engine/kelrep.h"
#include "formdesigner/palette.h"
#include "host/designintf.h"
#include "host/formfile.h"
#include "host/dbtables.h"
#include "host/filer.h"
#include "host/images.h"
#include "host/stdctrls.h"
#include "labels/kelctrl.h"
#include "preview/ivoview.h"
#include "cli/tool_process.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace ivo {
namespace {

using test::Click;
using test::Drag;
using test::Key;
using test::Named;
using test::RectOf;
using test::TMessageCatcher;
using test::TypeInto;
using test::VisiblePoint;

// QSettings of the designer (recent files) go to a folder of the tests.
class TConfigHome : public ::testing::Environment {
public:
    // Runs once before any test, so the recent-files list that the designer keeps through
    // QSettings is written under this temporary folder rather than the user's own configuration.
    void SetUp() override { qputenv("XDG_CONFIG_HOME", FDir.path().toUtf8()); }

private:
    // The folder is made when the environment is constructed and removed when it is destroyed;
    // gtest owns the environment, so the folder lasts for the whole test program.
    QTemporaryDir FDir;
};
// The variable exists only so the registration runs during static initialisation;
// AddGlobalTestEnvironment takes ownership of the object made with new.
[[maybe_unused]] ::testing::Environment* const ConfigHome = ::testing::AddGlobalTestEnvironment(new TConfigHome);

// The designer window on the invoices demo form, with the report
// components on a palette page of the test's own.
class FormDesigner : public ::testing::Test {
protected:
    // Each test starts from the same registry and a freshly opened invoices form. Clearing
    // design-time registrations first drops any property or component editors an earlier test
    // registered. If opening the form fails, the ASSERT stops the test before its body runs, and
    // Surface and Inspector stay null.
    void SetUp() override
    {
        // Clearing before registering makes the Report palette page hold just these three classes,
        // whatever earlier tests left behind.
        UnregisterDesignTime();
        RegisterComponents(QStringLiteral("Report"), {&TKelTextLabel::StaticClassInfo(), &TKelvarlabel::StaticClassInfo(),
                                                      &TKelReport::StaticClassInfo()});
        Window = std::make_unique<TDesignerWindow>();
        Window->show();
        // A copy in the test's own folder is opened, so Save and the tests that change the form
        // never write into the examples folder.
        ASSERT_TRUE(Window->OpenFile(Copy(QStringLiteral("invoices.kfm"))));
        // Surface and Inspector belong to Window; these raw pointers stay valid until TearDown
        // resets Window.
        Surface = Window->Surface();
        Inspector = Window->Inspector();
    }
    // The window is destroyed before the registry is cleared. Editors registered inside a test
    // therefore do not reach the next test.
    void TearDown() override
    {
        Window.reset();
        UnregisterDesignTime();
    }

    // Copies an example form into Dir and returns the copy's path; Name must be Latin-1, since
    // ExampleFile takes a C string.
    QString Copy(const QString& Name)
    {
        const QString path = Dir.filePath(Name);
        // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
        QFile::remove(path);
        QFile::copy(test::ExampleFile(Name.toLatin1().constData()), path);
        // Owner read and write are set whatever the example's permissions are, so the designer can
        // save over the copy.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    // Selects by name through the surface, as the inspector shows it, without any mouse event.
    void Select(const QString& Name) { Surface->SelectComponent(Surface->GetComponent(Name)); }

    // Per-test folder for the copied form and any files a test writes; it is removed when the
    // fixture is destroyed.
    QTemporaryDir Dir;
    std::unique_ptr<TDesignerWindow> Window;
    TDesignSurface* Surface = nullptr;
    TObjectInspector* Inspector = nullptr;
};

// ---- The object inspector ----

TEST_F(FormDesigner, ACaptionTypedInTheInspectorChangesTheLabelAndMarksTheFormModified)
{
    Select(QStringLiteral("lbl1"));
    auto* caption = qobject_cast<QLineEdit*>(Inspector->Editor(QStringLiteral("Caption")));
    ASSERT_NE(caption, nullptr);
    // The demo form gives lbl1 the caption Invoice, and a freshly opened form is not modified.
    EXPECT_EQ(caption->text(), QStringLiteral("Invoice"));
    EXPECT_FALSE(Window->isWindowModified());

    TypeInto(caption, QStringLiteral("Bill"));

    EXPECT_EQ(Named(*Surface, QStringLiteral("lbl1"))->Caption(), QStringLiteral("Bill"));
    EXPECT_TRUE(Surface->IsModified());
    EXPECT_TRUE(Window->isWindowModified());
    // "[*]" is the placeholder Qt replaces with a mark in the title while isWindowModified is
    // true.
    EXPECT_TRUE(Window->windowTitle().contains(QStringLiteral("[*]")));
}

TEST_F(FormDesigner, SubPropertiesAndSetMembersAreEditedInTheirOwnRows)
{
    Select(QStringLiteral("lbl1"));
    // Nested properties have rows named by dotted paths, such as Font.Name.
    auto* fontName = qobject_cast<QLineEdit*>(Inspector->Editor(QStringLiteral("Font.Name")));
    ASSERT_NE(fontName, nullptr);
    TypeInto(fontName, QStringLiteral("Courier New"));
    auto* label = Named(*Surface, QStringLiteral("lbl1"));
    EXPECT_EQ(label->Font()->Name(), QStringLiteral("Courier New"));

    // lbl1 is bold; switching fsBold off leaves an empty style.
    auto* bold = qobject_cast<QCheckBox*>(Inspector->Editor(QStringLiteral("Font.Style.fsBold")));
    ASSERT_NE(bold, nullptr);
    EXPECT_TRUE(bold->isChecked());
    bold->click();
    EXPECT_FALSE(label->Font()->Style().Contains(fsBold));
    // The set row's text follows its members; with no member on it reads "[]".
    EXPECT_EQ(Inspector->ValueText(QStringLiteral("Font.Style")), QStringLiteral("[]"));

    Select(QStringLiteral("ReportPage"));
    auto* size = qobject_cast<QComboBox*>(Inspector->Editor(QStringLiteral("PageSetup.Size")));
    ASSERT_NE(size, nullptr);
    // An enumeration row is a drop-down that shows the value's identifier.
    EXPECT_EQ(size->currentText(), QStringLiteral("psA4"));
}

TEST_F(FormDesigner, AValueTheEditorRefusesShowsItsMessageAndKeepsTheOldValue)
{
    TMessageCatcher messages;
    Select(QStringLiteral("lbl1"));
    auto* left = qobject_cast<QLineEdit*>(Inspector->Editor(QStringLiteral("Left")));
    ASSERT_NE(left, nullptr);

    // "abc" is not an integer, so the editor refuses it. The message is caught, and the label, the
    // row text and the modified flag stay as they were.
    TypeInto(left, QStringLiteral("abc"));

    ASSERT_EQ(messages.Messages.size(), 1);
    EXPECT_EQ(messages.Messages.front(), QStringLiteral("'abc' is not a valid value for Left"));
    EXPECT_EQ(Named(*Surface, QStringLiteral("lbl1"))->Left(), 0);
    EXPECT_EQ(left->text(), QStringLiteral("0"));
    EXPECT_FALSE(Surface->IsModified());
}

// A reference editor registered for a property serves it: its values fill
// the drop-down when it opens, and its refusal is shown as it words it.
class TOnlyDataVariables : public TComponentProperty {
public:
    using TComponentProperty::TComponentProperty;
    // Called when the drop-down opens; only these two names are offered, not every variable on the
    // form.
    void GetValues(const TGetStrProc& Proc) override
    {
        Proc(QStringLiteral("var_id"));
        Proc(QStringLiteral("var_name"));
    }
    void SetValue(const QString& Value) override
    {
        // The comparison ignores letter case, so "TOTINVOICE" is refused the same way.
        if (Value.compare(QLatin1String("totInvoice"), Qt::CaseInsensitive) == 0)
            throw EPropertyError(QStringLiteral("You cannot assign a Total Variable to a Variable Property"));
        TComponentProperty::SetValue(Value);
    }
};

TEST_F(FormDesigner, RegisteredEditorsServeTheirPropertiesInTheInspector)
{
    // Registered for TKelVar properties of TKelvarlabel with an empty property name; the test
    // shows it serving the label's Variable row.
    RegisterPropertyEditor(TKelVar::StaticClassInfo(), &TKelvarlabel::StaticClassInfo(), QString(),
                           PropertyEditorOf<TOnlyDataVariables>());
    TMessageCatcher messages;
    Select(QStringLiteral("val"));
    auto* variable = qobject_cast<QComboBox*>(Inspector->Editor(QStringLiteral("Variable")));
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->currentText(), QStringLiteral("var_id"));
    // Values are filled in when the popup opens, so the count of 2 shows the registered editor's
    // list rather than the form's components.
    variable->showPopup();
    EXPECT_EQ(variable->count(), 2);
    EXPECT_EQ(variable->itemText(1), QStringLiteral("var_name"));
    variable->hidePopup();

    // The drop-down is editable, so text goes through its line edit. The refusal leaves the
    // label's variable and the shown text at var_id.
    TypeInto(variable->lineEdit(), QStringLiteral("totInvoice"));
    ASSERT_EQ(messages.Messages.size(), 1);
    EXPECT_EQ(messages.Messages.front(), QStringLiteral("You cannot assign a Total Variable to a Variable Property"));
    auto* label = Named<TKelvarlabel>(*Surface, QStringLiteral("val"));
    EXPECT_EQ(label->Variable()->Name(), QStringLiteral("var_id"));
    EXPECT_EQ(variable->currentText(), QStringLiteral("var_id"));

    // Another letter case names the same variable.
    TypeInto(variable->lineEdit(), QStringLiteral("VAR_NAME"));
    // The override stops only totInvoice; the base SetValue finds var_name even though it is
    // written in capitals.
    EXPECT_EQ(label->Variable()->Name(), QStringLiteral("var_name"));
}

TEST_F(FormDesigner, EventsAreNamedAsTheFormFileStoresThem)
{
    Select(QStringLiteral("varPageOfPages"));
    // Events are on the inspector's second tab, index 1.
    Inspector->findChild<QTabWidget*>()->setCurrentIndex(1);
    auto* onGetData = qobject_cast<QLineEdit*>(Inspector->Editor(QStringLiteral("OnGetData")));
    ASSERT_NE(onGetData, nullptr);
    EXPECT_EQ(onGetData->text(), QStringLiteral("PageOfPages"));
    TypeInto(onGetData, QStringLiteral("PageNumber"));
    // The handler name typed in the row is written into the form text as "OnGetData = PageNumber".
    EXPECT_TRUE(Surface->FormText().contains("OnGetData = PageNumber"));
}

TEST_F(FormDesigner, AMultipleSelectionShowsTheCommonPropertiesAndSetsThemAll)
{
    Surface->SetSelections({Surface->GetComponent(QStringLiteral("lbl1")), Surface->GetComponent(QStringLiteral("val"))});
    // With two components selected, Name has no row because each component's name is its own, and
    // Variable has none because only one of the two has it.
    EXPECT_EQ(Inspector->Row(QStringLiteral("Name")), nullptr);
    EXPECT_EQ(Inspector->Row(QStringLiteral("Variable")), nullptr);
    auto* top = qobject_cast<QLineEdit*>(Inspector->Editor(QStringLiteral("Top")));
    ASSERT_NE(top, nullptr);
    // A value typed into a shared row is set on every selected component.
    TypeInto(top, QStringLiteral("10"));
    EXPECT_EQ(Named(*Surface, QStringLiteral("lbl1"))->Top(), 10);
    EXPECT_EQ(Named(*Surface, QStringLiteral("val"))->Top(), 10);
}

// ---- The surface ----

// Ink: pixels much darker than the white of a band.
int DarkPixels(const QImage& Image, const QRect& Area)
{
    int dark = 0;
    const QRect r = Area.intersected(Image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (QColor(Image.pixel(x, y)).lightness() < 100)
                ++dark;
    return dark;
}

TEST_F(FormDesigner, LabelsShowOnTheSurfaceAsTheDesignerPaintsThem)
{
    // grab renders the form widget as it is painted. ControlRect gives the label's rectangle in
    // that widget's coordinates, so the two can be compared directly.
    const QImage shot = Surface->FormWidget()->grab().toImage();
    // "Invoice" in bold, on the detail band.
    EXPECT_GT(DarkPixels(shot, RectOf(*Surface, QStringLiteral("lbl1"))), 40);
}

// ---- Selection, moving and sizing ----

TEST_F(FormDesigner, ClickShiftClickAndTheBareFormSelect)
{
    // VisiblePoint finds a point where a click reaches lbl1 itself and not a covering band.
    const QPoint label = VisiblePoint(*Surface, QStringLiteral("lbl1"));
    Click(*Surface, label);
    ASSERT_EQ(Surface->GetSelections().size(), 1u);
    EXPECT_EQ(Surface->GetSelections().front(), Surface->GetComponent(QStringLiteral("lbl1")));

    Click(*Surface, VisiblePoint(*Surface, QStringLiteral("val")), Qt::ShiftModifier);
    EXPECT_EQ(Surface->GetSelections().size(), 2u);
    // A shift-click on a control already selected takes it out of the selection, leaving just val.
    Click(*Surface, label, Qt::ShiftModifier);
    ASSERT_EQ(Surface->GetSelections().size(), 1u);
    EXPECT_EQ(Surface->GetSelections().front(), Surface->GetComponent(QStringLiteral("val")));

    // Where no label lies, the band is selected.
    Click(*Surface, VisiblePoint(*Surface, QStringLiteral("DetailBand")));
    EXPECT_EQ(Surface->GetSelections().front(), Surface->GetComponent(QStringLiteral("DetailBand")));

    const QRect report = RectOf(*Surface, QStringLiteral("Report"));
    // Forty pixels beyond the report's bottom-right corner no control lies, so the click clears
    // the selection.
    Click(*Surface, QPoint(report.right() + 40, report.bottom() + 40));
    EXPECT_TRUE(Surface->GetSelections().empty());
}

TEST_F(FormDesigner, ARubberBandInABandSelectsTheLabelsItTouches)
{
    const QRect band = RectOf(*Surface, QStringLiteral("DetailBand"));
    // From the band's top-left corner across lbl1, val and val2, not val4.
    Drag(*Surface, band.topLeft() + QPoint(2, 2), band.topLeft() + QPoint(150, 50));
    std::vector<TPersistent*> selection = Surface->GetSelections();
    std::vector<QString> names;
    for (TPersistent* p : selection)
        names.push_back(static_cast<TComponent*>(p)->Name());
    // Names are sorted because the test does not depend on the order of the selection.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("lbl1"), QStringLiteral("val"), QStringLiteral("val2")}));
}

TEST_F(FormDesigner, DraggingALabelSnapsToTheGridAndStaysInItsBand)
{
    TControl* label = Named(*Surface, QStringLiteral("lbl1"));  // Left 0, Top 4
    const QPoint at = VisiblePoint(*Surface, QStringLiteral("lbl1"));
    Click(*Surface, at);
    // 0 + 19 snaps to 16, 4 + 5 to 8.
    Drag(*Surface, at, at + QPoint(19, 5));
    EXPECT_EQ(label->Left(), 16);
    EXPECT_EQ(label->Top(), 8);
    EXPECT_TRUE(Surface->IsModified());

    // Far to the right, off the page: the label stops at the band's right edge.
    TControl* band = Named(*Surface, QStringLiteral("DetailBand"));
    const QPoint now = VisiblePoint(*Surface, QStringLiteral("lbl1"));
    // The drag ends 300 pixels past the report's right edge. The label is clamped to its band
    // rather than leaving it, and its top stays at 8 because the move is horizontal.
    Drag(*Surface, now, QPoint(RectOf(*Surface, QStringLiteral("Report")).right() + 300, now.y()));
    EXPECT_EQ(label->Parent(), band);
    // In band coordinates the label's right edge equals the band's width.
    EXPECT_EQ(label->Left() + label->Width(), band->Width());
    EXPECT_EQ(label->Top(), 8);
}

TEST_F(FormDesigner, ALabelDroppedOnAnotherBandMovesIntoIt)
{
    TControl* label = Named(*Surface, QStringLiteral("val11"));  // on the page footer
    TControl* detail = Named(*Surface, QStringLiteral("DetailBand"));
    const QPoint at = VisiblePoint(*Surface, QStringLiteral("val11"));
    Click(*Surface, at);
    // Dropping onto a point of another band makes that band the label's parent and fits the label
    // inside its bounds.
    Drag(*Surface, at, VisiblePoint(*Surface, QStringLiteral("DetailBand")));
    EXPECT_EQ(label->Parent(), detail);
    EXPECT_GE(label->Left(), 0);
    EXPECT_LE(label->Left() + label->Width(), detail->Width());
    EXPECT_GE(label->Top(), 0);
    EXPECT_LE(label->Top() + label->Height(), detail->Height());
    EXPECT_TRUE(Surface->FormText().contains("object DetailBand: TKelBand"));
    // In the form text a child is written after its parent's object line, so val11 must appear
    // after DetailBand's object line.
    EXPECT_TRUE(QString::fromUtf8(Surface->FormText()).indexOf(QStringLiteral("object val11")) >
                QString::fromUtf8(Surface->FormText()).indexOf(QStringLiteral("object DetailBand")));
}

TEST_F(FormDesigner, TheBottomRightHandleSizesOnTheGrid)
{
    TControl* label = Named(*Surface, QStringLiteral("lbl1"));  // 0, 4, 100 x 20
    Click(*Surface, VisiblePoint(*Surface, QStringLiteral("lbl1")));
    // HandleRect gives the grab handle of the control's rectangle; dragging from its centre moves
    // only the right and bottom edges.
    const QPoint handle = TDesignSurface::HandleRect(Surface->ControlRect(label), ghBottomRight).center();
    Drag(*Surface, handle, handle + QPoint(30, 11));
    EXPECT_EQ(label->Left(), 0);
    EXPECT_EQ(label->Top(), 4);
    EXPECT_EQ(label->Width(), 128);   // right edge 100 + 30 snapped to 128
    // The bottom edge is 4 + 20 = 24, plus 11 gives 35, which is nearest to 32. The height is 32 -
    // 4 = 28. The right edge 130 is nearest to 128, giving a width of 128.
    EXPECT_EQ(label->Height(), 28);   // bottom edge 24 + 11 snapped to 32
}

// One key press and the bounds lbl1 should have after it. Name is used both in the failure message
// and, with spaces changed, as the test's name.
struct TKeyCase {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    TRect Expected;  // lbl1 starts at (0, 4), 100 x 20; the grid is 8
};

// Uses FormDesigner's SetUp and TearDown for each parameter.
class FormDesignerKeys : public FormDesigner, public ::testing::WithParamInterface<TKeyCase> {};

TEST_P(FormDesignerKeys, ArrowKeysMoveAndSize)
{
    TControl* label = Named(*Surface, QStringLiteral("lbl1"));
    Select(QStringLiteral("lbl1"));
    // Key sends the press to the form widget, which the surface handles for the selection.
    Key(*Surface, GetParam().Key, GetParam().Modifiers);
    EXPECT_EQ(label->BoundsRect(), GetParam().Expected) << GetParam().Name;
}

// Without a modifier an arrow moves a grid step, Shift makes it a pixel, and Control sizes instead
// of moving. Halfway values round up: a top of 12 lies between 8 and 16 and goes to 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormDesignerKeys,
    ::testing::Values(
        // A grid step snaps to the grid: 4 + 8 = 12 lies halfway and goes to 16.
        TKeyCase{"down a grid step", Qt::Key_Down, Qt::NoModifier, Bounds(0, 16, 100, 20)},
        TKeyCase{"right a grid step", Qt::Key_Right, Qt::NoModifier, Bounds(8, 4, 100, 20)},
        TKeyCase{"right a pixel", Qt::Key_Right, Qt::ShiftModifier, Bounds(1, 4, 100, 20)},
        // A label never leaves its band on the left.
        TKeyCase{"left stops at the band", Qt::Key_Left, Qt::NoModifier, Bounds(0, 4, 100, 20)},
        // The right edge 100 + 8 lies halfway and goes to 112.
        TKeyCase{"wider by a grid step", Qt::Key_Right, Qt::ControlModifier, Bounds(0, 4, 112, 20)},
        TKeyCase{"taller by a pixel", Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier, Bounds(0, 4, 100, 21)}),
    [](const ::testing::TestParamInfo<TKeyCase>& Info) {
        // gtest names may hold only letters, digits and underscores, so spaces become underscores:
        // "down a grid step" gives down_a_grid_step.
        QString name = QString::fromLatin1(Info.param.Name);
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        return name.toStdString();
    });

// ---- Undo and redo ----

TEST_F(FormDesigner, UndoAndRedoGoThroughEveryChange)
{
    Select(QStringLiteral("lbl1"));
    TypeInto(Inspector->Editor(QStringLiteral("Caption")), QStringLiteral("Bill"));
    Key(*Surface, Qt::Key_Right);
    Key(*Surface, Qt::Key_Right);
    // Two grid steps to the right: 0 to 8 to 16.
    EXPECT_EQ(Named(*Surface, QStringLiteral("lbl1"))->Left(), 16);

    // The two key moves are one step.
    Window->Action(QStringLiteral("Undo"))->trigger();
    // The two arrow moves merge into one undo step, so one Undo brings Left back to 0 and leaves
    // the caption change in place.
    EXPECT_EQ(Named(*Surface, QStringLiteral("lbl1"))->Left(), 0);
    EXPECT_EQ(Named(*Surface, QStringLiteral("lbl1"))->Caption(), QStringLiteral("Bill"));
    Window->Action(QStringLiteral("Undo"))->trigger();
    EXPECT_EQ(Named(*Surface, QStringLiteral("lbl1"))->Caption(), QStringLiteral("Invoice"));
    // Undoing every change returns the form to its saved state, so it is no longer modified.
    EXPECT_FALSE(Surface->IsModified());
    // The selection stays on the component of that name.
    EXPECT_EQ(Surface->GetSelections().front(), Surface->GetComponent(QStringLiteral("lbl1")));
    EXPECT_EQ(Inspector->ValueText(QStringLiteral("Caption")), QStringLiteral("Invoice"));

    // Two redos replay the caption change and then the merged move.
    Window->Action(QStringLiteral("Redo"))->trigger();
    Window->Action(QStringLiteral("Redo"))->trigger();
    EXPECT_EQ(Named(*Surface, QStringLiteral("lbl1"))->Caption(), QStringLiteral("Bill"));
    EXPECT_EQ(Named(*Surface, QStringLiteral("lbl1"))->Left(), 16);
    EXPECT_TRUE(Surface->IsModified());
}

// ---- Palette, deleting, the clipboard ----

TEST_F(FormDesigner, APaletteClassClickedOnABandIsCreatedThereWithAName)
{
    QToolButton* button = Window->Palette()->Button(QStringLiteral("TKelTextLabel"));
    ASSERT_NE(button, nullptr);
    // Clicking a palette button arms its class; the next click on the surface creates one there.
    button->click();
    const QPoint at = VisiblePoint(*Surface, QStringLiteral("DetailBand"));
    Click(*Surface, at);

    // The new component is named after its class without the leading T, with the number 1.
    auto* label = Named<TKelTextLabel>(*Surface, QStringLiteral("KelTextLabel1"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Parent(), Surface->GetComponent(QStringLiteral("DetailBand")));
    EXPECT_EQ(label->Owner(), Surface->Form());
    // At the click, on the grid.
    const QPoint inBand = at - RectOf(*Surface, QStringLiteral("DetailBand")).topLeft();
    // Snapped to the 8-pixel grid, the nearest multiple lies at most 4 pixels from the click,
    // which the two checks below allow.
    EXPECT_EQ(label->Left() % 8, 0);
    EXPECT_EQ(label->Top() % 8, 0);
    EXPECT_LE(std::abs(label->Left() - inBand.x()), 4);
    EXPECT_LE(std::abs(label->Top() - inBand.y()), 4);
    EXPECT_EQ(Surface->GetSelections().front(), label);
    // Creation is one-shot: the button is released and no class stays armed.
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(Surface->CreationClass(), nullptr);
}

TEST_F(FormDesigner, ALabelOnTheBareFormIsRefusedWithAMessage)
{
    TMessageCatcher messages;
    Window->Palette()->Button(QStringLiteral("TKelTextLabel"))->click();
    const QRect report = RectOf(*Surface, QStringLiteral("Report"));
    const int before = Surface->Form()->ComponentCount();
    // The click hits no band; a label needs one for its parent, so nothing is created and one
    // message explains why.
    Click(*Surface, QPoint(report.right() + 40, report.bottom() + 40));
    EXPECT_EQ(Surface->Form()->ComponentCount(), before);
    ASSERT_EQ(messages.Messages.size(), 1);
    EXPECT_EQ(messages.Messages.front(), QStringLiteral("A TKelTextLabel cannot be placed on the form."));
}

// A component that refuses to go while its form is designed, as report
// bands do outside their page manager.
class TStubbornPanel : public TPanel {
    IVO_CLASS(TStubbornPanel, TPanel)

public:
    using TPanel::TPanel;

protected:
    void BeforeDestruction() override
    {
        // csDestroying on the owner marks destruction of the whole form, which must not be
        // stopped.
        if (Owner() && !Owner()->ComponentState().Contains(csDestroying))
            throw Exception(QStringLiteral("You may not delete this panel."));
        TPanel::BeforeDestruction();
    }
};

// A panel whose left strip is a button of its own while it is designed.
class TPanelWithButton : public TPanel {
    IVO_CLASS(TPanelWithButton, TPanel)

public:
    using TPanel::TPanel;
    // P is in the panel's own coordinates; x below 20 is the button strip.
    bool DesignWantsMouse(TPoint P) const override { return P.X < 20; }
    void Click() override { ++Clicks; }
    int Clicks = 0;
};

// A panel with a picture, as image labels have.
class TPicturePanel : public TPanel {
    IVO_CLASS(TPicturePanel, TPanel)

public:
    using TPanel::TPanel;
    TPicture* Picture() { return &FPicture; }
    // The picture's width stands for its data in the form text.
    void DefineProperties(TFiler& Filer) override
    {
        TPanel::DefineProperties(Filer);
        Filer.DefineProperty(
            QStringLiteral("PictureWidth"), [](TReader& Reader) { Reader.ReadInteger(); },
            [this](TWriter& Writer) { Writer.WriteInteger(FPicture.Width()); }, !FPicture.Empty());
    }

private:
    TPicture FPicture;
};

// Registration lets form texts name these classes. Picture is registered as an object property,
// which gives the inspector a dialog button for it.
IVO_REGISTER_CLASSES(FormDesignerTest)
{
    RegisterClass<TStubbornPanel>();
    RegisterClass<TPanelWithButton>();
    RegisterClass<TPicturePanel>().Object("Picture", &TPicturePanel::Picture);
}

TEST_F(FormDesigner, APictureIsLoadedFromTheFileTheDialogChooses)
{
    const QString png = Dir.filePath(QStringLiteral("dot.png"));
    QImage dot(3, 2, QImage::Format_RGB32);
    dot.fill(Qt::red);
    ASSERT_TRUE(dot.save(png));
    // Replaces the open form with one holding just the picture panel.
    Surface->LoadFormText("object Form1: TFormRoot\n"
                          "  object Pic: TPicturePanel\n    Left = 16\n    Top = 16\n    Width = 200\n    Height = 60\n  end\n"
                          "end\n",
                          QStringLiteral("test"));
    Select(QStringLiteral("Pic"));
    // Stands in for the open dialog: it sets the chosen file and returns true as a confirmed
    // dialog does. It is reset after the click so later code uses the real dialog.
    IvoFileDialogExecute = [&](TOpenDialog& Dialog) {
        Dialog.SetFileName(png);
        return true;
    };
    auto* button = Inspector->findChild<QToolButton*>(QStringLiteral("Dialog:Picture"));
    ASSERT_NE(button, nullptr);
    button->click();
    IvoFileDialogExecute = nullptr;
    auto* panel = Named<TPicturePanel>(*Surface, QStringLiteral("Pic"));
    // The 3 x 2 image written above, read back through the chosen file.
    EXPECT_EQ(panel->Picture()->Width(), 3);
    EXPECT_EQ(panel->Picture()->Height(), 2);
    EXPECT_TRUE(Surface->IsModified());
}

TEST_F(FormDesigner, AStringListIsEditedInItsOwnEditor)
{
    Select(QStringLiteral("qryLines"));
    // The editor is modal: it is filled in and confirmed once it shows.
    QTimer::singleShot(0, [] {
        QWidget* editor = QApplication::activeModalWidget();
        ASSERT_NE(editor, nullptr);
        editor->findChild<QPlainTextEdit*>(QStringLiteral("Lines"))->setPlainText(QStringLiteral("SELECT 1 AS id\nFROM orders"));
        editor->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    Inspector->findChild<QToolButton*>(QStringLiteral("Dialog:SQL"))->click();
    auto* query = dynamic_cast<TQuery*>(Surface->GetComponent(QStringLiteral("qryLines")));
    ASSERT_NE(query, nullptr);
    // Each line of the plain text becomes one string of the list.
    EXPECT_EQ(query->SQL(), (QStringList{QStringLiteral("SELECT 1 AS id"), QStringLiteral("FROM orders")}));
    // The inspector row shows the lines joined with " | ".
    EXPECT_EQ(Inspector->ValueText(QStringLiteral("SQL")), QStringLiteral("SELECT 1 AS id | FROM orders"));
    EXPECT_TRUE(Surface->IsModified());
}

TEST_F(FormDesigner, AControlThatWantsTheMouseWhileDesignedGetsItsClicks)
{
    Surface->LoadFormText("object Form1: TFormRoot\n"
                          "  object Box: TPanelWithButton\n    Left = 16\n    Top = 16\n    Width = 200\n    Height = 60\n  end\n"
                          "end\n",
                          QStringLiteral("test"));
    auto* box = Named<TPanelWithButton>(*Surface, QStringLiteral("Box"));
    ASSERT_NE(box, nullptr);
    const QRect r = Surface->ControlRect(box);
    // Ten pixels from the panel's left lies inside its 20-pixel strip, so the panel gets the click
    // and the selection stays empty.
    Click(*Surface, r.topLeft() + QPoint(10, 30));
    EXPECT_EQ(box->Clicks, 1);
    EXPECT_TRUE(Surface->GetSelections().empty());
    // At x 100 the panel does not want the mouse; the designer selects it and its click count
    // stays at 1.
    Click(*Surface, r.topLeft() + QPoint(100, 30));
    EXPECT_EQ(box->Clicks, 1);
    ASSERT_EQ(Surface->GetSelections().size(), 1u);
    EXPECT_EQ(Surface->GetSelections().front(), box);
}

TEST_F(FormDesigner, DeleteFreesTheSelectionAndKeepsWhatRefusesWithItsMessage)
{
    TMessageCatcher messages;
    Surface->LoadFormText("object Form1: TFormRoot\n"
                          "  object Keep: TStubbornPanel\n    Left = 8\n    Top = 8\n    Width = 100\n    Height = 50\n  end\n"
                          "  object Gone: TPanel\n    Left = 200\n    Top = 8\n    Width = 100\n    Height = 50\n  end\n"
                          "end\n",
                          QStringLiteral("test"));
    Surface->SetSelections({Surface->GetComponent(QStringLiteral("Keep")), Surface->GetComponent(QStringLiteral("Gone"))});
    // Delete tries every selected component: Gone is freed, and Keep's refusal is shown as its own
    // message.
    Key(*Surface, Qt::Key_Delete);
    EXPECT_EQ(Surface->GetComponent(QStringLiteral("Gone")), nullptr);
    ASSERT_NE(Surface->GetComponent(QStringLiteral("Keep")), nullptr);
    // The refused component is not left marked as being destroyed, so the designer can keep
    // working with it.
    EXPECT_FALSE(Surface->GetComponent(QStringLiteral("Keep"))->ComponentState().Contains(csDestroying));
    EXPECT_EQ(messages.Messages, QStringList{QStringLiteral("You may not delete this panel.")});
    // The one that stayed can be moved on.
    Surface->SelectComponent(Surface->GetComponent(QStringLiteral("Keep")));
    Key(*Surface, Qt::Key_Right);
    // It still moves a grid step, from 8 to 16.
    EXPECT_EQ(Named(*Surface, QStringLiteral("Keep"))->Left(), 16);
}

TEST_F(FormDesigner, CopyAndPasteGiveTheCopiesNamesOfTheirOwn)
{
    Select(QStringLiteral("lbl1"));
    Window->Action(QStringLiteral("Copy"))->trigger();
    const QString clip = QApplication::clipboard()->text();
    // Copy puts the selection on the clipboard as form text.
    EXPECT_TRUE(clip.startsWith(QStringLiteral("object lbl1: TKel"))) << clip.toStdString();
    EXPECT_TRUE(clip.contains(QStringLiteral("Caption = 'Invoice'")));

    Select(QStringLiteral("PageFooterBand"));
    const int before = Surface->Form()->ComponentCount();
    // Pasting twice into the page footer makes two new components, each given a name not yet on
    // the form, while lbl1 stays on the detail band.
    Window->Action(QStringLiteral("Paste"))->trigger();
    Window->Action(QStringLiteral("Paste"))->trigger();
    EXPECT_EQ(Surface->Form()->ComponentCount(), before + 2);
    ASSERT_EQ(Surface->GetSelections().size(), 1u);
    auto* pasted = dynamic_cast<TKelLabel*>(Surface->GetSelections().front());
    ASSERT_NE(pasted, nullptr);
    EXPECT_NE(pasted->Name(), QStringLiteral("lbl1"));
    EXPECT_EQ(pasted->Parent(), Surface->GetComponent(QStringLiteral("PageFooterBand")));
    EXPECT_EQ(pasted->Caption(), QStringLiteral("Invoice"));
    EXPECT_EQ(Named(*Surface, QStringLiteral("lbl1"))->Parent(), Surface->GetComponent(QStringLiteral("DetailBand")));
    // The text saves and loads again.
    const QByteArray text = Surface->FormText();
    TFormRoot check;
    // Reading the form text into a fresh form must not throw, which also needs the pasted names to
    // be unique.
    EXPECT_NO_THROW(ReadForm(text, QStringLiteral("pasted"), check));

    Window->Action(QStringLiteral("Undo"))->trigger();
    // One Undo removes only the second paste.
    EXPECT_EQ(Surface->Form()->ComponentCount(), before + 1);
}

TEST_F(FormDesigner, CutRemovesWhatPasteBringsBack)
{
    Select(QStringLiteral("val5"));
    Window->Action(QStringLiteral("Cut"))->trigger();
    // Cut frees val5, so its name is free again.
    EXPECT_EQ(Surface->GetComponent(QStringLiteral("val5")), nullptr);
    Select(QStringLiteral("DetailBand"));
    Window->Action(QStringLiteral("Paste"))->trigger();
    auto* back = Named<TKelvarlabel>(*Surface, QStringLiteral("val5"));
    ASSERT_NE(back, nullptr);
    // The pasted label's Variable reference is resolved again to the component named var_country
    // on the form.
    EXPECT_EQ(back->Variable(), Surface->GetComponent(QStringLiteral("var_country")));
}

// ---- Component editors ----

class TCountingEditor : public TComponentEditor {
public:
    using TComponentEditor::TComponentEditor;
    // A single verb; a double-click runs it, and it only counts.
    int GetVerbCount() override { return 1; }
    QString GetVerb(int) override { return QStringLiteral("Count"); }
    void ExecuteVerb(int) override { ++Count; }
    // Static because the designer makes the editor instances itself; the test resets it before use
    // since it outlives each test.
    static inline int Count = 0;
};

TEST_F(FormDesigner, DoubleClickRunsTheComponentEditor)
{
    RegisterComponentEditor(TKelBand::StaticClassInfo(), ComponentEditorOf<TCountingEditor>());
    TCountingEditor::Count = 0;
    // A double-click on the band runs the verb of the editor registered for bands.
    test::SendMouse(*Surface, QEvent::MouseButtonDblClick, VisiblePoint(*Surface, QStringLiteral("DetailBand")),
                    Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(TCountingEditor::Count, 1);
}

// ---- Files ----

TEST_F(FormDesigner, AFormOpenedChangedAndSavedGivesTheExpectedText)
{
    // The designer writes the form as it stands on the surface (the page and
    // bands where the surface put them), so the text saved before the change
    // is the baseline: the change alters exactly the caption's line.
    auto savedText = [this] {
        // Reads the file the window last saved; it gives an empty string if the file cannot be
        // opened.
        QFile saved(Window->FileName());
        return saved.open(QIODevice::ReadOnly) ? QString::fromUtf8(saved.readAll()) : QString();
    };
    // The first save gives the baseline text as the designer writes this form.
    ASSERT_TRUE(Window->Save());
    QString expected = savedText();
    ASSERT_TRUE(expected.contains(QStringLiteral("Caption = 'Invoice'\n")));
    // Only the caption's line is expected to differ after the change.
    expected.replace(QStringLiteral("Caption = 'Invoice'\n"), QStringLiteral("Caption = 'Invoice no.'\n"));

    Select(QStringLiteral("lbl1"));
    TypeInto(Inspector->Editor(QStringLiteral("Caption")), QStringLiteral("Invoice no."));
    EXPECT_TRUE(Window->isWindowModified());
    ASSERT_TRUE(Window->Save());
    // Saving clears the modified mark.
    EXPECT_FALSE(Window->isWindowModified());
    EXPECT_EQ(savedText(), expected);
    // The saved file goes to the front of the recent files.
    EXPECT_EQ(Window->RecentFiles().front(), Window->FileName());
}

TEST_F(FormDesigner, ChangesAreNotLostWithoutAQuestion)
{
    Select(QStringLiteral("lbl1"));
    TypeInto(Inspector->Editor(QStringLiteral("Caption")), QStringLiteral("Bill"));
    {
        // IDCANCEL answers the save question; NewReport then returns false and the changed form
        // stays open.
        TMessageCatcher cancel(TApplication::IDCANCEL);
        EXPECT_FALSE(Window->NewReport());
        EXPECT_EQ(cancel.Messages, QStringList{QStringLiteral("Save the changes to invoices.kfm?")});
        EXPECT_NE(Surface->GetComponent(QStringLiteral("lbl1")), nullptr);
    }
    // IDNO discards the changes, so reopening the same file loads the saved caption Invoice.
    TMessageCatcher discard(TApplication::IDNO);
    EXPECT_TRUE(Window->OpenFile(Window->FileName()));
    EXPECT_EQ(Named(*Surface, QStringLiteral("lbl1"))->Caption(), QStringLiteral("Invoice"));
}

TEST_F(FormDesigner, AFormThatDoesNotLoadKeepsTheOpenOne)
{
    TMessageCatcher messages;
    const QString broken = Dir.filePath(QStringLiteral("broken.kfm"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The class named in this text is not registered, so reading the form fails.
    file.write("object F: TFormRoot\n  object X: TNoSuchClass\n  end\nend\n");
    file.close();
    EXPECT_FALSE(Window->OpenFile(broken));
    ASSERT_EQ(messages.Messages.size(), 1);
    EXPECT_TRUE(messages.Messages.front().contains(QStringLiteral("unknown class TNoSuchClass")));
    // After the failure the invoices form is still open with its file name.
    EXPECT_NE(Surface->GetComponent(QStringLiteral("lbl1")), nullptr);
    EXPECT_TRUE(Window->FileName().endsWith(QStringLiteral("invoices.kfm")));
}

TEST_F(FormDesigner, RunShowsTheFormsReportInTheViewer)
{
    // Builds a small demo database in the test's folder with 3 customers, 4 products and 3 orders.
    const cli_test::TResult built = cli_test::Start(QStringLiteral(IVO_DEMO_DB_TOOL),
                                                    {Dir.filePath(QStringLiteral("demo.sqlite")), "--customers", "3",
                                                     "--products", "4", "--orders", "3"});
    ASSERT_EQ(built.Status, 0) << built.Err.toStdString();
    Select(QStringLiteral("lbl1"));
    TypeInto(Inspector->Editor(QStringLiteral("Caption")), QStringLiteral("Receipt"));
    TIvoViewer* viewer = nullptr;
    // Captures the viewer the Run action makes; the hook is cleared right after the action.
    IvoViewEvent = [&](TIvoViewer* Made) { viewer = Made; };
    TMessageCatcher messages;
    Window->Action(QStringLiteral("Run"))->trigger();
    IvoViewEvent = nullptr;
    EXPECT_TRUE(messages.Messages.isEmpty()) << messages.Messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_NE(viewer, nullptr);
    // The viewer may free itself, for example when closed. The weak pointer tells whether it still
    // exists before it is freed below.
    const std::weak_ptr<bool> alive = viewer->AliveFlag();
    // QTRY_VERIFY keeps processing events until generation ends or the wait times out.
    QTRY_VERIFY(!viewer->Generating());
    // The report runs as designed, unsaved change and all: one invoice a page.
    EXPECT_EQ(viewer->FindPages(QStringLiteral("Receipt")), (std::vector<int>{1, 2, 3}));
    // The designed form stays as it was.
    EXPECT_TRUE(Surface->GetComponent(QStringLiteral("lbl1"))->Designing());
    if (!alive.expired())
        viewer->Free();
}

TEST_F(FormDesigner, ANewReportIsAnUnmodifiedFormWithAReport)
{
    ASSERT_TRUE(Window->NewReport());
    // A new form holds one report named KelReport1, is unmodified and has no file name yet.
    EXPECT_NE(dynamic_cast<TKelReport*>(Surface->GetComponent(QStringLiteral("KelReport1"))), nullptr);
    EXPECT_FALSE(Surface->IsModified());
    EXPECT_TRUE(Window->FileName().isEmpty());
}

TEST(Ivodesigner, HelpNamesTheFormArgument)
{
    // Runs the designer program as a separate process: --help prints the usage and exits with 0.
    const cli_test::TResult help = cli_test::Start(QStringLiteral(IVO_DESIGNER), {"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_TRUE(help.Out.startsWith(QStringLiteral("Usage: ivodesigner [FORM.kfm]"))) << help.Out.toStdString();
    const cli_test::TResult wrong = cli_test::Start(QStringLiteral(IVO_DESIGNER), {"--frobnicate"});
    // An unknown option ends with status 2 and names the option on the error output.
    EXPECT_EQ(wrong.Status, 2);
    EXPECT_TRUE(wrong.Err.contains(QStringLiteral("unknown option --frobnicate")));
}

}  // namespace
}  // namespace ivo
