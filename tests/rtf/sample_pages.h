#pragma once

// A small recorded page file for the export tests: a Letter page with a
// caption and a black bar, then a landscape A4 page with a caption.

#include "host/graphics.h"
#include "output/ivofile.h"

#include <QString>

#include <memory>

namespace ivo::test {

inline void UsePaper(TIvoPrinterSetup& Setup, int PaperSize, double WidthMM, double LengthMM, int Orientation)
{
    Setup.SetPaperSize(PaperSize);
    Setup.SetWidth(WidthMM / 25.4);
    Setup.SetLength(LengthMM / 25.4);
    Setup.SetOrientation(Orientation);
}

inline std::unique_ptr<TIvoIvoFile> SamplePages()
{
    auto file = std::make_unique<TIvoIvoFile>();
    file->SetPixelsPerInchX(96);
    file->SetPixelsPerInchY(96);
    file->SetDescription(QStringLiteral("Sample"));
    UsePaper(file->IvoPrinterSetup(), 1, 215.9, 279.4, 1);
    file->BeginDoc();
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    font.SetSize(14);
    font.SetColor(clBlack);
    file->SetFont(font);
    file->Textout(96, 96, QStringLiteral("Quarterly totals"));
    TBrush brush;
    brush.SetColor(clBlack);
    file->SetBrush(brush);
    // One inch wide, a quarter inch high, two inches from the top.
    file->FillRect(TRect{96, 192, 192, 216});
    UsePaper(file->IvoPrinterSetup(), 9, 297, 210, 2);
    file->NewPage();
    file->Textout(96, 96, QStringLiteral("Landscape summary"));
    file->EndDoc();
    return file;
}

}  // namespace ivo::test
