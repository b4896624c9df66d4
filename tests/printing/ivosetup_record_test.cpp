// The printer setup's values, marks, comparisons and its page file record.

#include "output/ivotypes.h"
#include "printing/ivosetup.h"

#include <gtest/gtest.h>

using namespace ivo;

namespace {

// Writes the whole record, type Word included, and hands back its bytes.
QByteArray Written(const TIvoPrinterSetup& Setup)
{
    TMemoryStream stream;
    Setup.WriteToStream(stream);
    return stream.Data();
}

// Reads a written record back (after its type Word) into Target.
bool ReadBack(const QByteArray& Record, TIvoPrinterSetup& Target)
{
    TMemoryStream stream;
    // Dropping the first two bytes skips the type Word, so the stream starts at the record's
    // LongInt length, where ReadFromStream begins.
    stream.SetData(Record.mid(2));
    return Target.ReadFromStream(stream);
}

}  // namespace

TEST(IvoPrinterSetup, NewSetupWritesTheFourAlwaysItems)
{
    TIvoPrinterSetup setup;
    for (int i = 0; i < IvoPrintSettingsCount; ++i)
        EXPECT_FALSE(setup.IsSet(TIvoPrintSettings(i)));
    QByteArray expected;
    TIvoByteWriter w(expected);
    // Expected record: type 101, then a length of 16 that counts only the item bytes after it,
    // four items of a SmallInt tag and a SmallInt value at 4 bytes each.
    w.Word(101);
    w.LongInt(16);
    for (int16_t tag : {0, 1, 6, 9}) {
        w.SmallInt(tag);
        w.SmallInt(1);
    }
    EXPECT_EQ(Written(setup).toHex(), expected.toHex());
}

TEST(IvoPrinterSetup, SettersMarkOnlyChanges)
{
    TIvoPrinterSetup setup;
    setup.SetOrientation(1);  // unchanged: not marked
    EXPECT_FALSE(setup.IsSet(apsOrientation));
    setup.SetLength(11.69);
    EXPECT_TRUE(setup.IsSet(apsPaperLength));
    setup.SetSource(4);
    EXPECT_TRUE(setup.IsSet(apsDefaultSource));
    setup.ClearSettings();
    EXPECT_FALSE(setup.IsSet(apsPaperLength));
    EXPECT_DOUBLE_EQ(setup.Length(), 11.69);
}

TEST(IvoPrinterSetup, LengthTravelsInTenthsOfAMillimetre)
{
    TIvoPrinterSetup setup;
    setup.SetLength(11.69);
    const QByteArray record = Written(setup);
    // 11.69 × 254 = 2969.26, written as 2969 after the orientation and paper items.
    int32_t tenths = 0;
    // Offset 6 passes the type Word and length, 8 passes the two earlier 4-byte items, and 2
    // passes the length item's tag; its value is a 4-byte integer.
    std::memcpy(&tenths, record.constData() + 6 + 8 + 2, 4);
    EXPECT_EQ(tenths, 2969);
    TIvoPrinterSetup read;
    EXPECT_TRUE(ReadBack(record, read));
    // Reading divides the stored 2969 tenths back by 254, giving about 11.689, not the 11.69 that
    // was set.
    EXPECT_NEAR(read.Length(), 11.689, 0.001);
    EXPECT_TRUE(read.IsSet(apsPaperLength));
}

TEST(IvoPrinterSetup, ReadingMarksOnlyWhatDiffersExceptCollateAndFormName)
{
    TIvoPrinterSetup source;
    source.SetOrientation(2);
    source.SetCopies(3);
    source.SetCollatedCopies(false);
    source.SetFormName(QString(31, QLatin1Char('F')));
    const QByteArray record = Written(source);
    // A form name of 31 characters takes 2 + 2 + 62 bytes.
    EXPECT_EQ(record.size(), 2 + 4 + 4 * 4 + 4 + 3 + 66);

    TIvoPrinterSetup target;
    target.SetOrientation(2);
    // ClearSettings drops the marks but keeps the value 2, so reading an orientation of 2 finds no
    // difference and leaves it unmarked.
    target.ClearSettings();
    EXPECT_TRUE(ReadBack(record, target));
    EXPECT_FALSE(target.IsSet(apsOrientation));
    EXPECT_TRUE(target.IsSet(apsCopies));
    EXPECT_EQ(target.Copies(), 3);
    EXPECT_FALSE(target.CollatedCopies());
    EXPECT_TRUE(target.IsSet(apsCollate));
    EXPECT_EQ(target.FormName(), QString(31, QLatin1Char('F')));
    EXPECT_TRUE(target.IsSet(apsFormName));
    EXPECT_TRUE(target.IsEqual(source));
}

TEST(IvoPrinterSetup, EmptyOrDamagedRecords)
{
    TIvoPrinterSetup setup;
    setup.SetDuplex(2);
    setup.ClearSettings();
    TMemoryStream zero;
    const int32_t length = 0;
    // A record whose length is 0 carries no items: reading returns false and the duplex of 2
    // stays.
    zero.WriteBuffer(&length, 4);
    zero.SetPosition(0);
    EXPECT_FALSE(setup.ReadFromStream(zero));
    EXPECT_EQ(setup.Duplex(), 2);

    // An unknown tag ends the items; the stream is left after the record.
    QByteArray record;
    TIvoByteWriter w(record);
    // Length 12 covers three 4-byte items: tag 5 with 7, the unknown tag 99, and tag 9 with 3.
    // Reading stops at 99, so the duplex keeps 2, yet the position ends at 4 + 12 = 16, just
    // before the "tail" bytes.
    w.LongInt(12);
    w.SmallInt(5);
    w.SmallInt(7);
    w.SmallInt(99);
    w.SmallInt(0);
    w.SmallInt(9);
    w.SmallInt(3);
    w.Bytes("tail", 4);
    TMemoryStream stream;
    stream.SetData(record);
    EXPECT_TRUE(setup.ReadFromStream(stream));
    EXPECT_EQ(setup.Copies(), 7);
    EXPECT_EQ(setup.Duplex(), 2);
    EXPECT_EQ(stream.Position(), 16);

    // A length beyond the data reads what is there.
    TMemoryStream huge;
    QByteArray hugeRecord;
    TIvoByteWriter h(hugeRecord);
    // The length claims far more bytes than the one 4-byte item that follows; the item is still
    // read and the call returns true.
    h.LongInt(0x7FFFFFF0);
    h.SmallInt(4);
    h.SmallInt(75);
    huge.SetData(hugeRecord);
    EXPECT_TRUE(setup.ReadFromStream(huge));
    EXPECT_EQ(setup.Scale(), 75);
}

TEST(IvoPrinterSetup, ComparisonsAndAssign)
{
    TIvoPrinterSetup a, b;
    b.SetPrintQuality(300);
    // Print quality differs, yet IsRunningEqual still holds while IsEqual does not.
    EXPECT_TRUE(a.IsRunningEqual(b));
    EXPECT_FALSE(a.IsEqual(b));
    b.SetFormName(QStringLiteral("a4"));
    a.SetFormName(QStringLiteral("A4"));
    EXPECT_FALSE(a.IsRunningEqual(b));  // form names compare case-sensitively

    b.SetPrintArea(0.25, 0.5, 0.25, 0.5);
    a.Assign(&b);
    EXPECT_TRUE(a.IsEqual(b));
    EXPECT_TRUE(a.IsSet(apsPrintQuality));
    EXPECT_DOUBLE_EQ(a.LeftPrintArea(), 0);  // the printable area is not copied
    // Assigning from null leaves every value and mark of a as it was.
    a.Assign(nullptr);
    EXPECT_TRUE(a.IsEqual(b));
}

TEST(IvoPrinterSetup, PrintInfoMarksEverything)
{
    TIvoPrinterSetup setup;
    setup.SetCopies(2);
    setup.SetPrintQuality(-2);
    TIvoFilePrinterInfo info;
    setup.GetPrintInfo(info);
    EXPECT_EQ(info.Copies, 2);
    EXPECT_EQ(info.PrintQuality, -2);
    TIvoPrinterSetup other;
    // SetPrintInfo marks every setting, even those whose values match a new setup's.
    other.SetPrintInfo(info);
    EXPECT_TRUE(other.IsEqual(setup));
    for (int i = 0; i < IvoPrintSettingsCount; ++i)
        EXPECT_TRUE(other.IsSet(TIvoPrintSettings(i)));
}
