// Loads the input as a page file and plays every page, zoomed and not,
// onto an image and into an export target. Errors the format defines are
// fine; a crash or a sanitizer report is the bug this looks for.

#include "host/application.h"
#include "host/devicecontext.h"
#include "host/sysutils.h"
#include "output/ivofile.h"

#include <cstddef>
#include <cstdint>

namespace {

// Routes played records nowhere, to exercise the export path.
class TIgnoreAll : public ivo::TIvoExportTarget {};

void PlayAll(ivo::TIvoIvoFile& File, ivo::HDC DC)
{
    for (int page = 1; page <= File.PageCount() && page <= 64; ++page) {
        try {
            File.PlayPage(DC, page);
        } catch (const ivo::EListError&) {
            // An object number outside the table ends that page's play.
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static int argc = 1;
    static char name[] = "ivo_fuzz_pagefile";
    static char* argv[] = {name, nullptr};
    ivo::TApplication::Initialize(argc, argv);

    ivo::TMemoryStream stream;
    stream.SetData(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)));
    ivo::TIvoIvoFile file;
    try {
        file.LoadFromStream(stream);
    } catch (const ivo::Exception&) {
        return 0;
    }
    ivo::TImageDevice device(64, 64);
    PlayAll(file, &device);
    file.SetHorzScale(37);
    file.SetVertScale(250);
    PlayAll(file, &device);
    TIgnoreAll ignore;
    file.SetExporting(true);
    file.SetExportFilter(&ignore);
    PlayAll(file, &device);
    ivo::TIvoPrinterSetup setup;
    file.GetPagePrinterInfo(setup, 1);
    return 0;
}
