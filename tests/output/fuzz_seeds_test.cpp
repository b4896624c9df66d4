// The seeds of the image and page-file fuzz targets (fuzz/corpus, written
// by make_seeds.py) hold what they are there for: pictures that decode and
// draw, embedded in page files whose every page reads cleanly, in record
// streams on both sides of the page-file target's spill threshold. A seed
// that stopped decoding would leave the decoders unfuzzed without a sound.

#include "host/devicecontext.h"
#include "host/images.h"
#include "output/ivofile.h"
#include "output/ivoimg.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

using namespace ivo;

namespace {

// The record streams of "-spilled" seeds are larger than this, the others
// smaller (the threshold of fuzz/pagefile/pagefile_fuzz.cpp).
constexpr int64_t kFuzzSpillAbove = 4096;

QStringList SeedsIn(const char* Folder)
{
    const QDir folder(QStringLiteral(IVO_FUZZ_CORPUS_DIR "/") + QLatin1String(Folder));
    QStringList seeds;
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
        seeds << folder.filePath(name);
    return seeds;
}

bool HasInk(const QImage& Image)
{
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if ((Image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                return true;
    return false;
}

QByteArray ReadSeed(const QString& FileName)
{
    TMemoryStream stream;
    stream.LoadFromFile(FileName);
    return stream.Data();
}

// The pictures a page's records embed: graphics the recogniser reads, and
// bitmap files the bitmap drawer reads.
struct TPictures {
    std::vector<QByteArray> Graphics;
    std::vector<QByteArray> Bitmaps;

    template <class R>
    void operator()(const R&)
    {
    }
    void operator()(const TIvoRecDraw& R) { Graphics.push_back(R.Graphic.Data); }
    void operator()(const TIvoRecStretchDraw& R) { Graphics.push_back(R.Graphic.Data); }
    void operator()(const TIvoRecDrawBitmap& R) { Bitmaps.push_back(R.Bitmap.Data); }
    void operator()(const TIvoRecStretchDrawBitmap& R) { Bitmaps.push_back(R.Bitmap.Data); }
    void Unknown(int) {}
};

}  // namespace

TEST(FuzzSeeds, EveryImageSeedDecodesAndDraws)
{
    const QStringList seeds = SeedsIn("image");
    ASSERT_GE(seeds.size(), 10);
    for (const QString& seed : seeds) {
        SCOPED_TRACE(seed.toStdString());
        TMemoryStream stream;
        stream.SetData(ReadSeed(seed));
        const std::unique_ptr<TGraphic> graphic = IvoGetGraphic(&stream);
        ASSERT_NE(graphic, nullptr);
        EXPECT_FALSE(graphic->Empty());
        TImageDevice device(64, 64);
        graphic->Draw(device, TRect{0, 0, 64, 64});
        EXPECT_TRUE(HasInk(device.Image()));
        if (QFileInfo(seed).suffix() == QLatin1String("bmp")) {
            stream.SetPosition(0);
            TIvoBitmap bitmap;
            bitmap.LoadFromStream(&stream);
            EXPECT_FALSE(bitmap.Empty());
        }
        if (QFileInfo(seed).suffix() == QLatin1String("wmf") || QFileInfo(seed).suffix() == QLatin1String("emf")) {
            EXPECT_NE(dynamic_cast<TMetafile*>(graphic.get()), nullptr);
        }
    }
}

TEST(FuzzSeeds, EveryPageFileSeedPlaysItsPictures)
{
    const QStringList seeds = SeedsIn("pagefile");
    ASSERT_GE(seeds.size(), 6);
    int spilled = 0;
    for (const QString& seed : seeds) {
        SCOPED_TRACE(seed.toStdString());
        TIvoIvoFile file;
        file.LoadFromFile(seed);
        ASSERT_GT(file.PageCount(), 0);
        const bool spills = file.Stream()->Size() > kFuzzSpillAbove;
        EXPECT_EQ(spills, seed.contains(QLatin1String("-spilled")));
        spilled += spills ? 1 : 0;
        TPictures pictures;
        for (int page = 1; page <= file.PageCount(); ++page)
            EXPECT_TRUE(file.VisitPage(page, pictures)) << "page " << page;
        EXPECT_FALSE(pictures.Graphics.empty() && pictures.Bitmaps.empty());
        for (const QByteArray& data : pictures.Graphics) {
            TMemoryStream stream;
            stream.SetData(data);
            const std::unique_ptr<TGraphic> graphic = IvoGetGraphic(&stream);
            EXPECT_TRUE(graphic && !graphic->Empty());
        }
        for (const QByteArray& data : pictures.Bitmaps) {
            TMemoryStream stream;
            stream.SetData(data);
            TIvoBitmap bitmap;
            bitmap.LoadFromStream(&stream);
            EXPECT_FALSE(bitmap.Empty());
        }
        TImageDevice device(800, 1130);
        for (int page = 1; page <= file.PageCount(); ++page)
            file.PlayPage(&device, page);
        EXPECT_TRUE(HasInk(device.Image()));
    }
    EXPECT_GE(spilled, 3);
}
