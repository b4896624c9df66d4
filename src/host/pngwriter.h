#pragma once

// PNG pictures of pages, written fast: pages of text and lines are mostly
// white, so a fast compression level loses little, and a page holding only
// black, white and greys is written as 8-bit grey (a quarter of the data).

#include <QByteArray>
#include <QImage>

#pragma GCC visibility push(default)
namespace ivo {

// Image as a PNG file: 8-bit grey when every pixel is grey, else 8-bit RGB
// (RGBA when it has transparent pixels); its resolution is kept. A null
// image gives an empty array.
QByteArray EncodePagePng(const QImage& Image);

}  // namespace ivo
#pragma GCC visibility pop
