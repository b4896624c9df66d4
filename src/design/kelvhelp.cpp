/*
 * Builds the help window for the data control center: a form with a read-only monospaced text pane
 * and an Exit button. TKelHelpText keeps its text in FText and copies it into its QPlainTextEdit
 * whenever the widget exists, so text set before or after the widget is made ends up shown.
 * TKelVarHelp creates both controls by name, fills the pane from the static HelpText, and sizes
 * itself from the button's position and the screen's pixel density.
 */
#include "design/kelvhelp.h"

#include "host/application.h"

#include <QPlainTextEdit>

namespace ivo {

void TKelHelpText::SetText(const QString& Value)
{
    // The text is stored even with no widget yet, because WidgetCreated copies FText in once the
    // widget is made.
    FText = Value;
    // With a live widget, WidgetCreated is reused to push the new text in at once.
    if (HandleAllocated())
        WidgetCreated();
}

QWidget* TKelHelpText::CreateWidget(QWidget* ParentWidget)
{
    auto* text = new QPlainTextEdit(ParentWidget);
    text->setReadOnly(true);
    // No wrapping, so the help text keeps its hand-broken lines and the indented paragraphs stay
    // aligned in the monospaced font.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LinkStandardWidget(text);
    return text;
}

void TKelHelpText::WidgetCreated()
{
    // Handle() is the QPlainTextEdit built by CreateWidget, which makes the static_cast hold.
    static_cast<QPlainTextEdit*>(Handle())->setPlainText(FText);
}

TKelVarHelp::TKelVarHelp(TComponent* AOwner) : TForm(AOwner)
{
    SetCaption(QStringLiteral("Help for Data Control"));
    SetPosition(poScreenCenter);
    CreateFormItems(*this, {
        {"HelpText", &MakeControl<TKelHelpText>, {}, Rect(8, 8, 592, 400)},
        {"ExitButton", &MakeControl<TButton>, {}, Rect(517, 408, 592, 433), "E&xit"},
    });
    // The controls are looked up by the names given in the CreateFormItems table, so those names
    // must match exactly.
    auto& text = ComponentNamed<TKelHelpText>(*this, "HelpText");
    text.Font()->SetName(QStringLiteral("Courier New"));
    text.SetText(HelpText());
    auto& exit = ComponentNamed<TButton>(*this, "ExitButton");
    // The button is both default and cancel, so Enter and Escape both run ExitClick.
    exit.SetDefault(true);
    exit.SetCancel(true);
    exit.OnClick = [this](TPersistent* Sender) { ExitClick(Sender); };
    // With the button spanning 517 to 592, the width is 592 + 10 = 602: the button's right edge
    // plus a 10-pixel margin.
    int width = exit.Left() + exit.Width() + 10;
    // Above 96 pixels per inch the font drops to size 7 and the form widens by 70 pixels, to 672,
    // so the roughly 70-character lines still fit.
    if (TApplication::ScreenPixelsPerInch() > 96) {
        text.Font()->SetSize(7);
        width += 70;
    }
    SetBounds(Left(), Top(), width, 440);
}

void TKelVarHelp::ExitClick(TPersistent*)
{
    // A modal window ends its modal loop through the modal result; a modeless one is closed
    // directly.
    if (Modal())
        SetModalResult(mrOk);
    else
        Close();
}

QString TKelVarHelp::HelpText()
{
    // Each line is broken by hand to about 70 characters to suit the no-wrap, monospaced pane.
    return QStringLiteral(
        "THE DATA CONTROL CENTER\n"
        "=======================\n"
        "\n"
        "The data control center holds everything a report page reads from\n"
        "its data: the data-source guides, the variables and the totals.\n"
        "\n"
        "Drag and drop\n"
        "  Drag an entry from one list and drop it on another to make what\n"
        "  the target list holds: a field dropped on the variable list makes\n"
        "  a database variable, a variable dropped on the total list makes a\n"
        "  total of it.\n"
        "\n"
        "Right-click menus\n"
        "  Every list has a menu on the right mouse button with the commands\n"
        "  that fit the entry under the mouse: new, delete, rename and the\n"
        "  update level.\n"
        "\n"
        "Automatic database variables\n"
        "  Each data source of the form gets a data-source guide. A guide\n"
        "  with automatic creation switched on keeps one database variable\n"
        "  for every field of its data set, named after the field, and\n"
        "  updates them at the guide's update level. Switch automatic\n"
        "  creation off for a guide whose variables you make by hand.\n"
        "  Pick the update level so that the variables advance with the band\n"
        "  that prints them: the detail level for the master data, the level\n"
        "  of a sub-data band for its own data source.\n"
        "\n"
        "  A guide makes at most 100 automatic variables; for a data set with\n"
        "  more fields, make the ones the report needs by hand.\n"
        "\n"
        "Expression variables\n"
        "  An expression variable has no field behind it: its value comes\n"
        "  from its OnGetData event, which the application writes. Use it\n"
        "  for values computed from several fields or from outside the data.\n"
        "\n"
        "Totals\n"
        "  Drop a variable on the total list to make a total of it: a sum,\n"
        "  count, minimum, maximum or average that restarts at its level.\n"
        "\n"
        "Manual database variables\n"
        "  A database variable made by hand names its data source and field\n"
        "  itself and stays when automatic creation is switched off.\n"
        "\n"
        "Optimize\n"
        "  The Optimize button removes the automatic variables that no\n"
        "  label, total or group of the page uses, so the report reads only\n"
        "  the fields it prints.\n");
}

}  // namespace ivo
