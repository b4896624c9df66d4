// Hands the input to every image reader that page files reach: the graphic
// recogniser (bitmaps, placeable and enhanced metafiles, icons, PNG, GIF,
// JPEG and the general decoder, also inside a database graphic's header),
// the device-independent bitmap drawer of the bitmap records, and the two
// metafile players, and draws whatever loads. Refusing the data is fine; a
// crash, a hang or a sanitizer report is the bug this looks for.

#include "../fuzz_support.h"

#include "host/application.h"
#include "host/devicecontext.h"
#include "host/images.h"
#include "output/ivoimg.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

constexpr int kDeviceSize = 64;

void DrawRecognised(const QByteArray& Bytes, ivo::TImageDevice& Device)
{
    ivo::TMemoryStream stream;
    stream.SetData(Bytes);
    const std::unique_ptr<ivo::TGraphic> graphic = ivo::IvoGetGraphic(&stream);
    if (!graphic)
        return;
    graphic->Draw(Device, ivo::TRect{0, 0, kDeviceSize, kDeviceSize});
    // At its own size too, as a graphic record without a rectangle draws it.
    ivo::TCanvas(&Device).Draw(3, 5, graphic.get());
}

void DrawBitmap(const QByteArray& Bytes, ivo::TImageDevice& Device)
{
    ivo::TMemoryStream stream;
    stream.SetData(Bytes);
    ivo::TIvoBitmap bitmap;
    bitmap.LoadFromStream(&stream);
    bitmap.Draw(&Device, 2, 2);
    bitmap.StretchDraw(&Device, ivo::TRect{1, 1, kDeviceSize - 2, kDeviceSize / 2});
}

void PlayMetafile(const QByteArray& Bytes, ivo::TImageDevice& Device)
{
    ivo::TMemoryStream stream;
    stream.SetData(Bytes);
    ivo::TMetafile metafile;
    try {
        metafile.LoadFromStream(stream);
    } catch (const ivo::EInvalidGraphic&) {
        return;
    }
    metafile.Draw(Device, ivo::TRect{0, 0, kDeviceSize, kDeviceSize});
    // Mirrored, as a rectangle given right to left places it.
    metafile.Draw(Device, ivo::TRect{kDeviceSize, 0, 0, kDeviceSize / 2});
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
    DrawRecognised(bytes, device);
    DrawBitmap(bytes, device);
    PlayMetafile(bytes, device);
    return 0;
}
