#pragma once

#include "host/classes.h"
#include "host/streams.h"
#include "host/sysutils.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

class TReader;
class TWriter;

// A form file error: names the file and the line, and says what was expected.
class EFormError : public EReadError {
public:
    EFormError(const QString& SourceName, int Line, const QString& What);
    const QString& SourceName() const { return FSourceName; }
    int Line() const { return FLine; }

private:
    QString FSourceName;
    int FLine;
};

// Raised by a component that checks a property's value as a form is read:
// the message names the component, the property and the fault, so the form
// reader reports it as it stands after the file and line.
class EFormPropertyError : public EReadError {
    using EReadError::EReadError;
};

// The kinds of value a form file spells.
enum TValueType : uint8_t {
    vaInteger,     // 12, -3, $1F
    vaFloat,       // 1.5, -2e3
    vaString,      // 'text'#13#10'more'
    vaIdent,       // an identifier: True, clRed, Band1, btNone
    vaNil,         // nil
    vaSet,         // [a, b]
    vaList,        // ( value value ... )
    vaCollection,  // < item ... end ... >
    vaBinary,      // { 0A1B... }
};

struct TFormProperty;

// One item of an item list: its properties.
struct TFormCollectionItem {
    int Line = 0;
    std::vector<TFormProperty> Properties;
};

// A value as read from a form file, with the line it starts on.
struct TFormValue {
    TValueType Type = vaNil;
    int Line = 0;
    int64_t Integer = 0;
    double Float = 0;
    QString Text;                      // string contents or identifier
    QByteArray Bytes;                  // binary data
    std::vector<TFormValue> Elements;  // set members (identifiers) and list values
    std::vector<TFormCollectionItem> Items;      // item list
};

// `Name = Value`; Name may be dotted (Font.Name).
struct TFormProperty {
    QString Name;
    int Line = 0;
    TFormValue Value;
};

// How a value type is named in messages ("an integer", "a string", ...).
QString ValueTypeDescription(TValueType Type);

using TReaderProc = std::function<void(TReader&)>;
using TWriterProc = std::function<void(TWriter&)>;
using TStreamProc = std::function<void(TStream&)>;

// Passed to TPersistent::DefineProperties: a class names its extra stream
// properties, each with a reader, a writer and whether there is anything to
// write. A read-only legacy property gives no writer (or HasData false).
class TFiler {
public:
    explicit TFiler(TComponent* Root) : FRoot(Root) {}
    virtual ~TFiler() = default;
    TFiler(const TFiler&) = delete;
    TFiler& operator=(const TFiler&) = delete;

    virtual void DefineProperty(const QString& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                                bool HasData) = 0;
    // Binary data: the reader gets a stream holding the bytes read; the
    // writer fills a stream whose bytes are written.
    virtual void DefineBinaryProperty(const QString& Name, const TStreamProc& ReadData, const TStreamProc& WriteData,
                                      bool HasData) = 0;

    // The component that owns what is read or written (the form).
    TComponent* Root() const { return FRoot; }

private:
    TComponent* FRoot;
};

// Reads the value of one extra stream property. The Read functions take the
// next value (inside a list, the next element) and raise EFormError naming
// the file, the line and the expected kind when it is of another kind.
class TReader : public TFiler {
public:
    TReader(TComponent* Root, QString SourceName);

    void DefineProperty(const QString& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                        bool HasData) override;
    void DefineBinaryProperty(const QString& Name, const TStreamProc& ReadData, const TStreamProc& WriteData,
                              bool HasData) override;

    // The type of the next value, without taking it.
    TValueType NextValue() const;
    int64_t ReadInteger();
    // An integer is accepted where a float is expected.
    double ReadFloat();
    QString ReadString();
    QString ReadIdent();
    bool ReadBoolean();
    QByteArray ReadBinary();
    void ReadListBegin();
    bool EndOfList() const;
    void ReadListEnd();
    // Takes the next value whatever its kind (to skip a legacy property).
    void SkipValue();

    const QString& SourceName() const { return FSourceName; }
    // The line of the value being read.
    int Line() const;
    [[noreturn]] void Error(int Line, const QString& What) const;

    // Offers a stored property to Instance's DefineProperties; true when a
    // defined property of that name took it. Raises when its reader left
    // values unread.
    bool ReadDefinedProperty(TPersistent& Instance, const QString& Name, const TFormValue& Value);

private:
    struct TListFrame {
        const TFormValue* List;
        size_t Next;
    };
    const TFormValue& Take(const QString& Expected);
    const TFormValue& Peek() const;
    void StartValue(const TFormValue& Value);
    void CheckAllRead() const;

    QString FSourceName;
    QString FSoughtName;
    const TFormValue* FSoughtValue = nullptr;
    bool FFound = false;
    const TFormValue* FValue = nullptr;
    bool FValueTaken = false;
    std::vector<TListFrame> FLists;
};

// Writes form text. The form writer drives objects and properties; a
// DefineProperties writer calls exactly one Write function for its value
// (a list counts as one value).
class TWriter : public TFiler {
public:
    explicit TWriter(TComponent* Root);

    void DefineProperty(const QString& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                        bool HasData) override;
    void DefineBinaryProperty(const QString& Name, const TStreamProc& ReadData, const TStreamProc& WriteData,
                              bool HasData) override;

    void WriteInteger(int64_t Value);
    // Raises EWriteError for a value that is not finite.
    void WriteFloat(double Value);
    void WriteString(const QString& Value);
    void WriteIdent(const QString& Value);
    void WriteBoolean(bool Value);
    void WriteNil();
    void WriteSet(const QStringList& Members);
    void WriteBinary(const QByteArray& Value);
    // $ followed by Digits hex digits (colours read best that way).
    void WriteHex(uint64_t Value, int Digits);
    void WriteListBegin();
    void WriteListEnd();

    // Structure, for the form writer.
    void BeginObject(bool Inherited, const QString& Name, const QString& ClassName);
    void EndObject();
    void BeginProperty(const QString& Name);
    void EndProperty();
    void BeginItems();
    void BeginItem();
    void EndItem();
    void EndItems();
    // The prefix of the properties being written (Font. while writing a
    // font's properties), applied to defined properties too.
    void SetPropertyPrefix(const QString& Prefix) { FPrefix = Prefix; }
    const QString& PropertyPrefix() const { return FPrefix; }

    // The text written so far, in UTF-8.
    QByteArray Text() const { return FText.toUtf8(); }

private:
    void BeginValue();
    void NewLine(int Level);
    void WriteStringChunk(const QString& Value, qsizetype From, qsizetype To);

    QString FText;
    QString FPrefix;
    int FLevel = 0;
    int FListDepth = 0;
};

}  // namespace ivo
#pragma GCC visibility pop
