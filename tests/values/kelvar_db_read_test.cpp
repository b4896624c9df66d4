// What a data-field variable holds after reading each kind of field value.
#include "host/dbtables.h"
#include "values/kelvar.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ivo;

namespace {

// Snapshot of what the variable reports after one read. Number stays 0 for text kinds because
// AsFloat is not called on them.
struct TRead {
    TKelDataTypes Kind = dtypeUnknown;
    bool IsNull = false;
    QString Text;
    double Number = 0;
};

// The value of a one-row memory table, read by a variable outside any page.
// Memory tables, like the SQL drivers, hand integer columns over as 64-bit
// numbers and floating-point and currency columns as doubles.
TRead ReadValue(TFieldType Type, const QVariant& Value)
{
    // The table, source and variable are all created with this local form as owner.
    TComponent form(nullptr);
    auto* table = new TMemoryTable(&form);
    // Only string columns get a size of 20; the other types pass 0.
    table->FieldDefs().Add("Value", Type, Type == ftString ? 20 : 0);
    table->AppendRecord({Value});
    table->Open();
    auto* source = new TDataSource(&form);
    source->SetDataSet(table);
    auto* var = new TKelDBVar(&form);
    var->SetDataSource(source);
    var->SetDataField("Value");
    var->Initialize();
    // Marking the variable as needing an update before UpdateData makes it read the table's only
    // record.
    var->SetUpdateMode(umNeedUpdate);
    var->UpdateData();
    TRead read;
    read.Kind = var->DataType();
    read.IsNull = var->IsNull();
    read.Text = var->AsString();
    read.Number = read.Kind == dtypeString ? 0 : var->AsFloat();
    return read;
}

}  // namespace

TEST(KelDBVarRead, EachKindOfValue)
{
    // This is 2^31, one past the largest 32-bit integer. It and the value one below the smallest
    // 32-bit integer fit a 64-bit column, but not a 32-bit integer.
    const qlonglong past32Bits = qlonglong(1) << 31;
    struct Case {
        TFieldType type;
        QVariant value;
        TKelDataTypes kind;
        bool isNull;
        const char* text;
        double number;
        const char* why;
    };
    // Integers outside 32 bits read as 0 and not null. A null integer or float still reports 0,
    // and a null string reports empty text. An AutoInc column maps to the integer kind, and its
    // fraction 2.5 becomes 2.
    const Case cases[] = {
        {ftInteger, 42, dtypeInteger, false, "42", 42, "an integer"},
        {ftInteger, std::numeric_limits<int32_t>::max(), dtypeInteger, false, "2147483647", 2147483647.0,
         "the largest 32-bit integer"},
        {ftInteger, std::numeric_limits<int32_t>::min(), dtypeInteger, false, "-2147483648", -2147483648.0,
         "the smallest 32-bit integer"},
        {ftInteger, past32Bits, dtypeInteger, false, "0", 0, "past 32 bits the value is unreadable and reset"},
        {ftInteger, -past32Bits - 1, dtypeInteger, false, "0", 0, "below 32 bits likewise"},
        {ftInteger, QStringLiteral(" 17 "), dtypeInteger, false, "17", 17, "digits in text"},
        {ftInteger, QVariant(), dtypeInteger, true, "0", 0, "a null integer"},
        {ftSmallint, -5, dtypeInteger, false, "-5", -5, "a small integer"},
        {ftAutoInc, 2.5, dtypeInteger, false, "2", 2, "a fraction rounds half to even"},
        {ftFloat, 2.5, dtypeFloat, false, "2.5", 2.5, "a double"},
        {ftFloat, 7, dtypeFloat, false, "7", 7, "an integer in a float column"},
        {ftFloat, QVariant(), dtypeFloat, true, "0", 0, "a null float"},
        {ftCurrency, 1.25, dtypeCurrency, false, "1.25", 1.25, "an amount"},
        {ftString, QStringLiteral("Ann"), dtypeString, false, "Ann", 0, "text"},
        {ftString, 5, dtypeString, false, "5", 0, "a number in a text column"},
        {ftString, QStringLiteral(""), dtypeString, false, "", 0, "empty text is not null"},
        {ftString, QVariant(), dtypeString, true, "", 0, "null text"},
    };
    for (const Case& c : cases) {
        const TRead read = ReadValue(c.type, c.value);
        EXPECT_EQ(read.Kind, c.kind) << c.why;
        EXPECT_EQ(read.IsNull, c.isNull) << c.why;
        EXPECT_EQ(read.Text.toStdString(), c.text) << c.why;
        EXPECT_EQ(read.Number, c.number) << c.why;
    }
}
