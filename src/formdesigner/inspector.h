#pragma once

// The object inspector: the published properties of the selected components
// (those every one of them has) and their events, each row served by the
// property editor the design-time registrations choose for it. A row's
// widget depends on the editor's attributes and the property's kind, chosen
// from one table (see inspector.cpp); sub-objects and expandable references
// open into their own properties.

#include "host/designintf.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace ivo {

class TDesignSurface;

class TObjectInspector : public QWidget {
    Q_OBJECT

public:
    explicit TObjectInspector(TDesignSurface* Surface, QWidget* Parent = nullptr);
    ~TObjectInspector() override;

    // The row of a property by its dotted path ("Caption", "Font.Name",
    // "Font.Style.fsBold", "OnGetData"); nullptr when not shown.
    QTreeWidgetItem* Row(const QString& Path) const;
    // The widget that edits a row (named "Value:" + path).
    QWidget* Editor(const QString& Path) const;
    // The text a row shows.
    QString ValueText(const QString& Path) const;
    QTreeWidget* Properties() const { return FProperties; }
    QTreeWidget* Events() const { return FEvents; }

public slots:
    // Makes the rows for the current selection.
    void Rebuild();
    // Reads every row's value again.
    void RefreshValues();

private:
    struct TRow;

    void FillComponentList();
    void AddRows(QTreeWidgetItem* Parent, const QString& Prefix, const std::vector<TPersistent*>& Instances, int Depth);
    void AddRow(QTreeWidgetItem* Parent, const QString& Path, std::unique_ptr<TPropertyEditor> Editor, int Depth);
    void AddEventRow(const QString& Path, std::unique_ptr<TPropertyEditor> Editor);
    void AddNameRow(TComponent* Component);
    // Gives the text to the row's editor; an error shows the editor's
    // message and the row goes back to the value that stays.
    void Commit(TRow& Row, const QString& Text);
    void ShowError(const QString& Message);
    TRow* FindRow(const QString& Path) const;

    // The widgets of each kind of row.
    using TRowFactory = void (TObjectInspector::*)(TRow& Row, int Depth);
    struct TRowKind {
        bool (*Matches)(TRow& Row);
        TRowFactory Make;
    };
    static const std::vector<TRowKind>& RowKinds();
    void MakeBooleanRow(TRow& Row, int Depth);
    void MakeSetRow(TRow& Row, int Depth);
    void MakeValueListRow(TRow& Row, int Depth);
    void MakeColorRow(TRow& Row, int Depth);
    void MakeSubObjectRow(TRow& Row, int Depth);
    void MakeStringsRow(TRow& Row, int Depth);
    void MakeTextRow(TRow& Row, int Depth);
    // A row's widget with a "..." button that runs Action.
    QWidget* WithDialogButton(QWidget* Editor, const QString& Path, std::function<void()> Action);
    void EditFont(TRow& Row);
    void EditPicture(TRow& Row);
    void EditStrings(TRow& Row);
    void EditColor(TRow& Row);

    TDesignSurface* FSurface;
    QComboBox* FComponents;
    QTabWidget* FTabs;
    QTreeWidget* FProperties;
    QTreeWidget* FEvents;
    std::vector<std::unique_ptr<TRow>> FRows;
    bool FRebuilding = false;
};

}  // namespace ivo
