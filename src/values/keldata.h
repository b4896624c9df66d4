#pragma once

#include "host/classes.h"
#include "host/currency.h"
#include "host/formatting.h"
#include "host/streams.h"
#include "host/sysutils.h"

#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>

#pragma GCC visibility push(default)
namespace ivo {

// The kind of a value; the ordinals are stored with variables.
enum TKelDataTypes : uint8_t {
    dtypeUnknown = 0,
    dtypeString = 1,
    dtypeFloat = 2,
    dtypeInteger = 3,
    dtypeBoolean = 4,
    dtypeDateTime = 5,
    dtypeBlob = 6,
    dtypeMemo = 7,
    dtypeGraphic = 8,
    dtypeCurrency = 9,
};

// Which figure of its accumulator a Float or Currency value reports; stored
// with total labels.
enum TKelTotalType : uint8_t { ttSum = 0, ttCount = 1, ttMax = 2, ttMin = 3, ttAverage = 4, ttValue = 5 };

// Raised by a conversion that the value's kind does not define: a
// programming error, such as reading a date from an integer.
class EKelAbstractError : public Exception {
    using Exception::Exception;
};

class TKelRootFormat;

// A typed value. Each kind stores one native payload and converts it on
// demand through the As… operations; a conversion a kind does not define
// raises EKelAbstractError and leaves the value unchanged. IsNull is kept
// apart from the payload: only Reset (which clears it) and SetData (which
// copies it) change it.
class TKelData {
public:
    TKelData(const TKelData&) = delete;
    TKelData& operator=(const TKelData&) = delete;
    virtual ~TKelData();

    TKelDataTypes DataType() const { return FDataType; }
    void SetDataType(TKelDataTypes Value) { FDataType = Value; }
    bool IsNull() const { return FIsNull; }
    void SetIsNull(bool Value) { FIsNull = Value; }
    // The class name of the kind ("TKelInteger"), for messages.
    const char* KindName() const;

    QString AsString() { return GetAsString(); }
    int32_t AsInteger() { return GetAsInteger(); }
    double AsFloat() { return GetAsFloat(); }
    Currency AsCurrency() { return GetAsCurrency(); }
    TDateTime AsDateTime() { return GetAsDateTime(); }
    bool AsBoolean() { return GetAsBoolean(); }
    // The value's own stream, rewound: for blob kinds the payload itself
    // (writing into it changes the value), for the others the text of
    // AsString as UTF-16 little-endian without byte-order mark. Valid until
    // the next call or the value's end.
    TMemoryStream& AsStream() { return GetAsStream(); }
    // The value's own list, valid until the next call or the value's end.
    const QStringList& AsStrings() { return GetAsStrings(); }

    // The writers of the As… conversions. Float and Currency values take
    // every write as one more sample; blob kinds take the whole of Stream.
    virtual void SetAsString(const QString& Value);
    virtual void SetAsInteger(int32_t Value);
    virtual void SetAsFloat(double Value);
    virtual void SetAsCurrency(Currency Value);
    virtual void SetAsDateTime(TDateTime Value);
    virtual void SetAsBoolean(bool Value);
    virtual void SetAsStream(TStream& Stream);
    virtual void SetAsStrings(const QStringList& Value);

    // Assigns the kind's native payload carried by Value: text (String), a
    // 32-bit integer (Integer), a double (Float, one more sample), a date
    // and time as a number of days or as a QDateTime/QDate (DateTime), a
    // Boolean, bytes (blob kinds), an amount (Currency, one more sample).
    // Leaves IsNull alone. Raises EConvertError when Value holds no such
    // payload.
    virtual void SetValue(const QVariant& Value);
    // Copies Data's payload and then its IsNull. Float and Currency copy the
    // whole accumulator (not TotalType) and need Data of their own kind,
    // blob kinds need a blob kind; otherwise EConvertError.
    virtual void SetData(TKelData& Data);
    // Clears the payload and IsNull.
    virtual void Reset();

    // Format.FormatAsString(*this).
    QString AsFormat(TKelRootFormat& Format);

protected:
    explicit TKelData(TKelDataTypes DataType);

    virtual QString GetAsString();
    virtual int32_t GetAsInteger();
    virtual double GetAsFloat();
    virtual Currency GetAsCurrency();
    virtual TDateTime GetAsDateTime();
    virtual bool GetAsBoolean();
    virtual TMemoryStream& GetAsStream();
    virtual const QStringList& GetAsStrings();

    // Raises EKelAbstractError naming the kind and Operation.
    [[noreturn]] void RaiseAbstract(const char* Operation) const;
    // Raises EConvertError naming both kinds unless Accepted.
    void RequireKind(const TKelData& Data, bool Accepted) const;
    // The scalar kinds' AsStream and AsStrings: the text of AsString.
    TMemoryStream& TextStream();
    const QStringList& TextLines();
    QStringList& Strings() { return FStrings; }

private:
    TKelDataTypes FDataType;
    bool FIsNull = false;
    std::unique_ptr<TMemoryStream> FReturnStream;
    QStringList FStrings;
};

class TKelString : public TKelData {
public:
    TKelString() : TKelData(dtypeString) {}
    const QString& ValueString() const { return FValueString; }
    void SetValueString(const QString& Value) { FValueString = Value; }
    void SetValueString(QString&& Value) { FValueString = std::move(Value); }
    void SetValue(const QVariant& Value) override;
    void SetData(TKelData& Data) override;
    void Reset() override;

protected:
    QString GetAsString() override;
    int32_t GetAsInteger() override;
    double GetAsFloat() override;
    TDateTime GetAsDateTime() override;
    bool GetAsBoolean() override;
    TMemoryStream& GetAsStream() override { return TextStream(); }
    const QStringList& GetAsStrings() override { return TextLines(); }

public:
    void SetAsString(const QString& Value) override;
    void SetAsInteger(int32_t Value) override;
    void SetAsFloat(double Value) override;
    void SetAsDateTime(TDateTime Value) override;
    void SetAsBoolean(bool Value) override;

private:
    QString FValueString;
};

class TKelInteger : public TKelData {
public:
    TKelInteger() : TKelData(dtypeInteger) {}
    int32_t ValueInteger() const { return FValueInteger; }
    void SetValueInteger(int32_t Value) { FValueInteger = Value; }
    void SetValue(const QVariant& Value) override;
    void SetData(TKelData& Data) override;
    void Reset() override;

protected:
    QString GetAsString() override;
    int32_t GetAsInteger() override;
    double GetAsFloat() override;
    bool GetAsBoolean() override;
    TMemoryStream& GetAsStream() override { return TextStream(); }
    const QStringList& GetAsStrings() override { return TextLines(); }

public:
    void SetAsString(const QString& Value) override;
    void SetAsInteger(int32_t Value) override;
    // Truncates toward zero; raises EConvertError outside the 32-bit range.
    void SetAsFloat(double Value) override;
    void SetAsBoolean(bool Value) override;

private:
    int32_t FValueInteger = 0;
};

class TKelDateTime : public TKelData {
public:
    TKelDateTime() : TKelData(dtypeDateTime) {}
    TDateTime ValueDateTime() const { return FValueDateTime; }
    void SetValueDateTime(TDateTime Value) { FValueDateTime = Value; }
    void SetValue(const QVariant& Value) override;
    void SetData(TKelData& Data) override;
    void Reset() override;

protected:
    // Empty for 0 (no date) and for a null value; else the date part in the
    // short date picture.
    QString GetAsString() override;
    double GetAsFloat() override;
    TDateTime GetAsDateTime() override;
    bool GetAsBoolean() override;
    TMemoryStream& GetAsStream() override { return TextStream(); }
    const QStringList& GetAsStrings() override { return TextLines(); }

public:
    void SetAsString(const QString& Value) override;
    void SetAsFloat(double Value) override;
    void SetAsDateTime(TDateTime Value) override;

private:
    TDateTime FValueDateTime = 0;
};

class TKelBoolean : public TKelData {
public:
    TKelBoolean() : TKelData(dtypeBoolean) {}
    bool ValueBoolean() const { return FValueBoolean; }
    void SetValueBoolean(bool Value) { FValueBoolean = Value; }
    void SetValue(const QVariant& Value) override;
    void SetData(TKelData& Data) override;
    void Reset() override;

protected:
    QString GetAsString() override;
    int32_t GetAsInteger() override;
    double GetAsFloat() override;
    bool GetAsBoolean() override;
    TMemoryStream& GetAsStream() override { return TextStream(); }
    const QStringList& GetAsStrings() override { return TextLines(); }

public:
    // True only for "True" in any letter case.
    void SetAsString(const QString& Value) override;
    void SetAsInteger(int32_t Value) override;
    void SetAsFloat(double Value) override;
    void SetAsBoolean(bool Value) override;

private:
    bool FValueBoolean = false;
};

// Bytes. AsString raises "I am not allowing blob or graphic value AsString.";
// setting the text stores it as UTF-16 little-endian behind its byte-order
// mark (nothing for empty text).
class TKelBlob : public TKelData {
public:
    TKelBlob() : TKelBlob(dtypeBlob) {}
    TMemoryStream& ValueStream() { return FValueStream; }
    void SetValue(const QVariant& Value) override;
    void SetData(TKelData& Data) override;
    void Reset() override;

protected:
    explicit TKelBlob(TKelDataTypes DataType) : TKelData(DataType) {}

    QString GetAsString() override;
    TMemoryStream& GetAsStream() override;
    const QStringList& GetAsStrings() override;

public:
    void SetAsString(const QString& Value) override;
    void SetAsStream(TStream& Stream) override;

private:
    TMemoryStream FValueStream;
};

// Text kept as bytes. The stream is read in the encoding its byte-order mark
// names (UTF-16 little- or big-endian, UTF-8), else in the system's 8-bit
// encoding; AsStrings splits it at CR LF, CR or LF.
class TKelMemo : public TKelBlob {
public:
    TKelMemo() : TKelBlob(dtypeMemo) {}

protected:
    QString GetAsString() override;
    const QStringList& GetAsStrings() override;

public:
    // Writes the lines in the system's 8-bit encoding, each ended by CR LF.
    void SetAsStrings(const QStringList& Value) override;
};

class TKelGraphic : public TKelBlob {
public:
    TKelGraphic() : TKelBlob(dtypeGraphic) {}
};

// The value of a field that could not be found: it shows a warning text
// where it is printed instead of failing.
class TKelUnknown : public TKelBlob {
public:
    TKelUnknown() : TKelBlob(dtypeUnknown) {}

protected:
    QString GetAsString() override;
};

// A new empty value of the kind DataType names; the caller owns it.
std::unique_ptr<TKelData> KelCreateData(TKelDataTypes DataType);

// --- Display formats ---------------------------------------------------------

enum TKelTextCase : uint8_t { tcNone = 0, tcUpper = 1, tcLower = 2 };

// What a format needs from the label that owns it: a repaint when one of the
// format's properties changes, so a designer shows the effect at once.
class TKelFormatLabel {
public:
    virtual void FormatChanged() = 0;

protected:
    ~TKelFormatLabel() = default;
};

// Turns a value into the text a label prints: null suppression, a picture
// chosen by the kind of value (an edit mask for text, a number picture, a
// date picture, "true;false" texts for Booleans, "HH:MM" for durations),
// the float renderings when there is no picture, and a final letter case.
class TKelRootFormat : public TPersistent {
    IVO_CLASS(TKelRootFormat, TPersistent)

public:
    TKelRootFormat() = default;

    const QString& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString& Value);
    TKelTextCase TextCase() const { return FTextCase; }
    void SetTextCase(TKelTextCase Value);
    TFloatFormat FloatFormat() const { return FFloatFormat; }
    void SetFloatFormat(TFloatFormat Value);
    // The significant digits of floating point shown without a picture.
    int32_t Width() const { return FWidth; }
    void SetWidth(int32_t Value);
    // Decimals (exponent digits for the general and exponent renderings).
    int32_t Digits() const { return FDigits; }
    void SetDigits(int32_t Value);
    bool SuppressNulls() const { return FSuppressNulls; }
    void SetSuppressNulls(bool Value);
    bool UseCurrencyDecimals() const { return FUseCurrencyDecimals; }
    void SetUseCurrencyDecimals(bool Value);
    // The owning label; not owned, told about every change.
    TKelFormatLabel* KelLabel() const { return FKelLabel; }
    void SetKelLabel(TKelFormatLabel* Value) { FKelLabel = Value; }

    // The display text of Data.
    QString FormatAsString(TKelData& Data);
    // FormatAsString as UTF-16 little-endian behind its byte-order mark, in
    // the format's own stream, rewound; overwritten by the next call.
    TMemoryStream& FormatAsStream(TKelData& Data);

    // Copies the properties of another format (not KelLabel).
    void Assign(const TPersistent* Source) override;

protected:
    QString FDisplayFormat;
    TKelTextCase FTextCase = tcNone;
    TFloatFormat FFloatFormat = ffGeneral;
    int32_t FWidth = 15;
    int32_t FDigits = 0;
    TKelFormatLabel* FKelLabel = nullptr;
    std::unique_ptr<TMemoryStream> FReturnStream;
    bool FSuppressNulls = false;
    bool FUseCurrencyDecimals = false;

private:
    void Changed();
    QString FormatNumber(TKelData& Data, bool HasPicture);
    QString FormatCurrencyValue(TKelData& Data, bool HasPicture);
    QString FormatBoolean(TKelData& Data, bool HasPicture);
};

// The format of variable and text labels: general rendering, no decimals.
class TKelFormat : public TKelRootFormat {
    IVO_CLASS(TKelFormat, TKelRootFormat)
};

// The format of total labels: number rendering with two decimals.
class TKelFloatFormat : public TKelRootFormat {
    IVO_CLASS(TKelFloatFormat, TKelRootFormat)

public:
    TKelFloatFormat()
    {
        FFloatFormat = ffNumber;
        FDigits = 2;
    }
};

// The hours-and-minutes text of a number of days: whole minutes, at least
// two digits of hours ("36:00" for 1.5 days, "125:00" past 99 hours).
QString KelHoursMinutes(double Days);

}  // namespace ivo
#pragma GCC visibility pop
