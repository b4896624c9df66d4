/*
 * Turns the rows of a Qt item model into the records of a data set. ReadModel names each column
 * from its header, reads the column's cells with ReadColumn, and widens the column type over the
 * values with ValueFieldType and CommonFieldType; when rows are asked for, it converts each cell
 * with NormalizeFieldValue. InternalInitFieldDefs uses ReadModel only for field definitions, while
 * InternalOpen also keeps the converted rows, which FetchRecord hands out in order by FPos.
 * Refresh reads again and keeps the open state when the column names and types are unchanged;
 * otherwise it closes and reopens.
 */
#include "host/dbmodel.h"
#include "host/typinfo.h"

#include <QAbstractItemModel>

namespace ivo {

namespace {

// The field type one value asks for; ftUnknown for a null value.
TFieldType ValueFieldType(const QVariant& Value)
{
    // A null value yields ftUnknown, which CommonFieldType ignores, so empty cells never change a
    // column's type.
    if (Value.isNull())
        return ftUnknown;
    switch (Value.typeId()) {
    case QMetaType::Bool: return ftBoolean;
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::SChar: case QMetaType::UChar:
    case QMetaType::Char: case QMetaType::Int:
        return ftInteger;
    // Unsigned int and the long types go to ftLargeint because their values can exceed the 32-bit
    // range of ftInteger.
    case QMetaType::UInt: case QMetaType::Long: case QMetaType::ULong: case QMetaType::LongLong:
        return ftLargeint;
    case QMetaType::ULongLong:
        // Beyond the signed range only a real keeps the magnitude.
        return Value.toULongLong() > uint64_t(INT64_MAX) ? ftFloat : ftLargeint;
    case QMetaType::Double: case QMetaType::Float: return ftFloat;
    case QMetaType::QDate: return ftDate;
    case QMetaType::QTime: return ftTime;
    case QMetaType::QDateTime: return ftDateTime;
    case QMetaType::QByteArray: return ftBlob;
    // QString and every other type, such as a list, fall back to text.
    default: return ftString;
    }
}

bool IsWholeNumberType(TFieldType Type)
{
    return Type == ftInteger || Type == ftLargeint;
}

// The type that holds the values of two types: the wider number, a
// date-time for a date and a date-time, text for anything else.
TFieldType CommonFieldType(TFieldType A, TFieldType B)
{
    // ftUnknown acts as the starting value, so the first non-null value decides the type:
    // (ftUnknown, ftDate) gives ftDate.
    if (A == ftUnknown || A == B)
        return B;
    if (B == ftUnknown)
        return A;
    // Mixed whole-number types, for example ftInteger and ftLargeint, take the wider type.
    if (IsWholeNumberType(A) && IsWholeNumberType(B))
        return ftLargeint;
    // For example, ftInteger with ftFloat gives ftFloat; ftBoolean with ftInteger falls through to
    // text.
    if ((IsWholeNumberType(A) || A == ftFloat) && (IsWholeNumberType(B) || B == ftFloat))
        return ftFloat;
    if ((A == ftDate && B == ftDateTime) || (A == ftDateTime && B == ftDate))
        return ftDateTime;
    return ftString;
}

// The values of a column: its cells' EditRole data, where an invalid value
// is a null; or, when no cell of the column has EditRole data, their
// DisplayRole data, as a model that only displays gives it.
void ReadColumn(const QAbstractItemModel& Model, int Column, std::vector<std::vector<QVariant>>& Cells)
{
    // This becomes true once any cell of the column has valid EditRole data; a single such cell
    // keeps EditRole for the whole column.
    bool edited = false;
    for (size_t r = 0; r < Cells.size(); ++r) {
        Cells[r][size_t(Column)] = Model.data(Model.index(int(r), Column), Qt::EditRole);
        edited = edited || Cells[r][size_t(Column)].isValid();
    }
    if (edited)
        return;
    for (size_t r = 0; r < Cells.size(); ++r)
        Cells[r][size_t(Column)] = Model.data(Model.index(int(r), Column), Qt::DisplayRole);
}

}  // namespace

TModelDataSet::TModelDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TModelDataSet::~TModelDataSet()
{
    CloseForDestruction();
}

void TModelDataSet::SetModel(QAbstractItemModel* Value)
{
    if (Value == FModel.data())
        return;
    Close();
    FModel = Value;
    InvalidateFieldDefs();
}

std::vector<TModelDataSet::TColumn> TModelDataSet::ReadModel(std::vector<TRecord>* Rows)
{
    // Both opening and defining fields need a model, so a missing or destroyed model (the QPointer
    // becomes null) raises here.
    if (FModel.isNull())
        throw EDatabaseError(QStringLiteral("%1 has no model").arg(DisplayName()));
    QAbstractItemModel& model = *FModel;
    // Fetching until canFetchMore is false makes rowCount cover every row, not just the first
    // batch.
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    const int columnCount = model.columnCount();
    const int rowCount = model.rowCount();

    std::vector<TColumn> columns;
    QStringList names;
    for (int c = 0; c < columnCount; ++c) {
        QString name = model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().trimmed();
        // With a blank header at index 2, the name is "Column3" (1-based).
        if (name.isEmpty())
            name = QStringLiteral("Column%1").arg(c + 1);
        // A second "Name" in index 3, matched without regard to case, becomes "Name_4".
        if (names.contains(name, Qt::CaseInsensitive))
            name = QStringLiteral("%1_%2").arg(name).arg(c + 1);
        names << name;
        columns.push_back(TColumn{name, ftUnknown, 0});
    }

    // cells is a rowCount by columnCount grid that ReadColumn fills one column at a time.
    std::vector<std::vector<QVariant>> cells(static_cast<size_t>(rowCount),
                                             std::vector<QVariant>(static_cast<size_t>(columnCount)));
    for (int c = 0; c < columnCount; ++c) {
        ReadColumn(model, c, cells);
        TColumn& column = columns[size_t(c)];
        for (int r = 0; r < rowCount; ++r) {
            const QVariant& value = cells[size_t(r)][size_t(c)];
            column.DataType = CommonFieldType(column.DataType, ValueFieldType(value));
            // Size counts only QString values, in characters, and is kept only if the column ends
            // up as a string field.
            if (value.typeId() == QMetaType::QString)
                column.Size = std::max(column.Size, int(value.toString().size()));
        }
    }
    for (TColumn& column : columns) {
        // A column with only null cells, or no rows at all, becomes a string field.
        if (column.DataType == ftUnknown)
            column.DataType = ftString;
        if (column.DataType != ftString)
            column.Size = 0;
    }
    // With no Rows wanted, as in InternalInitFieldDefs, the cells are not converted.
    if (Rows == nullptr)
        return columns;

    Rows->assign(size_t(rowCount), TRecord(size_t(columnCount)));
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < columnCount; ++c) {
            const TColumn& column = columns[size_t(c)];
            // The context names the data set, the 1-based row and the field, so conversion errors
            // point to the cell.
            const QString context =
                QStringLiteral("%1, row %2, field '%3'").arg(DisplayName()).arg(r + 1).arg(column.Name);
            (*Rows)[size_t(r)][size_t(c)] = NormalizeFieldValue(column.DataType, cells[size_t(r)][size_t(c)], context);
        }
    }
    return columns;
}

void TModelDataSet::DefineFields(const std::vector<TColumn>& Columns)
{
    TFieldDefs& defs = FieldDefList();
    defs.Clear();
    for (const TColumn& column : Columns)
        defs.Add(column.Name, column.DataType, column.Size);
}

void TModelDataSet::InternalInitFieldDefs()
{
    DefineFields(ReadModel(nullptr));
}

void TModelDataSet::InternalOpen()
{
    std::vector<TRecord> rows;
    FColumns = ReadModel(&rows);
    FRows = std::move(rows);
    FPos = 0;
    DefineFields(FColumns);
}

void TModelDataSet::InternalClose()
{
    FColumns.clear();
    FRows.clear();
    FPos = 0;
}

bool TModelDataSet::FetchRecord(TRecord& Record)
{
    if (FPos >= FRows.size())
        return false;
    Record = FRows[FPos++];
    return true;
}

void TModelDataSet::Refresh()
{
    if (!Active())
        return;
    std::vector<TRecord> rows;
    const std::vector<TColumn> columns = ReadModel(&rows);
    // The four-iterator std::equal also compares the lengths; Size is left out, so longer text
    // alone does not force a reopen.
    const bool sameColumns = std::equal(columns.begin(), columns.end(), FColumns.begin(), FColumns.end(),
                                        [](const TColumn& A, const TColumn& B) {
                                            return A.Name == B.Name && A.DataType == B.DataType;
                                        });
    if (!sameColumns) {
        Close();
        Open();
        return;
    }
    // FPos is kept, and Resync lets the data set pick up the new rows.
    FColumns = columns;
    FRows = std::move(rows);
    Resync();
}

IVO_REGISTER_CLASSES(ModelDataSet)
{
    RegisterClass<TModelDataSet>();
}

}  // namespace ivo
