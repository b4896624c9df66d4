#pragma once

// The page setup of a report page: paper, margins and their unit, where the
// run goes, the page range, and how the viewer appears. It is the bridge
// between the user's choices (which may say "use the printer's current
// value") and the printer setup record that holds the driver's values:
// LoadSettings pushes the choices into the printer, CopySettings reads the
// printer's real values back.

#include "host/classes.h"
#include "host/controls.h"
#include "printing/kelutil.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

#pragma GCC visibility push(default)
namespace ivo {

class TIvoPrinterSetup;

enum TKelDestination : uint8_t { destPrinter, destScreen, destFile };
enum TKelPaperOrientation : uint8_t { poPortrait, poLandscape, poUseCurrent };
enum TKelPaperSource : uint8_t {
    psUpper,
    psLower,
    psAuto,
    psManual,
    psEnvelope,
    psEnvelopeManual,
    psCassette,
    psMiddle,
    psSmallFmt,
    psLargeCapacity,
    psTractor,
    psLargeFmt,
    ppsUseCurrent,  // double p: psUseCurrent is a paper size
    psOverride,     // the driver bin number held in SourceNum
};
enum TKelPaperDuplex : uint8_t { pdSimplex, pdDuplexLongEdge, pdDuplexShortEdge, pdUseCurrent };
enum TKelPrintQuality : uint8_t { pqHigh, pqMedium, pqLow, pqDraft, pqCustom, pqUseCurrent };
enum TKelTrueTypeOption : uint8_t { ttBitmap, ttDownLoad, ttSubDev, ttDownLoadOutline, ttUseCurrent };
enum TKelPreviewStream : uint8_t { psFile, psMemory };
enum TKelModalPreview : uint8_t { mpModal, mpNonModal, mpDefault };
enum TKelPreviewOwner : uint8_t { poFormOwned, poAppOwned, poDefault };
enum TKelFormStyle : uint8_t { pfsNormal, pfsMDIChild, pfsStayOnTop, pfsDefault };
// 0..9999; 0 leaves the printer's copy count alone.
using TKelPaperCopies = uint16_t;

// The viewer's zoom: seven percentages, then fitted to width, height, page.
enum TIvoZoom : uint8_t { az200, az150, az100, az75, az50, az25, az10, azWidth, azHeight, azPage };

enum TKelPaperSize : uint8_t {
    psLetter, psExecutive, psLegal, psA4, psCustom, psLetterSmall, psTabloid, psLedger, psStatement, psA3,
    psA4Small, psA5, psB4, psB5, psFolio, psQuarto, ps10x14, ps11x17, psNote, psEnv_9, psEnv_10, psEnv_11,
    psEnv_12, psEnv_14, psCSheet, psDSheet, psESheet, psUseCurrent,
    // From here on the values follow the printer driver's paper list.
    psENV_DL, psENV_C5, psENV_C3, psENV_C4, psENV_C6, psENV_C65, psENV_B4, psENV_B5, psENV_B6, psENV_ITALY,
    psENV_MONARCH, psENV_PERSONAL, psFANFOLD_US, psFANFOLD_STD_GERMAN, psFANFOLD_LGL_GERMAN, psISO_B4,
    psJAPANESE_POSTCARD, ps9X11, ps10X11, ps15X11, psENV_INVITE,
    psLETTER_EXTRA, psLEGAL_EXTRA, psTABLOID_EXTRA, psA4_EXTRA, psLETTER_TRANSVERSE, psA4_TRANSVERSE,
    psLETTER_EXTRA_TRANSVERSE, psA_PLUS, psB_PLUS, psLETTER_PLUS, psA4_PLUS, psA5_TRANSVERSE, psB5_TRANSVERSE,
    psA3_EXTRA, psA5_EXTRA, psB5_EXTRA, psA2, psA3_TRANSVERSE, psA3_EXTRA_TRANSVERSE, psDBL_JAPANESE_POSTCARD,
    psA6,
    psLETTER_ROTATED, psA3_ROTATED, psA4_ROTATED, psA5_ROTATED, psB4_JIS_ROTATED, psB5_JIS_ROTATED,
    psJAPANESE_POSTCARD_ROTATED, psDBL_JAPANESE_POSTCARD_ROTATED, psA6_ROTATED,
    psB6_JIS, psB6_JIS_ROTATED, ps12X11,
    psP16K, psP32K, psP32KBIG, psPENV_1, psPENV_2, psPENV_3, psPENV_4, psPENV_5, psPENV_6, psPENV_7, psPENV_8,
    psPENV_9, psPENV_10,
    psPENV_1_ROTATED, psPENV_2_ROTATED, psPENV_3_ROTATED, psPENV_4_ROTATED, psPENV_5_ROTATED, psPENV_6_ROTATED,
    psPENV_7_ROTATED, psPENV_8_ROTATED, psPENV_9_ROTATED, psPENV_10_ROTATED,
};

// The member names of TKelPaperSize in ordinal order, as form files spell them.
QStringList KelPaperSizeNames();
// The driver paper number of a paper size; 0 for psUseCurrent (never sent).
int KelPaperSizeToDriver(TKelPaperSize Size);
// The paper size of a driver paper number; psUseCurrent for numbers the
// table does not hold (and 256 gives psCustom).
TKelPaperSize KelDriverToPaperSize(int Number);

// How the viewer window of a run appears.
class TKelPreviewSettings : public TPersistent {
    IVO_CLASS(TKelPreviewSettings, TPersistent)

public:
    TKelPreviewSettings() = default;

    // From another preview settings object: modal mode, owner, form style and
    // window state (not the zoom). Other classes: the persistent base's rule.
    void Assign(const TPersistent* Source) override;

    TKelModalPreview ModalPreview() const { return FModalPreview; }
    void SetModalPreview(TKelModalPreview Value) { FModalPreview = Value; }
    TKelPreviewOwner PreviewOwner() const { return FPreviewOwner; }
    void SetPreviewOwner(TKelPreviewOwner Value) { FPreviewOwner = Value; }
    TKelFormStyle FormStyle() const { return FFormStyle; }
    void SetFormStyle(TKelFormStyle Value) { FFormStyle = Value; }
    TWindowState WindowState() const { return FWindowState; }
    void SetWindowState(TWindowState Value) { FWindowState = Value; }
    TIvoZoom Zoom() const { return FZoom; }
    void SetZoom(TIvoZoom Value) { FZoom = Value; }

private:
    TKelModalPreview FModalPreview = mpDefault;
    TKelPreviewOwner FPreviewOwner = poDefault;
    TKelFormStyle FFormStyle = pfsDefault;
    TWindowState FWindowState = wsMaximized;
    TIvoZoom FZoom = az100;
};

class TKelPageSetup : public TPersistent {
    IVO_CLASS(TKelPageSetup, TPersistent)

public:
    // Fills the owned printer setup record from the current printer; the
    // page setup's own values start at their defaults (Letter in inches).
    TKelPageSetup();
    ~TKelPageSetup() override;

    // From another page setup: its printer setup record first (read back
    // into this setup), then the user's choices as plain field copies.
    void Assign(const TPersistent* Source) override;
    // The margins as extra entries, each only when it is not 0.5; an old
    // "PixelsPerUnit" entry is read and dropped.
    void DefineProperties(TFiler& Filer) override;

    // Pushes the choices into the current printer.
    virtual void LoadSettings();
    // Reads the current printer back: real paper size, printable area.
    virtual void CopySettings();

    virtual void SetOrientation(TKelPaperOrientation O);
    virtual void SetSize(TKelPaperSize S);
    virtual void SetSource(TKelPaperSource Value);
    virtual void SetDuplex(TKelPaperDuplex Value);
    virtual void SetCopies(TKelPaperCopies Value);
    virtual void SetHeight(double Value);
    virtual void SetWidth(double Value);
    virtual void SetPixelsPerUnit(double Value);
    // Stores and refreshes; the persisted property writes the field directly.
    virtual void SetPrintQuality(TKelPrintQuality Value);
    virtual void SetLeftMargin(double Value);
    virtual void SetTopMargin(double Value);
    virtual void SetBottomMargin(double Value);
    virtual void SetRightMargin(double Value);
    virtual void SetColor(bool Value);
    virtual void SetUnits(TKelUnits U);
    virtual void SetTrueTypeOption(TKelTrueTypeOption Value);

    void SetRangeStart(int32_t Value) { FRangeStart = Value; }
    void SetRangeEnd(int32_t Value) { FRangeEnd = Value; }
    // The owned printer setup record copies ps, then is read back.
    void SetIvoPrinterSetup(const TIvoPrinterSetup& ps);
    // ps copies the owned printer setup record.
    void GetIvoPrinterSetup(TIvoPrinterSetup& ps) const;
    // Tells the page (through OnPageRefresh) to lay out and repaint, when it
    // is in the designer and not being loaded.
    void PageRefresh();

    // --- Published (persisted) ---
    TKelPaperOrientation Orientation() const { return FOrientation; }
    TKelPaperSize Size() const { return FSize; }
    TKelPaperSource Source() const { return FSource; }
    int32_t SourceNum() const { return FSourceNum; }
    void SetSourceNum(int32_t Value) { FSourceNum = Value; }
    TKelPaperDuplex Duplex() const { return FDuplex; }
    TKelPaperCopies Copies() const { return FCopies; }
    // Paper height and width in Units, in the page's orientation.
    double Height() const { return FHeight; }
    double Width() const { return FWidth; }
    TKelPrintQuality PrintQuality() const { return FPrintQuality; }
    void SetPrintQualityField(TKelPrintQuality Value) { FPrintQuality = Value; }
    TKelTrueTypeOption TrueTypeOption() const { return FTrueTypeOption; }
    // Margins in Units; streamed as extra entries, see WriteMargins.
    double LeftMargin() const { return FLeftMargin; }
    double RightMargin() const { return FRightMargin; }
    double TopMargin() const { return FTopMargin; }
    double BottomMargin() const { return FBottomMargin; }
    bool Color() const { return FColor; }
    TKelUnits Units() const { return FUnits; }
    int32_t RangeStart() const { return FRangeStart; }
    int32_t RangeEnd() const { return FRangeEnd; }
    TKelDestination Destination() const { return FDestination; }
    void SetDestination(TKelDestination Value) { FDestination = Value; }
    bool AdjustMargin() const { return FAdjustMargin; }
    void SetAdjustMargin(bool Value) { FAdjustMargin = Value; }
    TKelPreviewSettings* PreviewSettings() const { return FPreviewSettings.get(); }
    void SetPreviewSettings(const TKelPreviewSettings* Value) { FPreviewSettings->Assign(Value); }
    bool TextDriverCompatibility() const { return FTextDriverCompatibility; }
    void SetTextDriverCompatibility(bool Value) { FTextDriverCompatibility = Value; }
    bool DirectPrinter() const { return FDirectPrinter; }
    void SetDirectPrinter(bool Value) { FDirectPrinter = Value; }
    bool CollatedCopies() const { return FCollatedCopies; }
    void SetCollatedCopies(bool Value) { FCollatedCopies = Value; }
    const QString& FormName() const { return FFormName; }
    void SetFormName(const QString& Value) { FFormName = Value; }

    // The extra stream entries of the margins (see DefineProperties).
    bool MarginStored(double Margin) const { return Margin != 0.5; }
    // Stores a margin read from a stream ("LeftMargin", ...); false for a
    // name that is not a margin entry ("PixelsPerUnit" is accepted and dropped).
    bool ReadStreamEntry(const QString& Name, double Value);
    // Height and Width are written whenever they are not 0.
    static bool DimensionStored(double Value) { return Value != 0; }

    // --- Public, not persisted ---
    TComponent* Page() const { return FPage; }
    void SetPage(TComponent* Value) { FPage = Value; }
    TKelUnitMaster* UM() const { return FUM.get(); }
    // UnitToUnit(1, Units, inches) × PixelsPerUnit, rounded.
    int32_t PixelsPerInch() const;
    double PixelsPerUnit() const { return FPixelsPerUnit; }
    double PrintHeight() const { return FHeight - FTopMargin - FBottomMargin; }
    double PrintWidth() const { return FWidth - FLeftMargin - FRightMargin; }
    // True when a printer is installed (and one serves as the default).
    bool AnyPrinters() const;
    void SetAnyPrinters(bool Value) { FAnyPrinters = Value; }
    // The printer's unprintable border on each side, in Units.
    double LeftPrint() const { return FLeftPrint; }
    double RightPrint() const { return FRightPrint; }
    double TopPrint() const { return FTopPrint; }
    double BottomPrint() const { return FBottomPrint; }
    TIvoPrinterSetup* IvoPrinterSetup() const { return FIvoPrinterSetup.get(); }
    TKelPreviewStream PreviewStream() const { return FPreviewStream; }
    void SetPreviewStream(TKelPreviewStream Value) { FPreviewStream = Value; }

    // Set by the owning page: lays the page out again and repaints it in the
    // designer (called by PageRefresh only when that makes sense).
    std::function<void(TKelPageSetup* Sender)> OnPageRefresh;

private:
    void WriteToAPS();
    void ReadFromAPS();
    int32_t SourceDtoW() const;
    TKelPaperSource SourceWtoD(int32_t Bin);
    bool PageLoading() const;
    bool PrinterAvailable() const;

    TComponent* FPage = nullptr;
    TKelPaperOrientation FOrientation = poUseCurrent;
    TKelPaperSize FSize = psUseCurrent;
    TKelPaperSource FSource = ppsUseCurrent;
    int32_t FSourceNum = 0;
    TKelPaperDuplex FDuplex = pdUseCurrent;
    TKelPaperCopies FCopies = 1;
    double FHeight = 11;
    double FWidth = 8.5;
    double FPixelsPerUnit = 300;
    double FLeftMargin = 0.5;
    double FTopMargin = 0.5;
    double FBottomMargin = 0.5;
    double FRightMargin = 0.5;
    bool FColor = true;
    TKelUnits FUnits = unitInches;
    std::unique_ptr<TKelUnitMaster> FUM;
    int32_t FRangeStart = 0;
    int32_t FRangeEnd = 0;
    TKelDestination FDestination = destScreen;
    bool FAnyPrinters = false;
    TKelPreviewStream FPreviewStream = psFile;
    TKelPrintQuality FPrintQuality = pqUseCurrent;
    TKelTrueTypeOption FTrueTypeOption = ttUseCurrent;
    double FLeftPrint = 0;
    double FTopPrint = 0;
    double FBottomPrint = 0;
    double FRightPrint = 0;
    bool FAdjustMargin = true;
    std::unique_ptr<TKelPreviewSettings> FPreviewSettings;
    std::unique_ptr<TIvoPrinterSetup> FIvoPrinterSetup;
    bool FTextDriverCompatibility = false;
    bool FDirectPrinter = false;
    bool FCollatedCopies = true;
    QString FFormName;
};

}  // namespace ivo
#pragma GCC visibility pop
