/*
 * Keeps a tree of menu items. Each item gets one QAction the first time it is needed, and an item
 * with sub-items can also get a QMenu. Each setter stores its value and then copies the item's
 * state into whatever Qt objects already exist. Add and Remove keep the parent link and any menu
 * already built in step with the item list. BuildMenuBar and Popup reach items only through
 * SubMenu or Action, so the Qt objects are made at that point and not before. Before destruction
 * an item is unlinked from its parent and its children, and only then are its menu and action
 * freed.
 */
#include "host/menus.h"

#include "host/application.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace ivo {

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem()
{
    // BeforeDestruction has already taken this item out of its parent's list, so only the Qt
    // objects remain to free.
    delete FMenu;
    delete FAction;
}

void TMenuItem::BeforeDestruction()
{
    if (FParentItem)
        FParentItem->Remove(this);
    // Children are only unlinked, not freed, so a child destroyed later does not call Remove on
    // this item.
    for (TMenuItem* item : FItems)
        item->FParentItem = nullptr;
    FItems.clear();
    TComponent::BeforeDestruction();
}

void TMenuItem::SetCaption(const QString& Value)
{
    FCaption = Value;
    UpdateAction();
}

void TMenuItem::SetChecked(bool Value)
{
    FChecked = Value;
    UpdateAction();
}

void TMenuItem::SetEnabled(bool Value)
{
    FEnabled = Value;
    UpdateAction();
}

void TMenuItem::SetVisible(bool Value)
{
    FVisible = Value;
    UpdateAction();
}

void TMenuItem::SetShortCut(const QString& Value)
{
    FShortCut = Value;
    UpdateAction();
}

void TMenuItem::Add(TMenuItem* Item)
{
    // An item that is added again moves: it leaves its old parent first, so it sits in one list at
    // a time.
    if (Item->FParentItem)
        Item->FParentItem->Remove(Item);
    FItems.push_back(Item);
    Item->FParentItem = this;
    // If the menu is already built, the child is appended at once; otherwise SubMenu picks it up
    // when the menu is made.
    if (FMenu)
        FMenu->addAction(Item->Action());
}

void TMenuItem::Remove(TMenuItem* Item)
{
    const auto it = std::find(FItems.begin(), FItems.end(), Item);
    if (it == FItems.end())
        return;
    FItems.erase(it);
    Item->FParentItem = nullptr;
    if (FMenu && Item->FAction)
        FMenu->removeAction(Item->FAction);
}

TMenuItem* TMenuItem::Find(const QString& Caption) const
{
    // Captions are compared with every "&" removed, so "&File" matches "File". The search is
    // depth-first and checks each item before its sub-items.
    const auto plain = [](QString Text) { return Text.remove(QLatin1Char('&')); };
    for (TMenuItem* item : FItems) {
        if (plain(item->Caption()) == plain(Caption))
            return item;
        if (TMenuItem* found = item->Find(Caption))
            return found;
    }
    return nullptr;
}

void TMenuItem::Click()
{
    if (OnClick)
        OnClick(this);
}

QAction* TMenuItem::Action()
{
    if (FAction)
        return FAction;
    TApplication::EnsureInitialized();
    FAction = new QAction();
    FAction->setObjectName(Name());
    // The Checked argument is not used. The stored FChecked is put back instead, so the tick
    // changes only if OnClick calls SetChecked.
    QObject::connect(FAction, &QAction::triggered, [this](bool Checked) {
        // The item's handler decides about the tick, as it does for a click
        // from code.
        if (FAction->isCheckable())
            FAction->setChecked(FChecked);
        CallGuarded([this] { Click(); });
    });
    UpdateAction();
    return FAction;
}

QMenu* TMenuItem::SubMenu()
{
    if (FMenu)
        return FMenu;
    FMenu = new QMenu(FCaption);
    FMenu->setObjectName(Name());
    // An item that has sub-items becomes a nested menu; an item without them becomes a plain
    // action.
    for (TMenuItem* item : FItems)
        FMenu->addAction(item->Count() > 0 ? item->SubMenu()->menuAction() : item->Action());
    return FMenu;
}

void TMenuItem::UpdateAction()
{
    if (FMenu)
        FMenu->setTitle(FCaption);
    if (!FAction)
        return;
    // A caption of "-" turns the action into a separator.
    FAction->setSeparator(FCaption == QLatin1String("-"));
    FAction->setText(FCaption);
    // Once an action is checkable it stays checkable, so SetChecked(false) clears the tick but
    // does not remove it.
    FAction->setCheckable(FChecked || FAction->isCheckable());
    FAction->setChecked(FChecked);
    FAction->setEnabled(FEnabled);
    FAction->setVisible(FVisible);
    FAction->setShortcut(QKeySequence(FShortCut));
    FAction->setStatusTip(FHint);
}

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(this)) {}

void TMainMenu::BuildMenuBar(QWidget* Bar)
{
    // Bar is taken as a QMenuBar through static_cast, which does no check.
    auto* bar = static_cast<QMenuBar*>(Bar);
    for (int i = 0; i < Items()->Count(); ++i)
        bar->addMenu(Items()->Items(i)->SubMenu());
}

void TPopupMenu::Popup(int X, int Y)
{
    // The menu is local, and exec does not return until it closes. The item actions and submenus
    // it shows belong to the items and outlive it.
    QMenu menu;
    for (int i = 0; i < Items()->Count(); ++i) {
        TMenuItem* item = Items()->Items(i);
        menu.addAction(item->Count() > 0 ? item->SubMenu()->menuAction() : item->Action());
    }
    menu.exec(QPoint(X, Y));
}

}  // namespace ivo
