/*
 * Builds the tabbed component palette from the registered palette entries and passes the chosen
 * class to the design surface. Reload makes one tab per page name, each starting with a pointer
 * button, and adds a checkable button for each class. Choose unchecks every button before handing
 * the class, or nullptr for selecting, to the surface. Creating a component on the surface
 * unchecks them all again.
 */
#include "formdesigner/palette.h"

#include "formdesigner/designsurface.h"
#include "host/designintf.h"

#include <QHBoxLayout>
#include <QMap>
#include <QToolButton>

namespace ivo {

TComponentPalette::TComponentPalette(TDesignSurface* Surface, QWidget* Parent) : QTabWidget(Parent), FSurface(Surface)
{
    setObjectName(QStringLiteral("ComponentPalette"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Once the surface has created a component, no button stays pressed.
    connect(Surface, &TDesignSurface::ComponentCreated, this, [this] { ReleaseButtons(); });
    Reload();
}

void TComponentPalette::Reload()
{
    // Removing a tab does not delete its page, so each page is deleted here, and its buttons with
    // it.
    while (count() > 0) {
        QWidget* page = widget(0);
        removeTab(0);
        delete page;
    }
    // The map finds a page by name, while order keeps the pages in the order they first appear,
    // since QMap iterates sorted by key.
    QMap<QString, QWidget*> pages;
    QStringList order;
    for (const TPaletteEntry& entry : PaletteEntries()) {
        if (!entry.Class)
            continue;
        QWidget* page = pages.value(entry.Page);
        if (!page) {
            page = new QWidget(this);
            auto* layout = new QHBoxLayout(page);
            layout->setContentsMargins(2, 2, 2, 2);
            layout->setSpacing(2);
            auto* pointer = new QToolButton(page);
            pointer->setText(QStringLiteral("\u2196"));
            pointer->setToolTip(QStringLiteral("Select"));
            pointer->setObjectName(QStringLiteral("Palette:Pointer"));
            connect(pointer, &QToolButton::clicked, this, [this] { Choose(nullptr); });
            layout->addWidget(pointer);
            pages.insert(entry.Page, page);
            order << entry.Page;
        }
        const QString className = QString::fromLatin1(entry.Class->Name);
        auto* button = new QToolButton(page);
        button->setObjectName(QStringLiteral("Palette:") + className);
        // TKelReport shows as KelReport; the full name stays in the tool tip and the object name.
        button->setText(className.startsWith(QLatin1Char('T')) ? className.mid(1) : className);
        button->setToolTip(className);
        button->setCheckable(true);
        const TClassInfo* cls = entry.Class;
        connect(button, &QToolButton::clicked, this, [this, cls, button](bool Checked) {
            // Choose unchecks every button, so the clicked one is checked again afterwards.
            // Clicking a pressed button unchecks it and goes back to selecting.
            Choose(Checked ? cls : nullptr);
            button->setChecked(Checked);
        });
        static_cast<QHBoxLayout*>(page->layout())->addWidget(button);
    }
    for (const QString& name : order) {
        // The stretch comes after all of a page's buttons, keeping them packed to the left.
        static_cast<QHBoxLayout*>(pages.value(name)->layout())->addStretch(1);
        addTab(pages.value(name), name);
    }
    // With no usable entries the palette is hidden.
    setVisible(!order.isEmpty());
}

QToolButton* TComponentPalette::Button(const QString& ClassName) const
{
    return findChild<QToolButton*>(QStringLiteral("Palette:") + ClassName);
}

void TComponentPalette::Choose(const TClassInfo* Class)
{
    ReleaseButtons();
    FSurface->SetCreationClass(Class);
}

void TComponentPalette::ReleaseButtons()
{
    for (QToolButton* button : findChildren<QToolButton*>())
        button->setChecked(false);
}

}  // namespace ivo
