/*
 * Reduces a display matrix to a clockwise quarter turn and a mirror flag. The stream and frame
 * functions only fetch the side data; both pass it to displayMatrixRotation, and a missing matrix
 * counts as upright.
 */
#include "media/display_matrix.h"

#include <cmath>
#include <cstring>

namespace kd {

namespace {

constexpr size_t kMatrixBytes = 9 * sizeof(int32_t);

bool readMatrix(const uint8_t* data, size_t size, int32_t matrix[9]) {
  if (!data || size < kMatrixBytes) return false;
  std::memcpy(matrix, data, kMatrixBytes);
  return true;
}

bool mirrors(const int32_t m[9]) {
  // A negative determinant means mirrored. The products need 64 bits: 65536 * 65536 already
  // overflows an int32.
  return int64_t(m[0]) * m[4] < int64_t(m[1]) * m[3];
}

}  // namespace

int displayMatrixRotation(const uint8_t* data, size_t size) {
  int32_t matrix[9];
  if (!readMatrix(data, size, matrix)) return 0;
  // Unmirror first so that a flipped picture still reports how far it is turned.
  if (mirrors(matrix)) av_display_matrix_flip(matrix, 1, 0);
  const double angle = av_display_rotation_get(matrix);
  // FFmpeg gives NaN for a matrix with no usable scale.
  if (std::isnan(angle)) return 0;
  // FFmpeg's angle is counterclockwise, hence the minus sign. An angle of 90 gives -1 quarter, and
  // -90 wraps to 270.
  const long quarters = std::lround(-angle / 90.0);
  return int(((quarters * 90) % 360 + 360) % 360);
}

bool displayMatrixMirrors(const uint8_t* data, size_t size) {
  int32_t matrix[9];
  return readMatrix(data, size, matrix) && mirrors(matrix);
}

int streamRotation(const AVStream* stream) {
  size_t size = 0;
  const uint8_t* data = ff::streamSideData(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  return displayMatrixRotation(data, size);
}

int frameRotation(const AVFrame* frame) {
  if (!frame) return 0;
  const AVFrameSideData* side = av_frame_get_side_data(frame, AV_FRAME_DATA_DISPLAYMATRIX);
  return side ? displayMatrixRotation(side->data, side->size) : 0;
}

bool frameIsMirrored(const AVFrame* frame) {
  if (!frame) return false;
  const AVFrameSideData* side = av_frame_get_side_data(frame, AV_FRAME_DATA_DISPLAYMATRIX);
  return side && displayMatrixMirrors(side->data, side->size);
}

}  // namespace kd
