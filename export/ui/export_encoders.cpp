/*
 * Hands out the encoder description from one replaceable function, held in static storage, with
 * queryFfmpegInfo as the fallback.
 */
#include "export/ui/export_encoders.h"

namespace kd {
namespace {

std::function<FfmpegInfo()>& source() {
  static std::function<FfmpegInfo()> installed;
  return installed;
}

}  // namespace

FfmpegInfo exportEncoders() {
  return source() ? source()() : queryFfmpegInfo();
}

void setExportEncoders(std::function<FfmpegInfo()> replacement) {
  source() = std::move(replacement);
}

}  // namespace kd
