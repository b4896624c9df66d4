#pragma once

// A page file described for people and for tools (ivo info): the header,
// the sheet of every page, the object table, the number of records of each
// type, the problems playing would meet, and on request every record with
// its decoded fields.

#include "output/ivofile.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace ivo::cli {

// The description as JSON; with Records every page lists its records.
QJsonObject DescribePageFile(TIvoIvoFile& File, const QString& FileName, bool Records);
// The same description as text.
QString DescriptionText(const QJsonObject& Description);

// The names of a record type's fields in file order (empty for a type that
// is not built in).
QStringList RecordFieldNames(int Type);

}  // namespace ivo::cli
