// The printer setup record and the current printer: reading the printer's
// settings and printable area, and applying the record's marked values.

#include "printing/ivosetup.h"

#include "host/printers.h"
#include "host/sysutils.h"

namespace ivo {

int TIvoPrinterSetup::PrinterCount() const
{
    // A spooler without a default destination still has a printer that
    // serves as the default (the first one), so every printer counts.
    return IvoGetPrinterCount();
}

int TIvoPrinterSetup::PixelsPerInchX() const
{
    return IvoGetPrinterCount() > 0 ? Printer()->PixelsPerInchX() : 0;
}

int TIvoPrinterSetup::PixelsPerInchY() const
{
    return IvoGetPrinterCount() > 0 ? Printer()->PixelsPerInchY() : 0;
}

void TIvoPrinterSetup::GetData()
{
    if (IvoGetPrinterCount() == 0)
        return;
    FPrinterSettings->GetValues();
    CopyFromPrinterSettings();
    const TPrinterPageCaps page = Printer()->PageCaps();
    if (page.PixelsPerInchX <= 0 || page.PixelsPerInchY <= 0)
        return;
    const double dpiX = page.PixelsPerInchX;
    const double dpiY = page.PixelsPerInchY;
    SetPrintArea(page.PhysicalOffset.X / dpiX, page.PhysicalOffset.Y / dpiY,
                 (page.Physical.cx - page.PhysicalOffset.X - page.Printable.cx) / dpiX,
                 (page.Physical.cy - page.PhysicalOffset.Y - page.Printable.cy) / dpiY);
}

// Takes the printer settings over without marking anything: the marks say
// what was chosen for the page, not what the printer has.
void TIvoPrinterSetup::CopyFromPrinterSettings()
{
    const TIvoPrinterSettings& s = *FPrinterSettings;
    FOrientation = s.Orientation();
    FPaperSize = s.PaperSize();
    FLength = s.PaperLength() / 254.0;
    FWidth = s.PaperWidth() / 254.0;
    if (FLength <= 0 || FWidth <= 0) {
        FLength = 11;
        FWidth = 8.5;
    }
    FScale = s.Scale();
    FCopies = s.Copies();
    FSource = s.DefaultSource();
    FPrintQuality = s.PrintQuality();
    FColor = s.Color();
    FDuplex = s.Duplex();
    FYResolution = s.YResolution();
    FTTOption = s.TTOption();
    FFormName = s.FormName();
}

void TIvoPrinterSetup::CopyToPrinterSettings()
{
    TIvoPrinterSettings& s = *FPrinterSettings;
    auto tenths = [](double Inches) { return int32_t(Round(Inches * 254)); };
    if (FPrintSet[apsOrientation])
        s.SetOrientation(FOrientation);
    if (FPrintSet[apsPaperSize])
        s.SetPaperSize(FPaperSize);
    if (FPrintSet[apsPaperLength])
        s.SetPaperLength(tenths(FLength));
    if (FPrintSet[apsPaperWidth])
        s.SetPaperWidth(tenths(FWidth));
    if (FPrintSet[apsScale])
        s.SetScale(FScale);
    if (FPrintSet[apsCopies])
        s.SetCopies(FCopies);
    if (FPrintSet[apsDefaultSource])
        s.SetDefaultSource(FSource);
    if (FPrintSet[apsPrintQuality])
        s.SetPrintQuality(FPrintQuality);
    if (FPrintSet[apsColor])
        s.SetColor(FColor);
    if (FPrintSet[apsDuplex])
        s.SetDuplex(FDuplex);
    if (FPrintSet[apsYResolution])
        s.SetYResolution(FYResolution);
    if (FPrintSet[apsTTOption])
        s.SetTTOption(FTTOption);
    // Collation is not the driver's: the page file player collates.
    if (FPrintSet[apsFormName])
        s.SetFormName(FFormName);
}

void TIvoPrinterSetup::SetDataWithFlag(bool Reset)
{
    CopyToPrinterSettings();
    if (IvoGetPrinterCount() > 0)
        FPrinterSettings->SetValues(Reset);
    GetData();
}

}  // namespace ivo
