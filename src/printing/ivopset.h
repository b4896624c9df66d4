#pragma once

// What the current printer offers (papers, bins, resolutions, copies,
// duplex), kept once per printer for the life of the process, and the
// exchange of settings with the printer's device mode, also between the
// pages of a running job.

#include "host/types.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

struct TDevMode;

// The settable properties, in the order of their indexes.
enum TIvoPrintSettings : uint8_t {
    apsOrientation,
    apsPaperSize,
    apsPaperLength,
    apsPaperWidth,
    apsScale,
    apsCopies,
    apsDefaultSource,
    apsPrintQuality,
    apsColor,
    apsDuplex,
    apsYResolution,
    apsTTOption,
    apsCollate,
    apsFormName,
};
constexpr int IvoPrintSettingsCount = 14;

enum TIvoWinVersion : uint8_t { awvWin31, awvWin95, awvWinNT };

// A snapshot of device-mode values: which are set, and their values.
// Lengths in tenths of a millimetre.
class TIvoPrinterSettings {
public:
    TIvoPrinterSettings();
    virtual ~TIvoPrinterSettings() = default;
    TIvoPrinterSettings(const TIvoPrinterSettings&) = delete;
    TIvoPrinterSettings& operator=(const TIvoPrinterSettings&) = delete;

    // Copies values, marks, form name and the custom flag; null is ignored.
    virtual void Assign(const TIvoPrinterSettings* Source);

    // Values of indexes 0–12; setting stores and marks even an unchanged value.
    int32_t GetPSProperty(TIvoPrintSettings Index) const;
    void SetPSProperty(TIvoPrintSettings Index, int32_t Value);
    bool IsSet(TIvoPrintSettings Index) const { return FPrintSet[Index]; }

    int32_t Orientation() const { return GetPSProperty(apsOrientation); }
    void SetOrientation(int32_t V) { SetPSProperty(apsOrientation, V); }
    int32_t PaperSize() const { return GetPSProperty(apsPaperSize); }
    void SetPaperSize(int32_t V) { SetPSProperty(apsPaperSize, V); }
    int32_t PaperLength() const { return GetPSProperty(apsPaperLength); }
    void SetPaperLength(int32_t V) { SetPSProperty(apsPaperLength, V); }
    int32_t PaperWidth() const { return GetPSProperty(apsPaperWidth); }
    void SetPaperWidth(int32_t V) { SetPSProperty(apsPaperWidth, V); }
    int32_t Scale() const { return GetPSProperty(apsScale); }
    void SetScale(int32_t V) { SetPSProperty(apsScale, V); }
    int32_t Copies() const { return GetPSProperty(apsCopies); }
    void SetCopies(int32_t V) { SetPSProperty(apsCopies, V); }
    int32_t DefaultSource() const { return GetPSProperty(apsDefaultSource); }
    void SetDefaultSource(int32_t V) { SetPSProperty(apsDefaultSource, V); }
    int32_t PrintQuality() const { return GetPSProperty(apsPrintQuality); }
    void SetPrintQuality(int32_t V) { SetPSProperty(apsPrintQuality, V); }
    int32_t Color() const { return GetPSProperty(apsColor); }
    void SetColor(int32_t V) { SetPSProperty(apsColor, V); }
    int32_t Duplex() const { return GetPSProperty(apsDuplex); }
    void SetDuplex(int32_t V) { SetPSProperty(apsDuplex, V); }
    int32_t YResolution() const { return GetPSProperty(apsYResolution); }
    void SetYResolution(int32_t V) { SetPSProperty(apsYResolution, V); }
    int32_t TTOption() const { return GetPSProperty(apsTTOption); }
    void SetTTOption(int32_t V) { SetPSProperty(apsTTOption, V); }
    int32_t Collate() const { return GetPSProperty(apsCollate); }
    void SetCollate(int32_t V) { SetPSProperty(apsCollate, V); }
    const QString& FormName() const { return FFormName; }
    void SetFormName(const QString& Value);
    bool CustomPaperSize() const { return FCustomPaperSize; }
    void SetCustomPaperSize(bool Value) { FCustomPaperSize = Value; }

    // Reads the current printer's device mode; nothing changes without a printer.
    void GetValues();
    // Writes the marked values (or, for unmarked ones, the printer's first-seen
    // values) into the current printer's device mode; with Reset, the device
    // mode first goes back to the printer's defaults. During a job the new
    // values apply from the next page.
    void SetValues(bool Reset);

private:
    int32_t FPSProperties[IvoPrintSettingsCount - 1];
    QString FFormName;
    bool FPrintSet[IvoPrintSettingsCount];
    int32_t FPropCount = IvoPrintSettingsCount;
    bool FCustomPaperSize = false;
};

struct TIvoPaper {
    QString PaperName;
    uint16_t PaperNum = 0;
    TPoint PaperSize;  // width and height for portrait, tenths of a millimetre
};

struct TIvoBinInfo {
    QString binName;
    uint16_t binNumber = 0;
};

struct TIvoResolution {
    int32_t HorzRes = 0;  // dots per inch
    int32_t VertRes = 0;
};

// The description of a printer. A default-made object is a copy of the
// process-wide cache entry of the current printer (made on first sight).
class TIvoPrinterInfo {
public:
    TIvoPrinterInfo();
    // An empty description that is neither filled nor cached.
    struct TEmpty {};
    explicit TIvoPrinterInfo(TEmpty);
    virtual ~TIvoPrinterInfo();
    TIvoPrinterInfo(const TIvoPrinterInfo&) = delete;
    TIvoPrinterInfo& operator=(const TIvoPrinterInfo&) = delete;

    // Deep copy of lists, copies, duplex, printer name, TrueType and settings;
    // the device-mode fields are not copied. Null is ignored.
    virtual void Assign(const TIvoPrinterInfo* Source);

    // Enumerates the current printer.
    void Update();

    TIvoPrinterSettings* PrinterSettings() const { return FPrinterSettings.get(); }
    std::vector<TIvoBinInfo>& BinList() { return FBinList; }
    std::vector<TIvoResolution>& Resolutions() { return FResolutions; }
    std::vector<TIvoPaper>& PaperList() { return FPaperList; }
    int32_t Copies() const { return FCopies; }
    bool Duplex() const { return FDuplex; }
    int32_t TrueType() const { return FTrueType; }
    const QString& PrinterName() const { return FPrinterName; }
    TPoint MaxExtent() const { return FMaxExtent; }
    TPoint MinExtent() const { return FMinExtent; }

    // Lookups: the first match in list order; null when none.
    const TIvoPaper* GetPaperByNum(int Value) const;
    const TIvoPaper* GetPaperByName(const QString& FormName) const;
    const TIvoPaper* FindPaperByName(const QString& FormName) const;
    const TIvoBinInfo* GetBinByNum(int n) const;
    const TIvoBinInfo* FindBinByName(const QString& BinName) const;
    const TIvoBinInfo* FindBinByNum(int BinNum) const;
    // The first entry, replaced by every later one at least as fine as asked.
    const TIvoResolution* GetResolution(int HorzRes, int VertRes) const;
    bool PrinterChanged() const;

    // Holding the printer's device mode.
    void GetPrinter(bool Reset);
    void GetDeviceMode(bool Reset);
    void ReleaseDeviceMode();
    TDevMode* DeviceMode() const { return FDeviceMode; }
    const QString& Device() const { return FDevice; }
    const QString& Driver() const { return FDriver; }
    const QString& Port() const { return FPort; }

private:
    std::vector<TIvoBinInfo> FBinList;
    int32_t FCopies = 0;
    bool FDuplex = false;
    std::vector<TIvoResolution> FResolutions;
    TPoint FMaxExtent;
    TPoint FMinExtent;
    std::vector<TIvoPaper> FPaperList;
    QString FPrinterName;
    int32_t FTrueType = 0;
    QString FDevice;
    QString FDriver;
    QString FPort;
    TDevMode* FDeviceMode = nullptr;  // the host printer's block, not owned
    std::unique_ptr<TIvoPrinterSettings> FPrinterSettings;
};

// The loose word match of names: every word of A (cut at single spaces)
// occurs in B, ignoring case. An empty word never occurs.
bool CompareStrings(const QString& A, const QString& B);
// The standard name of a driver paper number ("Letter" for unknown ones).
QString GetPaperName(int Number);
// The standard name of a driver bin number.
QString GetBinName(int Number);

int IvoGetPrinterCount();
// Discards the current printer's modifications: its device mode goes back to
// the printer's defaults. Nothing happens without printers or during a job.
void IvoResetPrinter();
TIvoWinVersion IvoWinVersion();

}  // namespace ivo
#pragma GCC visibility pop
