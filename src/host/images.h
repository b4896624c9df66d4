#pragma once

// Host graphics: pictures that load from streams and draw on a device
// context. Loading raises EInvalidGraphic on data that is not of the kind;
// drawing a graphic never raises.

#include "host/classes.h"
#include "host/devicecontext.h"
#include "host/streams.h"
#include "host/sysutils.h"

#include <QByteArray>
#include <QImage>

#include <memory>

#pragma GCC visibility push(default)
namespace ivo {

class EInvalidGraphic : public Exception { using Exception::Exception; };

class TGraphic : public TPersistent {
    IVO_CLASS(TGraphic, TPersistent)

public:
    virtual bool Empty() const = 0;
    // Natural size in pixels (at the screen's resolution for metafiles).
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Loads from the stream's position; raises EInvalidGraphic on data that
    // is not of this kind, leaving the graphic empty.
    virtual void LoadFromStream(TStream& Stream) = 0;
    virtual void SaveToStream(TStream& Stream) const = 0;
    // Draws stretched into Rect (right and bottom excluded).
    virtual void Draw(TDeviceContext& DC, const TRect& Rect) const = 0;
    virtual std::unique_ptr<TGraphic> Clone() const = 0;

    TNotifyEvent OnChange;

protected:
    void Changed() { if (OnChange) OnChange(this); }
};

// A graphic held as decoded pixels.
class TRasterGraphic : public TGraphic {
    IVO_CLASS(TRasterGraphic, TGraphic)

public:
    bool Empty() const override { return FImage.isNull(); }
    int Width() const override { return FImage.width(); }
    int Height() const override { return FImage.height(); }
    void Draw(TDeviceContext& DC, const TRect& Rect) const override;

    const QImage& Image() const { return FImage; }
    void SetImage(const QImage& Value);

protected:
    // Decodes Bytes as Format ("" lets the decoder guess); raises
    // EInvalidGraphic naming Kind when the data does not decode or claims an
    // impossible size.
    void DecodeImage(const QByteArray& Bytes, const char* Format, const char* Kind);

    QImage FImage;
    QByteArray FData;  // the bytes as loaded, saved back unchanged
};

// A bitmap from a BMP file (every depth and header the device decodes).
// Also the 8 × 8 pattern of a brush: a one-bit image pattern draws in the
// device's text and background colours.
class TBitmap : public TRasterGraphic {
    IVO_CLASS(TBitmap, TRasterGraphic)

public:
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) const override;
    std::unique_ptr<TGraphic> Clone() const override;
};

class TIcon : public TRasterGraphic {
    IVO_CLASS(TIcon, TRasterGraphic)

public:
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) const override;
    std::unique_ptr<TGraphic> Clone() const override;
};

// PNG, GIF and JPEG pictures, and the general decoder for any other format
// the installed image plug-ins read.
class TPngImage : public TRasterGraphic {
    IVO_CLASS(TPngImage, TRasterGraphic)

public:
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) const override;
    std::unique_ptr<TGraphic> Clone() const override;
};

class TGIFImage : public TRasterGraphic {
    IVO_CLASS(TGIFImage, TRasterGraphic)

public:
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) const override;
    std::unique_ptr<TGraphic> Clone() const override;
};

class TJPEGImage : public TRasterGraphic {
    IVO_CLASS(TJPEGImage, TRasterGraphic)

public:
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) const override;
    std::unique_ptr<TGraphic> Clone() const override;
};

class TGeneralImage : public TRasterGraphic {
    IVO_CLASS(TGeneralImage, TRasterGraphic)

public:
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) const override;
    std::unique_ptr<TGraphic> Clone() const override;
};

// A placeable Windows metafile or an enhanced metafile, played record by
// record onto the device: lines, shapes, polygons, text, bitmaps, pens,
// brushes, fonts and window/viewport mapping. Records it cannot draw are
// skipped; a damaged record ends the playback.
class TMetafile : public TGraphic {
    IVO_CLASS(TMetafile, TGraphic)

public:
    bool Empty() const override { return FData.isEmpty(); }
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) const override;
    void Draw(TDeviceContext& DC, const TRect& Rect) const override;
    std::unique_ptr<TGraphic> Clone() const override;

    bool Enhanced() const { return FEnhanced; }
    const QByteArray& Data() const { return FData; }

private:
    void PlayWindows(TDeviceContext& DC, const TRect& Rect) const;
    void PlayEnhanced(TDeviceContext& DC, const TRect& Rect) const;

    QByteArray FData;
    bool FEnhanced = false;
    int FWidth = 0;
    int FHeight = 0;
    // The picture's own frame in its logical units (placeable bounding box
    // or the enhanced header's bounds).
    TRect FFrame;
};

// A container for one graphic of any kind; owns it.
class TPicture : public TPersistent {
    IVO_CLASS(TPicture, TPersistent)

public:
    TGraphic* Graphic() const { return FGraphic.get(); }
    // Holds a copy of Value (none for nullptr).
    void SetGraphic(const TGraphic* Value);
    void TakeGraphic(std::unique_ptr<TGraphic> Value);
    void Assign(const TPersistent* Source) override;
    int Width() const { return FGraphic ? FGraphic->Width() : 0; }
    int Height() const { return FGraphic ? FGraphic->Height() : 0; }
    bool Empty() const { return !FGraphic || FGraphic->Empty(); }

    TNotifyEvent OnChange;

private:
    std::unique_ptr<TGraphic> FGraphic;
};

// A drawing surface over a device context; does not own the device.
class TCanvas {
public:
    explicit TCanvas(HDC Handle) : FHandle(Handle) {}
    HDC Handle() const { return FHandle; }
    // At its natural pixel size from (X, Y).
    void Draw(int X, int Y, const TGraphic* Graphic);
    void StretchDraw(const TRect& Rect, const TGraphic* Graphic);

private:
    HDC FHandle;
};

}  // namespace ivo
#pragma GCC visibility pop
