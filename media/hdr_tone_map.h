#pragma once

// HDR pictures (BT.2020 primaries, PQ or HLG transfer) into 8-bit sRGB for compositing, and composed
// sRGB pictures back into HDR for export. Light is counted relative to SDR reference white at 203 cd/m²
// (1.0); the HDR range ends at 1000 cd/m².
//
// A gain map holds one byte per pixel: value g means the pixel's light was divided by (1000/203)^(g/255)
// when it was tone-mapped, so that export can restore it.

#include <QImage>
#include <cstdint>

namespace kd {

// Transfer selectors. toneMapHdrFrame reads any other value as linear light, expandToHdr as HLG.
enum HdrTransfer : int { kHdrTransferHlg = 1, kHdrTransferPq = 2 };

// 16-bit RGBA pixels (FFmpeg's RGBA64LE; alpha ignored), stride counted in 16-bit values per row, into a
// QImage::Format_RGB32 picture of width x height (null for a size below 1x1 or a stride below width x 4).
// With gainMap given it receives a QImage::Format_Grayscale8 map of the same size. Caller's thread.
QImage toneMapHdrFrame(const uint16_t* input, int width, int height, int stride, int transfer,
                       QImage* gainMap);

// picture (32-bit 0xAARRGGBB pixels: Format_RGB32 or an ARGB32 format) and its gain map (the red channel
// of a 32-bit picture of exactly the same size; otherwise no pixel is boosted) into 16-bit RGB (RGB48LE)
// with BT.2020 primaries in the transfer's encoding; stride counted in 16-bit values per row. Runs in
// bands of at least 64 rows on threads of its own and returns when all are done. Any thread.
void expandToHdr(const QImage& picture, const QImage& gainMap, int transfer, uint16_t* output, int stride);

}  // namespace kd
