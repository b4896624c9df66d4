// Loads the input as a page file and plays every page, zoomed and not,
// onto an image and into an export target, then saves it. Record streams
// of more than kSpillAbove bytes go to a spill file first, so the reads
// through the spill stream's window and its temporary file are fuzzed too
// (the seeds in fuzz/corpus/pagefile come in both sizes). Errors the
// format defines are fine; a crash or a sanitizer report is the bug this
// looks for.

#include "../fuzz_support.h"

#include "host/application.h"
#include "host/devicecontext.h"
#include "host/sysutils.h"
#include "output/ivofile.h"
#include "output/ivostr.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr int32_t kSpillAbove = 4096;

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

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ivo::TApplication::Initialize(*argc, *argv);
    ivo::IvoMaximumMemoryUsage = kSpillAbove;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    ivo::TMemoryStream stream;
    stream.SetData(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)));
    ivo::TIvoIvoFile file;
    try {
        file.LoadFromStream(stream);
    } catch (const ivo::Exception&) {
        return 0;
    }
    if (ivo::TIvoStream* records = file.Stream())
        records->Update();
    ivo::TImageDevice device(64, 64);
    PlayAll(file, &device);
    file.SetHorzScale(37);
    file.SetVertScale(250);
    PlayAll(file, &device);
    TIgnoreAll ignore;
    file.SetExporting(true);
    file.SetExportFilter(&ignore);
    PlayAll(file, &device);
    file.SetExporting(false);
    file.SetExportFilter(nullptr);
    ivo::TIvoPrinterSetup setup;
    file.GetPagePrinterInfo(setup, 1);
    ivo::TMemoryStream copy;
    try {
        file.SaveToStream(copy);
    } catch (const ivo::Exception&) {
        // A stream shorter than its page index says cannot be copied whole.
    }
    return 0;
}
