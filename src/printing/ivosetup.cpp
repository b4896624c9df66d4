#include "printing/ivosetup.h"

#include "host/bytes.h"
#include "host/sysutils.h"

#include <algorithm>
#include <cstring>

namespace ivo {

TIvoPrinterSetupExchange IvoApplyPrinterSetup = [](TIvoPrinterSetup& Setup) { Setup.SetData(); };

namespace {

// Item tags of the printer setup record, one per TIvoPrintSettings member.
enum : int16_t { MaxSetupTag = 13 };

int32_t InchesToTenthMM(double Inches)
{
    return int32_t(Round(Inches * 254));
}

}  // namespace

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
    if (R.Ok())
        *this = p;
    return R.Ok();
}

// --- TIvoPrinterSetup ---

void TIvoPrinterSetup::Assign(const TIvoPrinterSetup* Source)
{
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
    QByteArray items;
    TByteWriter w(items);
    auto small = [&](int16_t tag, int32_t value) { w.SmallInt(tag); w.SmallInt(int16_t(value)); };
    small(0, FOrientation);
    small(1, FPaperSize);
    if (FPrintSet[apsPaperLength]) { w.SmallInt(2); w.LongInt(InchesToTenthMM(FLength)); }
    if (FPrintSet[apsPaperWidth]) { w.SmallInt(3); w.LongInt(InchesToTenthMM(FWidth)); }
    if (FPrintSet[apsScale]) small(4, FScale);
    if (FPrintSet[apsCopies]) small(5, FCopies);
    small(6, FSource);
    if (FPrintSet[apsPrintQuality]) small(7, FPrintQuality);
    if (FPrintSet[apsColor]) small(8, FColor);
    small(9, FDuplex);
    if (FPrintSet[apsYResolution]) small(10, FYResolution);
    if (FPrintSet[apsTTOption]) small(11, FTTOption);
    if (FPrintSet[apsCollate]) { w.SmallInt(12); w.Boolean(FCollatedCopies); }
    if (FPrintSet[apsFormName]) {
        // The record holds at most 255 characters of a form name.
        const QString name = FFormName.left(255);
        w.SmallInt(13);
        w.SmallInt(int16_t(name.size()));
        w.Bytes(name.utf16(), name.size() * 2);
    }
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

bool TIvoPrinterSetup::ReadRecordBody(const QByteArray& Body)
{
    TByteReader r(Body);
    int32_t length = 0;
    if (!r.LongInt(length) || length <= 0)
        return false;
    TByteReader items(Body.constData() + r.Position(), std::min<qsizetype>(length, r.Remaining()));
    while (items.Ok() && items.Remaining() > 0) {
        int16_t tag = -1;
        if (!items.SmallInt(tag) || tag < 0 || tag > MaxSetupTag)
            break;
        int16_t small = 0;
        int32_t tenths = 0;
        switch (tag) {
        case 2:
        case 3:
            if (!items.LongInt(tenths))
                break;
            if (tag == 2)
                SetLength(tenths / 254.0);
            else
                SetWidth(tenths / 254.0);
            break;
        case 12: {
            bool collate = false;
            if (items.Boolean(collate)) {
                FCollatedCopies = collate;
                FPrintSet[apsCollate] = true;
            }
            break;
        }
        case 13: {
            int16_t count = 0;
            QString name;
            if (items.SmallInt(count) && count >= 0 && items.FixedText(name, count)) {
                FFormName = name;
                FPrintSet[apsFormName] = true;
            } else {
                items.Fail();
            }
            break;
        }
        default:
            if (!items.SmallInt(small))
                break;
            switch (tag) {
            case 0: SetOrientation(small); break;
            case 1: SetPaperSize(small); break;
            case 4: SetScale(small); break;
            case 5: SetCopies(small); break;
            case 6: SetSource(small); break;
            case 7: SetPrintQuality(small); break;
            case 8: SetColor(small); break;
            case 9: SetDuplex(small); break;
            case 10: SetYResolution(small); break;
            case 11: SetTTOption(small); break;
            }
        }
    }
    return true;
}

bool TIvoPrinterSetup::ReadFromStream(TStream& Stream)
{
    int32_t length = 0;
    if (Stream.Read(&length, 4) != 4 || length <= 0)
        return false;
    // Never allocate more than the stream can hold, whatever the length says.
    const int64_t start = Stream.Position();
    const int64_t available = std::max<int64_t>(0, Stream.Size() - start);
    const int64_t want = std::min<int64_t>(length, available);
    QByteArray body(4 + qsizetype(want), Qt::Uninitialized);
    std::memcpy(body.data(), &length, 4);
    const int64_t got = Stream.Read(body.data() + 4, want);
    body.resize(4 + qsizetype(std::max<int64_t>(0, got)));
    Stream.SetPosition(start + length);
    return ReadRecordBody(body);
}

void TIvoPrinterSetup::WriteToIvoFile(TIvoSetupRecordFile& af) const
{
    af.WritePrinterSetup(*this);
}

bool TIvoPrinterSetup::ReadFromIvoFile(TIvoSetupRecordFile& af)
{
    return af.ReadPrinterSetup(*this);
}

}  // namespace ivo
