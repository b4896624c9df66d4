#pragma once

#include "host/bytes.h"
#include "host/streams.h"
#include "printing/ivopset.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#pragma GCC visibility push(default)
namespace ivo {

class TIvoPrinterSetup;

// The type code of the printer setup record, in the page file's record
// stream and before a page file's start settings.
constexpr int16_t IvoPrinterSetupRecordType = 101;

// The fixed printer information of page files before version 4 (where later
// ones hold a printer setup record) and of the page file's record type 100.
struct TIvoFilePrinterInfo {
    static constexpr int ByteSize = 37;
    static constexpr int ShortByteSize = 36;  // before version 3: no collate flag

    uint16_t Orientation = 1;
    uint16_t PaperSize = 1;
    double Length = 11;        // inches
    double Width = 8.5;        // inches
    uint16_t Scale = 100;
    uint16_t Copies = 1;
    uint16_t Source = 1;
    int16_t PrintQuality = -4;
    uint16_t Color = 2;
    uint16_t Duplex = 1;
    uint16_t YResolution = 0;
    uint16_t TTOption = 2;
    bool CollatedCopies = true;

    // Appends the ByteSize stored bytes.
    void Write(TByteWriter& W) const;
    // Size is ByteSize or ShortByteSize (then collated). Nothing changes when
    // the bytes are not all there.
    bool Read(TByteReader& R, int Size);
};

// Where printer setup records are written and read in sequence with other
// records: the page file's record stream, which implements this.
class TIvoSetupRecordFile {
public:
    virtual ~TIvoSetupRecordFile() = default;
    // Appends a printer setup record of Setup.
    virtual void WritePrinterSetup(const TIvoPrinterSetup& Setup) = 0;
    // Reads a printer setup record's body (after its type) into Setup.
    virtual bool ReadPrinterSetup(TIvoPrinterSetup& Setup) = 0;
};

// How a page is to be printed, in the printer driver's own numbers. Every
// setter marks its value as set when the value changes, so that only values
// chosen for a page are pushed into the driver.
class TIvoPrinterSetup {
public:
    TIvoPrinterSetup() = default;
    virtual ~TIvoPrinterSetup() = default;
    TIvoPrinterSetup(const TIvoPrinterSetup&) = delete;
    TIvoPrinterSetup& operator=(const TIvoPrinterSetup&) = delete;

    // Copies the values, the collate flag, the form name and the set marks;
    // the printable-area borders are not copied. Nothing for a null Source.
    virtual void Assign(const TIvoPrinterSetup* Source);

    void ClearSettings() { FPrintSet.fill(false); }
    bool IsSet(TIvoPrintSettings Setting) const { return FPrintSet[Setting]; }

    bool IsEqual(const TIvoPrinterSetup& ps) const;
    // Compares only what needs a change of the driver's settings between two
    // pages of one print job.
    bool IsRunningEqual(const TIvoPrinterSetup& ps) const;

    // The page file's fixed printer information, and back (which marks all).
    void GetPrintInfo(TIvoFilePrinterInfo& pinfo) const;
    void SetPrintInfo(const TIvoFilePrinterInfo& pinfo);

    // The printer setup record: Word IvoPrinterSetupRecordType, LongInt
    // length, tagged items.
    void WriteToStream(TStream& Stream) const;
    // Positioned just after the Word 101. Returns whether the record had a
    // body. Stops at a tag it does not know and leaves the stream after the
    // record's last byte.
    bool ReadFromStream(TStream& Stream);
    // The record on the page file's record stream.
    void WriteToIvoFile(TIvoSetupRecordFile& af) const;
    bool ReadFromIvoFile(TIvoSetupRecordFile& af);
    // The record body (the length field and the items) as bytes.
    QByteArray RecordBody() const;
    bool ReadRecordBody(const QByteArray& Body);

    int32_t Orientation() const { return FOrientation; }
    void SetOrientation(int32_t Value) { SetValue(FOrientation, Value, apsOrientation); }
    int32_t PaperSize() const { return FPaperSize; }
    void SetPaperSize(int32_t Value) { SetValue(FPaperSize, Value, apsPaperSize); }
    // Inches.
    double Length() const { return FLength; }
    void SetLength(double Value) { SetValue(FLength, Value, apsPaperLength); }
    double Width() const { return FWidth; }
    void SetWidth(double Value) { SetValue(FWidth, Value, apsPaperWidth); }
    int32_t Scale() const { return FScale; }
    void SetScale(int32_t Value) { SetValue(FScale, Value, apsScale); }
    int32_t Copies() const { return FCopies; }
    void SetCopies(int32_t Value) { SetValue(FCopies, Value, apsCopies); }
    int32_t Source() const { return FSource; }
    void SetSource(int32_t Value) { SetValue(FSource, Value, apsDefaultSource); }
    int32_t PrintQuality() const { return FPrintQuality; }
    void SetPrintQuality(int32_t Value) { SetValue(FPrintQuality, Value, apsPrintQuality); }
    int32_t Color() const { return FColor; }
    void SetColor(int32_t Value) { SetValue(FColor, Value, apsColor); }
    int32_t Duplex() const { return FDuplex; }
    void SetDuplex(int32_t Value) { SetValue(FDuplex, Value, apsDuplex); }
    int32_t YResolution() const { return FYResolution; }
    void SetYResolution(int32_t Value) { SetValue(FYResolution, Value, apsYResolution); }
    int32_t TTOption() const { return FTTOption; }
    void SetTTOption(int32_t Value) { SetValue(FTTOption, Value, apsTTOption); }
    bool CollatedCopies() const { return FCollatedCopies; }
    void SetCollatedCopies(bool Value) { SetValue(FCollatedCopies, Value, apsCollate); }
    const QString& FormName() const { return FFormName; }
    void SetFormName(const QString& Value) { SetValue(FFormName, Value, apsFormName); }

    // --- The current printer (ivosetup_printer.cpp) ---
    // Number of installed printers; 0 without one.
    int PrinterCount() const;
    // The current printer's resolution; 0 without a printer.
    int PixelsPerInchX() const;
    int PixelsPerInchY() const;
    // The settings exchanged with the printer driver (owned).
    TIvoPrinterSettings* PrinterSettings() const { return FPrinterSettings.get(); }
    // Reads the current printer's settings and printable area; nothing
    // changes without a printer. The set marks are not touched.
    void GetData();
    // Applies the marked values to the current printer, then reads back
    // what it accepted. SetDataReset first discards the printer's current
    // modifications.
    void SetData() { SetDataWithFlag(false); }
    void SetDataReset() { SetDataWithFlag(true); }
    void CopyToPrinterSettings();
    void CopyFromPrinterSettings();

    // Unprintable borders of the current printer, in inches; the printer
    // layer fills them when it reads the printer.
    double LeftPrintArea() const { return FLeftPrintArea; }
    double TopPrintArea() const { return FTopPrintArea; }
    double RightPrintArea() const { return FRightPrintArea; }
    double BottomPrintArea() const { return FBottomPrintArea; }
    void SetPrintArea(double Left, double Top, double Right, double Bottom);

private:
    // Applies the record's items as they are read (ivosetup.cpp).
    struct TItemReader;

    void SetDataWithFlag(bool Reset);

    template <class T>
    void SetValue(T& Field, const T& Value, TIvoPrintSettings Mark)
    {
        if (Field != Value) {
            Field = Value;
            FPrintSet[Mark] = true;
        }
    }

    int32_t FOrientation = 1;
    int32_t FPaperSize = 1;
    double FLength = 11;
    double FWidth = 8.5;
    int32_t FScale = 100;
    int32_t FCopies = 1;
    int32_t FSource = 1;
    int32_t FPrintQuality = -4;
    int32_t FColor = 2;
    int32_t FDuplex = 1;
    int32_t FYResolution = 0;
    int32_t FTTOption = 2;
    bool FCollatedCopies = true;
    QString FFormName;
    double FLeftPrintArea = 0;
    double FRightPrintArea = 0;
    double FTopPrintArea = 0;
    double FBottomPrintArea = 0;
    std::array<bool, IvoPrintSettingsCount> FPrintSet{};
    std::unique_ptr<TIvoPrinterSettings> FPrinterSettings = std::make_unique<TIvoPrinterSettings>();
};

// --- The printer setup record's items ---
//
// Each item is a SmallInt tag, the index of its setting, then its value in
// one of the encodings below (TStored: the value as the record holds it).

// A driver code: SmallInt, the low 16 bits, read back sign-extended.
struct TIvoSetupCode {
    using TStored = int16_t;
    static void Write(TByteWriter& W, int32_t Value) { W.SmallInt(int16_t(Value)); }
    static bool Read(TByteReader& R, int16_t& Stored) { return R.SmallInt(Stored); }
    static int32_t Value(int16_t Stored) { return Stored; }
};

// A paper length or width in inches: LongInt tenths of a millimetre.
struct TIvoSetupTenths {
    using TStored = int32_t;
    static void Write(TByteWriter& W, double Inches);
    static bool Read(TByteReader& R, int32_t& Stored) { return R.LongInt(Stored); }
    static double Value(int32_t Stored) { return Stored / 254.0; }
};

// A flag: one byte.
struct TIvoSetupFlag {
    using TStored = bool;
    static void Write(TByteWriter& W, bool Value) { W.Boolean(Value); }
    static bool Read(TByteReader& R, bool& Stored) { return R.Boolean(Stored); }
    static bool Value(bool Stored) { return Stored; }
};

// A name: SmallInt n, then n UTF-16 code units; at most 255 characters are
// written. A negative n fails the reader: nothing after it can be trusted.
struct TIvoSetupText {
    using TStored = QString;
    static void Write(TByteWriter& W, const QString& Text);
    static bool Read(TByteReader& R, QString& Stored);
    static const QString& Value(const QString& Stored) { return Stored; }
};

// When an item is written: always, or only when its setting is marked.
enum TIvoSetupWriting : uint8_t { swAlways, swWhenSet };
// What reading an item marks: what its setter marks (a value that differs
// from the one held), or its setting whatever the value.
enum TIvoSetupMarking : uint8_t { smOnChange, smAlways };

// The one list of the record's items, in tag order. The record's writer, its
// reader and the items' names in a page file's description are generated
// from it: IVO_SETUP_ITEMS(X) calls
// X(Setting, Name, Encoding, Getter, Setter, Writing, Marking) for each item,
// whose tag is Setting.
#define IVO_SETUP_ITEMS(X)                                                                              \
    X(apsOrientation,   Orientation,  TIvoSetupCode,   Orientation,    SetOrientation,    swAlways,  smOnChange) \
    X(apsPaperSize,     PaperSize,    TIvoSetupCode,   PaperSize,      SetPaperSize,      swAlways,  smOnChange) \
    X(apsPaperLength,   PaperLength,  TIvoSetupTenths, Length,         SetLength,         swWhenSet, smOnChange) \
    X(apsPaperWidth,    PaperWidth,   TIvoSetupTenths, Width,          SetWidth,          swWhenSet, smOnChange) \
    X(apsScale,         Scale,        TIvoSetupCode,   Scale,          SetScale,          swWhenSet, smOnChange) \
    X(apsCopies,        Copies,       TIvoSetupCode,   Copies,         SetCopies,         swWhenSet, smOnChange) \
    X(apsDefaultSource, Source,       TIvoSetupCode,   Source,         SetSource,         swAlways,  smOnChange) \
    X(apsPrintQuality,  PrintQuality, TIvoSetupCode,   PrintQuality,   SetPrintQuality,   swWhenSet, smOnChange) \
    X(apsColor,         Color,        TIvoSetupCode,   Color,          SetColor,          swWhenSet, smOnChange) \
    X(apsDuplex,        Duplex,       TIvoSetupCode,   Duplex,         SetDuplex,         swAlways,  smOnChange) \
    X(apsYResolution,   YResolution,  TIvoSetupCode,   YResolution,    SetYResolution,    swWhenSet, smOnChange) \
    X(apsTTOption,      TTOption,     TIvoSetupCode,   TTOption,       SetTTOption,       swWhenSet, smOnChange) \
    X(apsCollate,       Collate,      TIvoSetupFlag,   CollatedCopies, SetCollatedCopies, swWhenSet, smAlways)   \
    X(apsFormName,      FormName,     TIvoSetupText,   FormName,       SetFormName,       swWhenSet, smAlways)

// Each item as a type, TIvoSetupItem<Name>: its encoding and what the list
// says of it.
#define IVO_SETUP_ITEM_TYPE(Setting_, Name_, Encoding, Getter, Setter, Writing_, Marking_) \
    struct TIvoSetupItem##Name_ : Encoding {                                              \
        static constexpr TIvoPrintSettings Setting = Setting_;                            \
        static constexpr const char* Name = #Name_;                                       \
        static constexpr TIvoSetupWriting Writing = Writing_;                             \
        static constexpr TIvoSetupMarking Marking = Marking_;                             \
        static auto Get(const TIvoPrinterSetup& S) { return S.Getter(); }                 \
        template <class V>                                                                \
        static void Set(TIvoPrinterSetup& S, const V& Value) { S.Setter(Value); }         \
    };
IVO_SETUP_ITEMS(IVO_SETUP_ITEM_TYPE)
#undef IVO_SETUP_ITEM_TYPE

template <class Item, class Visitor>
void IvoVisitSetupItem(TByteReader& Items, Visitor& Visit)
{
    typename Item::TStored stored{};
    if (Item::Read(Items, stored))
        Visit(Item{}, stored);
}

// Walks the items of a record body (its length field and its items) in
// stored order: Visit(Item, Stored) for each item whose value is there, Item
// being its TIvoSetupItem type, and Visit.UnknownTag(Tag) for a tag that is
// not in the list. An unknown tag or an item cut short ends the walk.
// Returns false for a body without items (a length of 0 or less).
template <class Visitor>
bool IvoVisitSetupItems(const QByteArray& Body, Visitor& Visit)
{
    TByteReader r(Body);
    int32_t length = 0;
    if (!r.LongInt(length) || length <= 0)
        return false;
    // The items end where the length says, or where the bytes do.
    TByteReader items(Body.constData() + r.Position(), std::min<qsizetype>(length, r.Remaining()));
    while (items.Ok() && items.Remaining() > 0) {
        int16_t tag = -1;
        if (!items.SmallInt(tag))
            break;
        switch (tag) {
#define IVO_SETUP_ITEM_CASE(Setting, Name, ...)                 \
        case Setting:                                           \
            IvoVisitSetupItem<TIvoSetupItem##Name>(items, Visit); \
            break;
            IVO_SETUP_ITEMS(IVO_SETUP_ITEM_CASE)
#undef IVO_SETUP_ITEM_CASE
        default:
            Visit.UnknownTag(tag);
            return true;
        }
    }
    return true;
}

// Applies a setup to the current printer and reads back what the printer
// accepted into it: SetData, unless a caller installs another exchange.
using TIvoPrinterSetupExchange = std::function<void(TIvoPrinterSetup& Setup)>;
extern TIvoPrinterSetupExchange IvoApplyPrinterSetup;

}  // namespace ivo
#pragma GCC visibility pop
