#pragma once

// The component palette: one page per palette page the design-time
// registrations name, one button per component class. Choosing a class makes
// the surface's next click create it; the arrow button goes back to
// selecting.

#include <QTabWidget>

class QToolButton;

namespace ivo {

class TDesignSurface;
struct TClassInfo;

class TComponentPalette : public QTabWidget {
    Q_OBJECT

public:
    explicit TComponentPalette(TDesignSurface* Surface, QWidget* Parent = nullptr);

    // Makes the pages again from the registrations.
    void Reload();
    // The button of a class (named "Palette:" + class name); nullptr when
    // no page offers it.
    QToolButton* Button(const QString& ClassName) const;

private:
    void Choose(const TClassInfo* Class);
    void ReleaseButtons();

    TDesignSurface* FSurface;
};

}  // namespace ivo
