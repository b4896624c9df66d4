#pragma once

// Main and pop-up menus. Every item is one QAction, so a menu item, a
// toolbar button that runs the same item and its key are one thing.

#include "host/classes.h"

#include <QString>

#include <vector>

class QAction;
class QMenu;
class QWidget;

#pragma GCC visibility push(default)
namespace ivo {

class TMenuItem : public TComponent {
    IVO_CLASS(TMenuItem, TComponent)

public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;

    // "-" makes a separator.
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    // A key sequence as Qt spells it ("Ctrl+O", "F3").
    const QString& ShortCut() const { return FShortCut; }
    void SetShortCut(const QString& Value);
    const QString& Hint() const { return FHint; }
    void SetHint(const QString& Value) { FHint = Value; }

    // Sub-items; an item joins one parent item and leaves it when freed.
    void Add(TMenuItem* Item);
    void Remove(TMenuItem* Item);
    int Count() const { return int(FItems.size()); }
    TMenuItem* Items(int Index) const { return FItems.at(size_t(Index)); }
    TMenuItem* ParentItem() const { return FParentItem; }
    // The first sub-item (at any depth) with this caption, "&" ignored.
    TMenuItem* Find(const QString& Caption) const;

    // Runs OnClick (as choosing the item does).
    virtual void Click();
    // The item's action, made on first use.
    QAction* Action();
    // A menu of the sub-items, made on first use and kept up to date.
    QMenu* SubMenu();

    TNotifyEvent OnClick;

protected:
    void BeforeDestruction() override;

private:
    void UpdateAction();

    QString FCaption;
    bool FChecked = false;
    bool FEnabled = true;
    bool FVisible = true;
    QString FShortCut;
    QString FHint;
    std::vector<TMenuItem*> FItems;
    TMenuItem* FParentItem = nullptr;
    QAction* FAction = nullptr;
    QMenu* FMenu = nullptr;
};

class TMenu : public TComponent {
    IVO_CLASS(TMenu, TComponent)

public:
    explicit TMenu(TComponent* AOwner);
    // The top-level items' holder (owned).
    TMenuItem* Items() const { return FItems; }

private:
    TMenuItem* FItems;
};

// The menu bar of a form (TForm::SetMenu).
class TMainMenu : public TMenu {
    IVO_CLASS(TMainMenu, TMenu)

public:
    using TMenu::TMenu;
    // Fills Bar (a QMenuBar) with the top-level items.
    void BuildMenuBar(QWidget* Bar);
};

class TPopupMenu : public TMenu {
    IVO_CLASS(TPopupMenu, TMenu)

public:
    using TMenu::TMenu;
    // Shows the menu at screen point X, Y and returns when it closes.
    void Popup(int X, int Y);
};

}  // namespace ivo
#pragma GCC visibility pop
