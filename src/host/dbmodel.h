#pragma once

#include "host/db.h"

#include <QAbstractItemModel>
#include <QPointer>

#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

// The rows of a Qt item model as records, so that a report prints what a
// view shows: a QSqlQueryModel, a QStandardItemModel or a model of the
// application's own.
//
// Each column of the model is a field named by its horizontal header text
// ("Column3" for a column without one; a repeated name gets "_3" added).
// A column's values are its cells' EditRole data, the raw values an editor
// would edit, where a cell without data is null; a column for which the
// model gives no EditRole data at all is read as it is displayed
// (DisplayRole). A column's type follows from
// the values it holds: all integers give an integer field (a large integer
// when a value needs 64 bits), integers and reals a float field, dates a
// date field (with date-times, a date-time field), and so on for times,
// booleans and byte arrays; anything else, mixed kinds, or no value at all
// give a string field.
//
// The rows are read when the data set opens, fetching models that fetch on
// demand (QSqlQueryModel) to their end; so each run of a report that opens
// the data set prints the model as it is then. While open, the data set
// keeps what it read until Refresh.
class TModelDataSet : public TDataSet {
    IVO_CLASS(TModelDataSet, TDataSet)

public:
    explicit TModelDataSet(TComponent* AOwner);
    ~TModelDataSet() override;

    // Not owned; forgotten when the model is destroyed. Setting another
    // model closes the data set.
    QAbstractItemModel* Model() const { return FModel.data(); }
    void SetModel(QAbstractItemModel* Value);

    // Reads the model again while open: the same columns keep their fields
    // and the current record number, other columns reopen the data set.
    void Refresh();

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    bool FetchRecord(TRecord& Record) override;
    void RestartSource() override { FPos = 0; }
    int CountSourceRecords() override { return int(FRows.size()); }
    bool CountsSource() const override { return true; }

private:
    struct TColumn {
        QString Name;
        TFieldType DataType;
        int Size;
    };
    // The columns of the model and, with Rows given, its rows converted to
    // the columns' types. Raises EDatabaseError when there is no model.
    std::vector<TColumn> ReadModel(std::vector<TRecord>* Rows);
    void DefineFields(const std::vector<TColumn>& Columns);

    QPointer<QAbstractItemModel> FModel;
    std::vector<TColumn> FColumns;
    std::vector<TRecord> FRows;
    size_t FPos = 0;
};

}  // namespace ivo
#pragma GCC visibility pop
