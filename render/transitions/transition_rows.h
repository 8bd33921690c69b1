#pragma once

// Row access for the transition kernels that run in bands: the writable bits of a target are taken
// once on the calling thread (scanLine() inside a band would detach a shared picture there), and
// read rows are taken as const. Inline; any thread.

#include <QImage>

namespace kd {

// The rows of a picture that bands write.
struct PixelRows {
  explicit PixelRows(QImage& image) : bits(image.bits()), stride(image.bytesPerLine()) {}
  quint32* operator[](int y) const { return reinterpret_cast<quint32*>(bits + y * stride); }
  uchar* bits;
  qsizetype stride;
};

inline const quint32* constRow(const QImage& image, int y) {
  return reinterpret_cast<const quint32*>(image.constScanLine(y));
}

// A new transparent ARGB32 premultiplied picture of the size.
inline QImage transparentPicture(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Every colour channel held at the pixel's alpha, so added light stays a valid premultiplied value.
inline quint32 capToAlpha(quint32 px) {
  const quint32 a = px >> 24;
  quint32 r = (px >> 16) & 255u, g = (px >> 8) & 255u, b = px & 255u;
  if (r > a) r = a;
  if (g > a) g = a;
  if (b > a) b = a;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// R, G and B each floor(channel keep / 256) (keep 0..256), the alpha kept: darkens the colour and
// keeps the coverage.
inline quint32 scaledColour(quint32 px, quint32 keep) {
  const quint32 rb = (((px & 0x00ff00ffu) * keep) >> 8) & 0x00ff00ffu;
  const quint32 g = ((((px >> 8) & 255u) * keep) >> 8) << 8;
  return (px & 0xff000000u) | rb | g;
}

// An opaque colour laid on at a coverage (alpha 0..255): each channel colour x alpha / 255 rounded,
// so a paint held to a picture's coverage stays valid premultiplied; alpha 255 gives the colour.
inline quint32 colourAtCoverage(quint32 opaque, quint32 alpha) {
  const auto part = [alpha](quint32 c) { return (c * alpha + 127u) / 255u; };
  return alpha << 24 | part((opaque >> 16) & 255u) << 16 | part((opaque >> 8) & 255u) << 8 | part(opaque & 255u);
}

// Light added to a pixel's colour: each channel the integer part of channel + amount, held at the
// pixel's alpha so that the result stays a valid premultiplied value (light "with the alpha kept" on
// a transparent pixel would otherwise be dropped or wrap over a bright lower track); alpha kept.
inline quint32 addLightWithinAlpha(quint32 px, double red, double green, double blue) {
  const double a = px >> 24;
  const auto channel = [a](quint32 c, double amount) {
    const double v = c + (amount > 0.0 ? amount : 0.0);
    return static_cast<quint32>(v < a ? v : a);
  };
  return (px & 0xff000000u) | channel((px >> 16) & 255u, red) << 16 | channel((px >> 8) & 255u, green) << 8 |
         channel(px & 255u, blue);
}

}  // namespace kd
