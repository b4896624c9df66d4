/*
 * Tests the TKel value kinds: how float and currency values fold every write into running figures
 * read through a total type, how SetData copies state between values, and how each kind converts
 * to and from text, numbers, dates, Booleans and streams. A fixture pins the global format
 * settings to English for each test and restores the saved ones afterwards, so expected texts such
 * as "3/5/2024" do not depend on the machine's settings. Conversions a kind does not define are
 * expected to raise an error whose message starts with the kind name, and to leave the value as it
 * was. KelCreateData builds any kind from its type code.
 */
#include "values/kelcurr.h"
#include "values/keldata.h"
#include "values/kelfloat.h"

#include <QDate>

#include <gtest/gtest.h>

#include <functional>

using namespace ivo;

// Lets Google Test print QString values in failure messages as quoted UTF-8 text through
// toStdString.
static void PrintTo(const QString& Text, std::ostream* Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

namespace {

// Values print through the global settings; the tests pin them to English.
class KelData : public testing::Test {
protected:
    // Saves the current settings before replacing them, so TearDown can put them back for the
    // tests that follow.
    void SetUp() override
    {
        FSaved = FormatSettings();
        SetFormatSettings(TFormatSettings::English());
    }
    void TearDown() override { SetFormatSettings(FSaved); }

private:
    // The settings in force before SetUp, restored by TearDown.
    TFormatSettings FSaved;
};

// The stream's whole contents as one byte array, so two streams compare directly with EXPECT_EQ.
QByteArray Bytes(TMemoryStream& Stream)
{
    return Stream.Data();
}

}  // namespace

// Three writes through three different setters (3, 5 and the text 4) each become a sample, and the
// last write is the value: Sum 12, Count 3, Min 3, Max 5, Average 12 / 3 = 4.
TEST_F(KelData, FloatAccumulatesEveryWrite)
{
    TKelFloat f;
    f.SetAsFloat(3);
    f.SetAsInteger(5);
    f.SetAsString("4");
    struct Figure { TKelTotalType type; double expected; };
    const Figure figures[] = {{ttValue, 4}, {ttSum, 12}, {ttCount, 3}, {ttMin, 3}, {ttMax, 5}, {ttAverage, 4}};
    for (const Figure& fig : figures) {
        f.SetTotalType(fig.type);
        // The total type only chooses which figure AsFloat reads and leaves the samples alone, so
        // the loop can read all six figures in turn.
        EXPECT_DOUBLE_EQ(f.AsFloat(), fig.expected) << int(fig.type);
    }
    // Reset must clear every figure back to 0, not just the current value.
    f.Reset();
    for (const Figure& fig : figures) {
        f.SetTotalType(fig.type);
        EXPECT_DOUBLE_EQ(f.AsFloat(), 0) << "after Reset " << int(fig.type);
    }
}

// Min and Max start from the first sample rather than from 0, so an all-negative series keeps -2
// as its maximum and a leading 0 still counts and becomes the minimum.
TEST_F(KelData, FirstSampleSetsBothExtremes)
{
    TKelCalc negative;
    negative.NewVal(-7);
    negative.NewVal(-2);
    EXPECT_EQ(negative.Min(), -7);
    EXPECT_EQ(negative.Max(), -2) << "a negative first sample is the maximum too";

    TKelCalc zero;
    zero.NewVal(0);
    zero.NewVal(5);
    EXPECT_EQ(zero.Count(), 2) << "0 as first sample counts";
    EXPECT_EQ(zero.Min(), 0);
    EXPECT_EQ(zero.Average(), 2.5);
    // A fresh accumulator has Count 0, and its Average is expected to be 0 instead of a division
    // by zero.
    EXPECT_EQ(TKelCalc().Average(), 0) << "no samples, no division";
}

// Currency holds a raw integer in ten-thousandths, as Raw 10000 for 1.0000 shows, so ten additions
// of 0.1 sum exactly where floating point would drift.
TEST_F(KelData, CurrencyAccumulatesExactly)
{
    TKelCurrency c;
    for (int i = 0; i < 10; ++i)
        c.SetAsFloat(0.1);
    c.SetTotalType(ttSum);
    EXPECT_EQ(c.AsCurrency().Raw(), 10000) << "ten times 0.1 is exactly 1.0000";

    TKelCurrency avg;
    avg.SetAsInteger(1);
    avg.SetAsInteger(1);
    avg.SetAsInteger(2);
    avg.SetTotalType(ttAverage);
    // The average of 1, 1 and 2 is 4 / 3 = 1.3333..., which is raw 13333 at four decimals.
    EXPECT_EQ(avg.ValueCurrency().Raw(), 13333);
    avg.SetTotalType(ttCount);
    // Under ttCount, AsFloat must return the count 3 itself and not treat it as raw units scaled
    // down by 10 000.
    EXPECT_DOUBLE_EQ(avg.AsFloat(), 3) << "the count, not the count / 10 000";
    EXPECT_EQ(avg.AsCurrency(), Currency::FromInt(3));
}

// Raw amounts 2 and 3 average to 2.5 raw units, which must round to the even neighbour 2; likewise
// 7.5 goes to 8, and the negative halves go to -2 and -8.
TEST_F(KelData, CurrencyAverageRoundsHalfToEven)
{
    struct Case { int64_t a, b, expected; const char* why; };
    const Case cases[] = {
        {2, 3, 2, "2.5 goes down to even"},
        {7, 8, 8, "7.5 goes up to even"},
        {-2, -3, -2, "-2.5 goes to even"},
        {-7, -8, -8, "-7.5 goes to even"},
        {1, 2, 2, "1.5 goes up to even"},
    };
    for (const Case& c : cases) {
        TKelCurrCalc calc;
        calc.NewVal(Currency::FromRaw(c.a));
        calc.NewVal(Currency::FromRaw(c.b));
        EXPECT_EQ(calc.Average().Raw(), c.expected) << c.why;
    }
}

// Adding 1 raw unit to a sum already at the largest int64 overflows, and the add must raise before
// any figure changes, so Count stays 1.
TEST_F(KelData, CurrencySumOutsideTheRangeRaises)
{
    TKelCurrCalc calc;
    calc.NewVal(Currency::FromRaw(std::numeric_limits<int64_t>::max()));
    EXPECT_THROW(calc.NewVal(Currency::FromRaw(1)), EConvertError);
    EXPECT_EQ(calc.Count(), 1) << "the failed sample left no trace";
}

// SetData copies the accumulated state of a value of the same kind instead of adding a sample, and
// the target keeps its own TotalType.
TEST_F(KelData, SetDataCopiesTheAccumulatorAndUndoesOneStep)
{
    TKelFloat now;
    TKelFloat saved;
    now.SetAsFloat(2);
    now.SetAsFloat(8);
    saved.SetTotalType(ttSum);
    saved.SetData(now);
    EXPECT_EQ(saved.Calc().Count(), 2) << "a copy is not a new sample";
    EXPECT_EQ(saved.AsFloat(), 10);
    EXPECT_EQ(saved.TotalType(), ttSum) << "TotalType is not copied";

    // After a third sample of -5, copying the saved two-sample state back undoes it: value 8, sum
    // 10, and -5 no longer the minimum.
    now.SetAsFloat(-5);
    now.SetData(saved);
    EXPECT_EQ(now.Calc().Value(), 8);
    EXPECT_EQ(now.Calc().Sum(), 10);
    EXPECT_EQ(now.Calc().Count(), 2);
    EXPECT_EQ(now.Calc().Min(), 2) << "the undone sample no longer counts as minimum";
    EXPECT_EQ(now.Calc().Max(), 8);

    // The same undo for currency: 1.25 is saved, 100 is added, and restoring leaves one sample of
    // raw 12500.
    TKelCurrency money;
    TKelCurrency moneySaved;
    money.SetAsString("1.25");
    moneySaved.SetData(money);
    money.SetAsString("100");
    money.SetData(moneySaved);
    EXPECT_EQ(money.Calc().Sum().Raw(), 12500);
    EXPECT_EQ(money.Calc().Max().Raw(), 12500);
    EXPECT_EQ(money.Calc().Count(), 1);
}

// SetData also copies IsNull while the setters never touch it; only Reset clears both the flag and
// the text.
TEST_F(KelData, SetDataCopiesIsNull)
{
    TKelString source;
    source.SetAsString("x");
    source.SetIsNull(true);
    TKelString target;
    target.SetData(source);
    EXPECT_EQ(target.AsString(), "x");
    EXPECT_TRUE(target.IsNull());
    target.SetAsString("y");
    EXPECT_TRUE(target.IsNull()) << "setters leave IsNull alone";
    target.Reset();
    EXPECT_FALSE(target.IsNull());
    EXPECT_EQ(target.AsString(), "");

    TKelInteger fromText;
    source.SetAsString("42");
    // The integer kind takes a string source through the text conversion, so the text 42 arrives
    // as the integer 42.
    fromText.SetData(source);
    EXPECT_EQ(fromText.AsInteger(), 42) << "scalar kinds copy through the conversions";
}

// Each target shown refuses a source of another kind with EConvertError, yet blob and memo accept
// each other and copy the bytes.
TEST_F(KelData, SetDataRefusesOtherKinds)
{
    TKelInteger integer;
    TKelFloat f;
    TKelCurrency c;
    TKelBlob blob;
    TKelString text;
    EXPECT_THROW(f.SetData(integer), EConvertError);
    EXPECT_THROW(c.SetData(f), EConvertError);
    EXPECT_THROW(blob.SetData(text), EConvertError);
    TKelMemo memo;
    memo.SetAsString("note");
    blob.SetData(memo);
    EXPECT_EQ(Bytes(blob.AsStream()), Bytes(memo.AsStream())) << "blob kinds copy each other's bytes";
}

// Text reads as true only for the words tried here (yes, Yes, true, T); empty text, no, false and
// a leading space all read false.
TEST_F(KelData, StringConversions)
{
    struct Case { const char* text; bool expected; };
    const Case booleans[] = {{"yes", true}, {"Yes", true}, {"true", true}, {"T", true},
                             {"no", false}, {"", false}, {"false", false}, {" yes", false}};
    TKelString s;
    for (const Case& c : booleans) {
        s.SetAsString(c.text);
        EXPECT_EQ(s.AsBoolean(), c.expected) << c.text;
    }
    s.SetAsString("abc");
    // Non-numeric text reads as float 0.0, but as an integer it raises, with the quoted message
    // checked word for word.
    EXPECT_EQ(s.AsFloat(), 0.0) << "text that is no number reads as 0.0";
    try {
        s.AsInteger();
        ADD_FAILURE() << "letters read as an integer";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
    }
    // Text that is no date raises for AsDateTime, while any text converts to the zero Currency.
    EXPECT_THROW(s.AsDateTime(), EConvertError);
    EXPECT_EQ(s.AsCurrency(), Currency()) << "only Currency values convert to currency";
    // Under the English settings dates parse month first, so 3/5/2024 is 5 March, and 14:00 adds
    // 14 / 24 of a day.
    s.SetAsString("3/5/2024 14:00");
    EXPECT_DOUBLE_EQ(s.AsDateTime(), EncodeDate(2024, 3, 5) + 14.0 / 24);
    s.SetAsString(" 2.5 ");
    EXPECT_EQ(s.AsFloat(), 2.5);

    s.SetAsInteger(-12);
    EXPECT_EQ(s.AsString(), "-12");
    // The sum 0.30000000000000004 prints as 0.3 because the text is limited to 15 significant
    // digits.
    s.SetAsFloat(0.1 + 0.2);
    EXPECT_EQ(s.AsString(), "0.3") << "15 significant digits";
    // A date-time written into a string keeps only its date, so the 0.75 of a day (18:00) is lost.
    s.SetAsDateTime(EncodeDate(2024, 3, 5) + 0.75);
    EXPECT_EQ(s.AsString(), "3/5/2024") << "the date part only";
    s.SetAsBoolean(true);
    EXPECT_EQ(s.AsString(), "True");
}

// From text, only the word True in any letter case sets a Boolean; from a float, 0.5 sets it true
// and it then reads as 1, True and 1.0.
TEST_F(KelData, ScalarConversions)
{
    TKelBoolean b;
    b.SetAsString("TRUE");
    EXPECT_TRUE(b.AsBoolean());
    b.SetAsString("yes");
    EXPECT_FALSE(b.AsBoolean()) << "only the word True sets a Boolean";
    b.SetAsFloat(0.5);
    EXPECT_EQ(b.AsInteger(), 1);
    EXPECT_EQ(b.AsString(), "True");
    EXPECT_EQ(b.AsFloat(), 1.0);

    TKelInteger i;
    // Float to integer truncates toward zero: 2.9 gives 2 and -2.9 gives -2, while 1e10 must raise
    // and leave -2 in place.
    i.SetAsFloat(2.9);
    EXPECT_EQ(i.AsInteger(), 2);
    i.SetAsFloat(-2.9);
    EXPECT_EQ(i.AsInteger(), -2) << "truncated toward zero";
    EXPECT_THROW(i.SetAsFloat(1e10), EConvertError);
    EXPECT_EQ(i.AsInteger(), -2) << "unchanged after the failure";
    EXPECT_THROW(i.SetAsString("12x"), EConvertError);
    i.SetAsString("7");
    EXPECT_EQ(i.AsString(), "7");
    EXPECT_TRUE(i.AsBoolean());

    TKelFloat f;
    f.SetAsFloat(-3.75);
    EXPECT_EQ(f.AsInteger(), -3);
    EXPECT_EQ(f.AsString(), "-3.75");
    EXPECT_EQ(f.AsCurrency(), Currency()) << "a Float value reads currency 0";
    // A refused text adds no sample, so the float keeps Count 1 from its single -3.75.
    EXPECT_THROW(f.SetAsString("x"), EConvertError);
    EXPECT_EQ(f.Calc().Count(), 1) << "a refused text is no sample";

    TKelCurrency c;
    // 1234.5678 keeps all four decimals as raw 12345678, and AsInteger drops the fraction to 1234.
    c.SetAsString("1234.5678");
    EXPECT_EQ(c.AsCurrency().Raw(), 12345678);
    EXPECT_EQ(c.AsString(), "1234.5678");
    EXPECT_EQ(c.AsInteger(), 1234);
    // SetAsCurrency stores the raw amount as given, and any nonzero amount, even -0.0005, reads
    // true.
    c.SetAsCurrency(Currency::FromRaw(-5));
    EXPECT_EQ(c.AsCurrency().Raw(), -5) << "amounts are fed unchanged";
    EXPECT_TRUE(c.AsBoolean());
}

// A zero or null date-time prints as empty text; otherwise AsString shows only the date while
// AsFloat keeps the day fraction.
TEST_F(KelData, DateTimeConversions)
{
    TKelDateTime d;
    EXPECT_EQ(d.AsString(), "") << "0 means no date";
    d.SetAsDateTime(EncodeDate(2024, 3, 5) + 0.5);
    EXPECT_EQ(d.AsString(), "3/5/2024") << "the date part only";
    d.SetIsNull(true);
    EXPECT_EQ(d.AsString(), "") << "a null date prints nothing";
    d.SetIsNull(false);
    EXPECT_DOUBLE_EQ(d.AsFloat(), EncodeDate(2024, 3, 5) + 0.5);
    // A date is expected to read false as a Boolean even when its number is nonzero.
    EXPECT_FALSE(d.AsBoolean());
    d.SetAsString("12/31/1999 23:59");
    EXPECT_DOUBLE_EQ(d.AsDateTime(), EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 0, 0));
    EXPECT_THROW(d.SetAsString("someday"), EConvertError);
}

// Each case pairs a kind with a conversion that kind does not define: the call must raise
// EKelAbstractError with a message starting with the kind name, and the value must print the same
// before and after.
TEST_F(KelData, UndefinedConversionsRaiseAndChangeNothing)
{
    using Call = std::function<void(TKelData&)>;
    struct Case { TKelDataTypes kind; const char* name; Call call; };
    const Call asInteger = [](TKelData& d) { d.AsInteger(); };
    const Call asDateTime = [](TKelData& d) { d.AsDateTime(); };
    const Call setInteger = [](TKelData& d) { d.SetAsInteger(9); };
    const Call setFloat = [](TKelData& d) { d.SetAsFloat(9); };
    const Call setCurrency = [](TKelData& d) { d.SetAsCurrency(Currency::FromInt(9)); };
    const Call setDateTime = [](TKelData& d) { d.SetAsDateTime(9); };
    const Call setBoolean = [](TKelData& d) { d.SetAsBoolean(true); };
    const Call setStrings = [](TKelData& d) { d.SetAsStrings({"9"}); };
    const Call setStream = [](TKelData& d) {
        TMemoryStream s;
        d.SetAsStream(s);
    };
    const Case cases[] = {
        {dtypeString, "set AsCurrency", setCurrency},
        {dtypeString, "set AsStrings", setStrings},
        {dtypeString, "set AsStream", setStream},
        {dtypeInteger, "AsDateTime", asDateTime},
        {dtypeInteger, "set AsCurrency", setCurrency},
        {dtypeInteger, "set AsDateTime", setDateTime},
        {dtypeFloat, "AsDateTime", asDateTime},
        {dtypeFloat, "set AsCurrency", setCurrency},
        {dtypeFloat, "set AsDateTime", setDateTime},
        {dtypeCurrency, "AsDateTime", asDateTime},
        {dtypeCurrency, "set AsDateTime", setDateTime},
        {dtypeDateTime, "AsInteger", asInteger},
        {dtypeDateTime, "set AsInteger", setInteger},
        {dtypeDateTime, "set AsCurrency", setCurrency},
        {dtypeDateTime, "set AsBoolean", setBoolean},
        {dtypeBoolean, "AsDateTime", asDateTime},
        {dtypeBoolean, "set AsCurrency", setCurrency},
        {dtypeBoolean, "set AsDateTime", setDateTime},
        {dtypeBlob, "AsInteger", asInteger},
        {dtypeBlob, "AsDateTime", asDateTime},
        {dtypeBlob, "set AsFloat", setFloat},
        {dtypeBlob, "set AsStrings", setStrings},
        {dtypeMemo, "set AsInteger", setInteger},
        {dtypeGraphic, "set AsBoolean", setBoolean},
        {dtypeUnknown, "AsInteger", asInteger},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TKelData> value = KelCreateData(c.kind);
        // Seeds each value with text it accepts; the date-time kind gets a date, the others the
        // text 1.
        value->SetAsString(c.kind == dtypeDateTime ? QStringLiteral("1/2/2003") : QStringLiteral("1"));
        // Blob and graphic kinds refuse AsString, so their contents are compared as the hex of
        // their stream bytes instead.
        const QString before = c.kind == dtypeBlob || c.kind == dtypeGraphic
                                   ? QString::fromLatin1(Bytes(value->AsStream()).toHex())
                                   : value->AsString();
        try {
            c.call(*value);
            // Reached only when the call returned normally, which counts as a failure of the case.
            ADD_FAILURE() << value->KindName() << " " << c.name << " did not raise";
        } catch (const EKelAbstractError& e) {
            EXPECT_TRUE(e.Message().startsWith(value->KindName())) << e.what();
        }
        const QString after = c.kind == dtypeBlob || c.kind == dtypeGraphic
                                  ? QString::fromLatin1(Bytes(value->AsStream()).toHex())
                                  : value->AsString();
        EXPECT_EQ(after, before) << value->KindName() << " " << c.name;
    }
}

// Blob and graphic refuse text with one shared message yet read as 0, false and zero currency; the
// unknown kind returns its warning as text instead of raising.
TEST_F(KelData, BlobKindsAndTheirText)
{
    TKelBlob blob;
    TKelGraphic graphic;
    for (TKelData* value : {static_cast<TKelData*>(&blob), static_cast<TKelData*>(&graphic)}) {
        try {
            value->AsString();
            ADD_FAILURE() << value->KindName();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "I am not allowing blob or graphic value AsString.");
        }
        EXPECT_THROW(value->AsStrings(), Exception);
        EXPECT_EQ(value->AsFloat(), 0.0);
        EXPECT_FALSE(value->AsBoolean());
        EXPECT_EQ(value->AsCurrency(), Currency());
    }
    TKelUnknown unknown;
    EXPECT_EQ(unknown.AsString(), "Unknown type, check to see if field exists.");
    EXPECT_EQ(unknown.AsStrings(), QStringList{"Unknown type, check to see if field exists."});
}

// Scalar text streams as UTF-16 little-endian bytes with no mark, and the stream is handed back at
// position 0.
TEST_F(KelData, StreamsAndByteOrderMarks)
{
    TKelString s;
    s.SetAsString("Hi");
    EXPECT_EQ(Bytes(s.AsStream()), QByteArray("H\0i\0", 4)) << "scalar text without byte-order mark";
    EXPECT_EQ(s.AsStream().Position(), 0);
    EXPECT_EQ(s.AsStrings(), QStringList{"Hi"});

    // Blob text is written behind its byte-order mark, while empty text writes neither the mark
    // nor any characters.
    TKelBlob blob;
    blob.SetAsString("Hi");
    EXPECT_EQ(Bytes(blob.AsStream()), QByteArray("\xFF\xFEH\0i\0", 6)) << "blob text behind its mark";
    blob.SetAsString("");
    EXPECT_EQ(blob.AsStream().Size(), 0) << "empty text leaves the stream empty";

    // Write leaves the source at its end, so SetAsStream must copy from the start to get all three
    // bytes.
    TMemoryStream source;
    source.Write("abc", 3);
    blob.SetAsStream(source);
    EXPECT_EQ(Bytes(blob.AsStream()), QByteArray("abc")) << "the whole source, read from its start";
    // AsStream returns the value's own stream, not a copy, so appending through it changes
    // ValueStream; each call seeks back to 0.
    TMemoryStream& own = blob.AsStream();
    own.Seek(0, soFromEnd);
    own.Write("d", 1);
    EXPECT_EQ(Bytes(blob.ValueStream()), QByteArray("abcd")) << "AsStream is the value's own stream";
    EXPECT_EQ(blob.AsStream().Position(), 0) << "rewound on every call";
}

// Memo lines are stored as 8-bit text, each ended by CR LF, and AsString returns that text
// including the final break.
TEST_F(KelData, MemoText)
{
    TKelMemo memo;
    memo.SetAsStrings({"first", "second"});
    EXPECT_EQ(Bytes(memo.AsStream()), QByteArray("first\r\nsecond\r\n")) << "8-bit lines ended by CR LF";
    EXPECT_EQ(memo.AsStrings(), (QStringList{"first", "second"}));
    EXPECT_EQ(memo.AsString(), "first\r\nsecond\r\n") << "line breaks included";

    // Reading a stream honours UTF-16 little-endian, UTF-16 big-endian and UTF-8 marks and splits
    // lines on CR, LF or CR LF; an empty stream gives no lines.
    struct Case { QByteArray bytes; QStringList lines; const char* why; };
    const Case cases[] = {
        {QByteArray("\xFF\xFE" "a\0\r\0\n\0b\0", 10), {"a", "b"}, "UTF-16 little-endian mark"},
        {QByteArray("\xFE\xFF\0a\0\n\0b", 8), {"a", "b"}, "UTF-16 big-endian mark"},
        {QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9\rx"), {QString::fromUtf8("café"), "x"}, "UTF-8 mark, CR break"},
        {QByteArray("one\ntwo\r\nthree"), {"one", "two", "three"}, "mixed breaks"},
        {QByteArray(), {}, "empty stream"},
    };
    for (const Case& c : cases) {
        TMemoryStream source;
        source.SetData(c.bytes);
        memo.SetAsStream(source);
        EXPECT_EQ(memo.AsStrings(), c.lines) << c.why;
    }
    // Non-ASCII text set through AsString must read back unchanged, since it is written behind a
    // mark.
    memo.SetAsString(QString::fromUtf8("Grüße\r\n"));
    EXPECT_EQ(memo.AsString(), QString::fromUtf8("Grüße\r\n")) << "text written behind a mark reads back";
}

// SetValue takes each kind's native payload, and a text the integer kind cannot convert raises.
TEST_F(KelData, SetValueTakesTheNativePayload)
{
    TKelString s;
    s.SetValue(QStringLiteral("abc"));
    EXPECT_EQ(s.ValueString(), "abc");

    TKelInteger i;
    i.SetValue(17);
    EXPECT_EQ(i.ValueInteger(), 17);
    EXPECT_THROW(i.SetValue(QStringLiteral("x")), EConvertError);

    // Like the setters, each SetValue feeds the accumulator and leaves IsNull as it was.
    TKelFloat f;
    f.SetIsNull(true);
    f.SetValue(1.5);
    f.SetValue(2.5);
    EXPECT_EQ(f.Calc().Sum(), 4.0) << "each SetValue is a sample";
    EXPECT_TRUE(f.IsNull()) << "SetValue leaves IsNull alone";

    TKelDateTime d;
    d.SetValue(QDate(2024, 3, 5));
    EXPECT_EQ(d.ValueDateTime(), EncodeDate(2024, 3, 5));
    // Date-times count days from 30 December 1899, so 18:00 on that day is 0.75.
    d.SetValue(QDateTime(QDate(1899, 12, 30), QTime(18, 0)));
    EXPECT_DOUBLE_EQ(d.ValueDateTime(), 0.75);

    TKelCurrency c;
    // A raw 3 and the float 0.0002, which is raw 2, sum to raw 5.
    c.SetValue(QVariant::fromValue(Currency::FromRaw(3)));
    c.SetValue(0.0002);
    EXPECT_EQ(c.Calc().Sum().Raw(), 5);

    TKelBoolean b;
    b.SetValue(true);
    EXPECT_TRUE(b.ValueBoolean());

    TKelBlob blob;
    blob.SetValue(QByteArray("raw"));
    EXPECT_EQ(Bytes(blob.ValueStream()), QByteArray("raw"));
}

// The loop walks the kind codes from dtypeUnknown to dtypeCurrency and indexes names by code, so
// the order of names must follow the codes.
TEST_F(KelData, CreateByKind)
{
    const char* const names[] = {"TKelUnknown", "TKelString", "TKelFloat", "TKelInteger", "TKelBoolean",
                                 "TKelDateTime", "TKelBlob", "TKelMemo", "TKelGraphic", "TKelCurrency"};
    for (int kind = dtypeUnknown; kind <= dtypeCurrency; ++kind) {
        std::unique_ptr<TKelData> value = KelCreateData(TKelDataTypes(kind));
        EXPECT_EQ(value->DataType(), kind);
        EXPECT_STREQ(value->KindName(), names[kind]);
        EXPECT_FALSE(value->IsNull());
    }
    // Both accumulating kinds start at ttValue and so read their last sample.
    EXPECT_EQ(TKelFloat().TotalType(), ttValue);
    EXPECT_EQ(TKelCurrency().TotalType(), ttValue);
}
