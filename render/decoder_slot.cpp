#include "render/decoder_slot.h"

namespace kd {

DecoderSlot::DecoderSlot(int number) : text_(QString::number(number)) {}

DecoderSlot DecoderSlot::child(int number) const {
  DecoderSlot slot;
  slot.text_ = isRoot() ? QString::number(number) : text_ + QLatin1Char('/') + QString::number(number);
  return slot;
}

DecoderSlot DecoderSlot::partner() const {
  DecoderSlot slot;
  // The root has no decoder of its own; its partner is marked all the same so it never meets a
  // numbered slot.
  slot.text_ = text_ + QLatin1Char('+');
  return slot;
}

}  // namespace kd
