#pragma once

// The help window of the data control center.

#include "host/stdctrls.h"
#include "host/windows.h"

namespace ivo {

class TKelHelpText;

// A modal window with the help text and an "E&xit" button that closes it.
class TKelVarHelp : public TForm {
    IVO_CLASS(TKelVarHelp, TForm)

public:
    explicit TKelVarHelp(TComponent* AOwner);
    // The text shown.
    static QString HelpText();

private:
    void ExitClick(TPersistent* Sender);
};

// A read-only, vertically scrolling text.
class TKelHelpText : public TWinControl {
    IVO_CLASS(TKelHelpText, TWinControl)

public:
    using TWinControl::TWinControl;
    const QString& Text() const { return FText; }
    void SetText(const QString& Value);

protected:
    QWidget* CreateWidget(QWidget* ParentWidget) override;
    void WidgetCreated() override;

private:
    QString FText;
};

}  // namespace ivo
