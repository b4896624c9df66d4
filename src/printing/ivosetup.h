#pragma once

#include "host/streams.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace ivo {

class TIvoIvoFile;
struct TIvoFilePrinterInfo;

// The settable printer values, in their stored order.
enum TIvoPrintSettings : uint8_t {
    apsOrientation, apsPaperSize, apsPaperLength, apsPaperWidth, apsScale, apsCopies,
    apsDefaultSource, apsPrintQuality, apsColor, apsDuplex, apsYResolution, apsTTOption,
    apsCollate, apsFormName,
};
constexpr int IvoPrintSettingsCount = 14;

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

    // The printer setup record: Word 101, LongInt length, tagged items.
    void WriteToStream(TStream& Stream) const;
    // Positioned just after the Word 101. Returns whether the record had a
    // body. Stops at a tag it does not know and leaves the stream after the
    // record's last byte.
    bool ReadFromStream(TStream& Stream);
    // The record on the page file's record stream.
    void WriteToIvoFile(TIvoIvoFile& af) const;
    bool ReadFromIvoFile(TIvoIvoFile& af);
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

    // Unprintable borders of the current printer, in inches; the printer
    // layer fills them when it reads the printer.
    double LeftPrintArea() const { return FLeftPrintArea; }
    double TopPrintArea() const { return FTopPrintArea; }
    double RightPrintArea() const { return FRightPrintArea; }
    double BottomPrintArea() const { return FBottomPrintArea; }
    void SetPrintArea(double Left, double Top, double Right, double Bottom);

private:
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
};

// Applies a setup to the current printer and reads back what the printer
// accepted into it. The printer layer installs this; until it does, the
// setup is left as it is (no printer is talked to).
using TIvoPrinterSetupExchange = std::function<void(TIvoPrinterSetup& Setup)>;
extern TIvoPrinterSetupExchange IvoApplyPrinterSetup;

}  // namespace ivo
