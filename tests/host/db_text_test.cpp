/*
 * Tests TTable with table type ttASCII, which reads a delimited text file into typed fields. The
 * fixtures cover a type line that declares the columns, types inferred from the values, custom
 * delimiter, quote and header settings, and broken files whose errors must name the file and the
 * line. TextTable names the table and points it at a fixture. OpenError opens the table and
 * returns the error message, or an empty string when the open succeeds.
 */
#include "host/dbtables.h"

#include <gtest/gtest.h>

using namespace ivo;

namespace {

QString Fixture(const char* Name)
{
    // The macro expands to a string literal, so it joins with "/" at compile time.
    return QStringLiteral(IVO_TEST_DATA_DIR "/") + QLatin1String(Name);
}

struct TextTable {
    TTable table{nullptr};

    explicit TextTable(const char* FileName)
    {
        table.SetName(QStringLiteral("tblText"));
        table.SetTableType(ttASCII);
        table.SetTableName(Fixture(FileName));
    }

    // Besides returning the message, this checks that a failed open leaves the table inactive.
    QString OpenError()
    {
        try {
            table.Open();
        } catch (const EDatabaseError& e) {
            EXPECT_FALSE(table.Active()) << "a failed open leaves the table closed";
            return e.Message();
        }
        return QString();
    }
};

TEST(TextTableTest, TableTypeFourIsTheTextTable)
{
    // Report variables test for this number by name and value.
    EXPECT_EQ(int(ttASCII), 4);
}

TEST(TextTableTest, TypeLineDeclaresTheColumns)
{
    TextTable t("customers.csv");
    t.table.Open();
    EXPECT_EQ(t.table.FieldCount(), 5);
    EXPECT_EQ(t.table.FieldByName(QStringLiteral("Id"))->DataType(), ftInteger);
    EXPECT_EQ(t.table.FieldByName(QStringLiteral("Name"))->Size(), 30);
    EXPECT_EQ(t.table.FieldByName(QStringLiteral("Balance"))->DataType(), ftCurrency);
    EXPECT_EQ(t.table.FieldByName(QStringLiteral("Since"))->DataType(), ftDate);
    EXPECT_EQ(t.table.FieldByName(QStringLiteral("Active"))->DataType(), ftBoolean);
    EXPECT_EQ(t.table.RecordCount(), 3);

    EXPECT_EQ(t.table.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Smith, Anna"));
    // Raw currency is counted in ten-thousandths, so 12505000 stands for 1250.5, and the -1
    // further down stands for -0.0001.
    EXPECT_EQ(t.table.FieldByName(QStringLiteral("Balance"))->AsCurrency().Raw(), 12505000);
    t.table.Next();
    EXPECT_TRUE(t.table.FieldByName(QStringLiteral("Balance"))->IsNull()) << "an empty value is null";
    EXPECT_FALSE(t.table.FieldByName(QStringLiteral("Active"))->AsBoolean());
    t.table.Next();
    EXPECT_EQ(t.table.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Quote \"Q\" Ltd"));
    EXPECT_EQ(t.table.FieldByName(QStringLiteral("Balance"))->AsCurrency().Raw(), -1);
    EXPECT_TRUE(t.table.FieldByName(QStringLiteral("Since"))->IsNull());
}

TEST(TextTableTest, ColumnTypesAreInferredFromTheValues)
{
    TextTable t("inferred.csv");
    t.table.Open();
    const struct {
        const char* Field;
        TFieldType Type;
        const char* Why;
    } cases[] = {
        {"code", ftInteger, "whole numbers"},
        {"amount", ftFloat, "one value has a fraction, one an exponent"},
        {"when", ftDateTime, "dates with and without times"},
        {"flag", ftBoolean, "true and false in any case"},
        {"note", ftString, "text"},
        {"zip", ftString, "a leading zero is kept as text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.table.FieldByName(QLatin1String(c.Field))->DataType(), c.Type) << c.Field << ": " << c.Why;
    // The data is read through the cursor of an open table, just as with a memory table, so Next
    // and Last move between the parsed rows.
    EXPECT_EQ(t.table.RecordCount(), 3) << "the blank line is skipped";
    EXPECT_EQ(t.table.FieldByName(QStringLiteral("note"))->AsString(), QStringLiteral("two\r\nlines"));
    EXPECT_EQ(t.table.FieldByName(QStringLiteral("zip"))->AsString(), QStringLiteral("01234"));
    t.table.Last();
    EXPECT_DOUBLE_EQ(t.table.FieldByName(QStringLiteral("amount"))->AsFloat(), -325.0);
    EXPECT_EQ(t.table.FieldByName(QStringLiteral("when"))->AsString(), QStringLiteral("2024-01-04 08:00:00"));
}

TEST(TextTableTest, DelimiterQuoteAndHeaderAreSettings)
{
    TextTable t("semicolon.txt");
    t.table.SetDelimiter(QLatin1Char(';'));
    t.table.SetQuoteChar(QLatin1Char('\''));
    t.table.SetHasHeader(false);
    t.table.Open();
    // Without a header line, the fields are named Field1, Field2 and so on by position.
    EXPECT_EQ(t.table.GetFieldNames(), (QStringList{"Field1", "Field2", "Field3"}));
    EXPECT_EQ(t.table.Fields()[1]->AsString(), QStringLiteral("It's"));
    t.table.Next();
    EXPECT_EQ(t.table.Fields()[1]->AsString(), QStringLiteral("a;b"));
}

TEST(TextTableTest, BadFilesNameTheFileAndLine)
{
    const struct {
        const char* File;
        const char* Expected;
    } cases[] = {
        {"bad_row.csv", "bad_row.csv, line 3: 2 values where the table has 3 columns"},
        {"bad_value.csv", "bad_value.csv, line 5, column 'n': 'three' is not a valid integer value"},
        {"unclosed.csv", "unclosed.csv, line 2: the quoted value is not closed"},
        {"missing.csv", "Text table file not found:"},
    };
    for (const auto& c : cases) {
        TextTable t(c.File);
        const QString message = t.OpenError();
        // Every message names the file. A row error also gives the line, and a value error gives
        // the column and the quoted text as well.
        EXPECT_TRUE(message.contains(QLatin1String(c.Expected))) << c.File << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String(c.File))) << message.toStdString();
    }
}

TEST(TextTableTest, OtherTableTypesAreRefusedByName)
{
    TTable t(nullptr);
    // Any table type other than ttASCII fails to open with EDatabaseError.
    t.SetTableType(ttParadox);
    t.SetTableName(Fixture("customers.csv"));
    EXPECT_THROW(t.Open(), EDatabaseError);
}

TEST(TextTableTest, FieldDefinitionsWithoutOpening)
{
    TextTable t("customers.csv");
    // FieldDefs gets the column definitions without opening the table, and the lookup "since"
    // ignores case.
    const TFieldDef* def = t.table.FieldDefs().Find(QStringLiteral("since"));
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->DataType(), ftDate);
    EXPECT_FALSE(t.table.Active());
}

}  // namespace
