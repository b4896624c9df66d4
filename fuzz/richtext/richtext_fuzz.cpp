// Hands the input to the rich-edit service as a label's document arrives:
// read as RTF (or plain text), laid out page by page into a narrow column
// with and without the label's default font, and each page drawn on a small
// image, as the label and the page player do. A damaged document gives what
// could be read; a crash, a hang or a sanitizer report is the bug this
// looks for.

#include "../fuzz_support.h"

#include "host/application.h"
#include "host/devicecontext.h"
#include "host/richedit.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr int kDeviceSize = 64;
// Enough pages to reach the end of any input libFuzzer makes; a document
// that needs more is laid out no further.
constexpr int kMaxPages = 200;

void LayOutPages(ivo::TRichEditDocument& Document, ivo::TImageDevice& Device)
{
    const ivo::TRect column{0, 0, 1440, 720};
    int32_t start = 0;
    for (int page = 0; page < kMaxPages && start < Document.TextLength(); ++page) {
        const ivo::TRichEditRange measured = Document.FormatRange(start, -1, column);
        const ivo::TRichEditRange drawn = Document.DrawRange(&Device, 96, 96, start, measured.NextChar, column);
        if (drawn.NextChar <= start)
            __builtin_trap();  // a range that does not move on would never end
        start = drawn.NextChar;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ivo::TApplication::Initialize(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
    ivo::TImageDevice device(kDeviceSize, kDeviceSize);
    ivo::TRichEditDocument document;
    document.Load(bytes);
    LayOutPages(document, device);
    ivo::TFont font;
    font.SetName(QStringLiteral("Courier New"));
    font.SetSize(14);
    document.SetDefaultFont(font);
    LayOutPages(document, device);
    // A range that starts inside a line, as one measured at another line
    // length arrives.
    document.DrawRange(&device, 300, 300, document.TextLength() / 2, -1, ivo::TRect{0, 0, 2000, 2000});
    return 0;
}
