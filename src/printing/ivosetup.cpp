/*
 * Turns a printer setup into bytes and back, in two forms: the fixed TIvoFilePrinterInfo block and
 * the tagged printer setup record. WriteToStream writes the type Word, then RecordBody, which runs
 * WriteItem over the item list in tag order and puts a LongInt length before the items.
 * ReadFromStream is called just after that Word: it copies the length and the body bytes, and
 * ReadRecordBody hands them to IvoVisitSetupItems. TItemReader then applies each item through the
 * setters. The set marks (FPrintSet) are shared by both paths: writing skips unmarked swWhenSet
 * items, and reading sets marks.
 */
#include "printing/ivosetup.h"

#include "host/bytes.h"
#include "host/sysutils.h"

#include <algorithm>
#include <cstring>

namespace ivo {

// The default exchange only pushes the setup into the printer; callers may replace this function
// object.
TIvoPrinterSetupExchange IvoApplyPrinterSetup = [](TIvoPrinterSetup& Setup) { Setup.SetData(); };

namespace {

// The writer writes the items in the list's order, which the record holds
// in ascending tag order, one item per setting.
constexpr TIvoPrintSettings KItemSettings[] = {
#define IVO_SETUP_ITEM_SETTING(Setting, ...) Setting,
    IVO_SETUP_ITEMS(IVO_SETUP_ITEM_SETTING)
#undef IVO_SETUP_ITEM_SETTING
};

// Fails the build through the static_assert if an item is missing, moved, or out of step with the
// enum, because the writer relies on position i holding setting i.
constexpr bool ItemsInTagOrder()
{
    for (size_t i = 0; i < std::size(KItemSettings); ++i)
        if (size_t(KItemSettings[i]) != i)
            return false;
    return std::size(KItemSettings) == IvoPrintSettingsCount;
}
static_assert(ItemsInTagOrder(), "the printer setup items are listed in tag order, one per setting");

template <class Item>
void WriteItem(const TIvoPrinterSetup& Setup, TByteWriter& W)
{
    // An unmarked swWhenSet item is left out entirely, so a reader keeps its own value for it;
    // swAlways items are written whatever the marks.
    if (Item::Writing == swWhenSet && !Setup.IsSet(Item::Setting))
        return;
    W.SmallInt(Item::Setting);
    Item::Write(W, Item::Get(Setup));
}

}  // namespace

// --- Item encodings ---

void TIvoSetupTenths::Write(TByteWriter& W, double Inches)
{
    // 1 inch is 254 tenths of a millimetre: 11 inches is stored as 2794, and
    // TIvoSetupTenths::Value reads it back as 2794 / 254.0 = 11.
    W.LongInt(int32_t(Round(Inches * 254)));
}

void TIvoSetupText::Write(TByteWriter& W, const QString& Text)
{
    // left counts UTF-16 code units, so the count and the byte length agree: "A4" writes 2, then 4
    // bytes.
    const QString name = Text.left(255);
    W.SmallInt(int16_t(name.size()));
    W.Bytes(name.utf16(), name.size() * 2);
}

bool TIvoSetupText::Read(TByteReader& R, QString& Stored)
{
    int16_t count = 0;
    // A negative or short count fails the reader itself, which stops the item walk in
    // IvoVisitSetupItems.
    if (R.SmallInt(count) && count >= 0 && R.FixedText(Stored, count))
        return true;
    R.Fail();
    return false;
}

// --- TIvoFilePrinterInfo ---

void TIvoFilePrinterInfo::Write(TByteWriter& W) const
{
    W.Word(Orientation);
    W.Word(PaperSize);
    W.Double(Length);
    W.Double(Width);
    W.Word(Scale);
    W.Word(Copies);
    W.Word(Source);
    W.SmallInt(PrintQuality);
    W.Word(Color);
    W.Word(Duplex);
    W.Word(YResolution);
    W.Word(TTOption);
    W.Boolean(CollatedCopies);
}

bool TIvoFilePrinterInfo::Read(TByteReader& R, int Size)
{
    // Reads into a local copy so that a short read leaves *this untouched.
    TIvoFilePrinterInfo p;
    R.Word(p.Orientation);
    R.Word(p.PaperSize);
    R.Double(p.Length);
    R.Double(p.Width);
    R.Word(p.Scale);
    R.Word(p.Copies);
    R.Word(p.Source);
    R.SmallInt(p.PrintQuality);
    R.Word(p.Color);
    R.Word(p.Duplex);
    R.Word(p.YResolution);
    R.Word(p.TTOption);
    if (Size == ByteSize)
        R.Boolean(p.CollatedCopies);
    else
        p.CollatedCopies = true;
    // Any eight bytes are a Double: a paper size that is no number, or one
    // beyond what a printer-setup block can record in tenths of a
    // millimetre, is damage and counts as no size.
    for (double* inches : {&p.Length, &p.Width})
        if (!(std::isfinite(*inches) && std::abs(*inches) * 254 <= double(std::numeric_limits<int32_t>::max())))
            *inches = 0;
    // Copies only when every read succeeded.
    if (R.Ok())
        *this = p;
    return R.Ok();
}

// --- TIvoPrinterSetup ---

void TIvoPrinterSetup::Assign(const TIvoPrinterSetup* Source)
{
    // Skipping self-assignment also keeps FPrinterSettings from being assigned from itself.
    if (!Source || Source == this)
        return;
    FOrientation = Source->FOrientation;
    FPaperSize = Source->FPaperSize;
    FLength = Source->FLength;
    FWidth = Source->FWidth;
    FScale = Source->FScale;
    FCopies = Source->FCopies;
    FSource = Source->FSource;
    FPrintQuality = Source->FPrintQuality;
    FColor = Source->FColor;
    FDuplex = Source->FDuplex;
    FYResolution = Source->FYResolution;
    FTTOption = Source->FTTOption;
    FCollatedCopies = Source->FCollatedCopies;
    FFormName = Source->FFormName;
    FPrintSet = Source->FPrintSet;
    FPrinterSettings->Assign(Source->FPrinterSettings.get());
}

bool TIvoPrinterSetup::IsRunningEqual(const TIvoPrinterSetup& ps) const
{
    // Doubles are compared exactly, so a width read back from tenths of a millimetre can differ
    // from one that was never stored.
    return FOrientation == ps.FOrientation && FPaperSize == ps.FPaperSize && FLength == ps.FLength
        && FWidth == ps.FWidth && FCopies == ps.FCopies && FSource == ps.FSource && FDuplex == ps.FDuplex
        && FCollatedCopies == ps.FCollatedCopies && FFormName == ps.FFormName;
}

bool TIvoPrinterSetup::IsEqual(const TIvoPrinterSetup& ps) const
{
    return IsRunningEqual(ps) && FScale == ps.FScale && FPrintQuality == ps.FPrintQuality
        && FColor == ps.FColor && FYResolution == ps.FYResolution && FTTOption == ps.FTTOption;
}

void TIvoPrinterSetup::GetPrintInfo(TIvoFilePrinterInfo& pinfo) const
{
    // Each cast keeps only the low 16 bits, so a code above 65535 does not survive.
    pinfo.Orientation = uint16_t(FOrientation);
    pinfo.PaperSize = uint16_t(FPaperSize);
    pinfo.Length = FLength;
    pinfo.Width = FWidth;
    pinfo.Scale = uint16_t(FScale);
    pinfo.Copies = uint16_t(FCopies);
    pinfo.Source = uint16_t(FSource);
    pinfo.PrintQuality = int16_t(FPrintQuality);
    pinfo.Color = uint16_t(FColor);
    pinfo.Duplex = uint16_t(FDuplex);
    pinfo.YResolution = uint16_t(FYResolution);
    pinfo.TTOption = uint16_t(FTTOption);
    pinfo.CollatedCopies = FCollatedCopies;
}

void TIvoPrinterSetup::SetPrintInfo(const TIvoFilePrinterInfo& pinfo)
{
    FOrientation = pinfo.Orientation;
    FPaperSize = pinfo.PaperSize;
    FLength = pinfo.Length;
    FWidth = pinfo.Width;
    FScale = pinfo.Scale;
    FCopies = pinfo.Copies;
    FSource = pinfo.Source;
    FPrintQuality = pinfo.PrintQuality;
    FColor = pinfo.Color;
    FDuplex = pinfo.Duplex;
    FYResolution = pinfo.YResolution;
    FTTOption = pinfo.TTOption;
    FCollatedCopies = pinfo.CollatedCopies;
    // The fields are assigned directly, bypassing SetValue, so every mark is set here, FormName's
    // included, even though FormName is not assigned.
    FPrintSet.fill(true);
}

void TIvoPrinterSetup::SetPrintArea(double Left, double Top, double Right, double Bottom)
{
    FLeftPrintArea = Left;
    FTopPrintArea = Top;
    FRightPrintArea = Right;
    FBottomPrintArea = Bottom;
}

QByteArray TIvoPrinterSetup::RecordBody() const
{
    // Items go to their own buffer first so their size is known before the length is written.
    QByteArray items;
    TByteWriter w(items);
#define IVO_WRITE_SETUP_ITEM(Setting, Name, ...) WriteItem<TIvoSetupItem##Name>(*this, w);
    IVO_SETUP_ITEMS(IVO_WRITE_SETUP_ITEM)
#undef IVO_WRITE_SETUP_ITEM
    QByteArray body;
    TByteWriter b(body);
    b.LongInt(int32_t(items.size()));
    b.Bytes(items.constData(), items.size());
    return body;
}

void TIvoPrinterSetup::WriteToStream(TStream& Stream) const
{
    QByteArray bytes;
    TByteWriter w(bytes);
    w.Word(IvoPrinterSetupRecordType);
    const QByteArray body = RecordBody();
    w.Bytes(body.constData(), body.size());
    Stream.WriteBuffer(bytes.constData(), bytes.size());
}

// Items go through the setters, which mark only a value that differs from
// the one held; an item that marks always marks its setting besides.
struct TIvoPrinterSetup::TItemReader {
    TIvoPrinterSetup& Setup;

    template <class Item>
    void operator()(Item, const typename Item::TStored& Stored)
    {
        // For smOnChange items, the setter marks only a differing value. Example: reading Collate
        // true into a setup already holding true marks nothing through the setter, and the
        // smAlways step below marks it anyway.
        Item::Set(Setup, Item::Value(Stored));
        if (Item::Marking == smAlways)
            Setup.FPrintSet[Item::Setting] = true;
    }
    // The walk ends at an unknown tag without setting anything.
    void UnknownTag(int16_t) {}
};

bool TIvoPrinterSetup::ReadRecordBody(const QByteArray& Body)
{
    TItemReader reader{*this};
    return IvoVisitSetupItems(Body, reader);
}

bool TIvoPrinterSetup::ReadFromStream(TStream& Stream)
{
    int32_t length = 0;
    // A failed read or a length of 0 or less returns false after the length bytes are consumed.
    if (Stream.Read(&length, 4) != 4 || length <= 0)
        return false;
    // Never allocate more than the stream can hold, whatever the length says.
    const int64_t start = Stream.Position();
    // If the length is 1000 but only 200 bytes remain, the body is 204 bytes; the position still
    // moves to start + 1000.
    const int64_t available = std::max<int64_t>(0, Stream.Size() - start);
    const int64_t want = std::min<int64_t>(length, available);
    QByteArray body(4 + qsizetype(want), Qt::Uninitialized);
    // The length is put back in front so that the body has the form IvoVisitSetupItems expects.
    std::memcpy(body.data(), &length, 4);
    const int64_t got = Stream.Read(body.data() + 4, want);
    body.resize(4 + qsizetype(std::max<int64_t>(0, got)));
    Stream.SetPosition(start + length);
    return ReadRecordBody(body);
}

void TIvoPrinterSetup::WriteToIvoFile(TIvoSetupRecordFile& af) const
{
    // The record file chooses where the record goes in its sequence.
    af.WritePrinterSetup(*this);
}

bool TIvoPrinterSetup::ReadFromIvoFile(TIvoSetupRecordFile& af)
{
    return af.ReadPrinterSetup(*this);
}

}  // namespace ivo
