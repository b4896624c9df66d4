/*
 * Checks that the guide's snippet exposes a table view's rows as a dataset. There are three rows,
 * with the header labels Name and Qty as field names.
 */
#include "guide/model.inc"

#include "guide_support.h"

#include <QStandardItemModel>
#include <QTableView>

TEST(GuideModel, ReportDataIsTheViewsRows)
{
    QStandardItemModel model;
    model.setHorizontalHeaderLabels({"Name", "Qty"});
    for (int i = 1; i <= 3; ++i)
        model.appendRow({new QStandardItem(QString("Item %1").arg(i)), new QStandardItem(QString::number(i))});
    // The third row's Qty becomes the integer 3 instead of the text "3". A QStandardItem keeps one
    // value for its display and edit roles.
    model.item(2, 1)->setData(3, Qt::EditRole);
    QTableView view;
    view.setModel(&model);

    ivo::TComponent form(nullptr);
    ivo::TDataSource* source = RowsOf(form, view);
    ivo::TDataSet& rows = *source->DataSet();
    rows.Open();
    EXPECT_EQ(rows.RecordCount(), 3);
    EXPECT_EQ(rows.FieldByName("Name")->AsString(), "Item 1");
    rows.Last();
    EXPECT_EQ(rows.FieldByName("Qty")->AsInteger(), 3);
}
