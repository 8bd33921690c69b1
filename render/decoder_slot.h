#pragma once

// Which of a decoder pool's decoders of one file a clip reads through. A file can be open several
// times at once (the two clips of a transition, the same file on two tracks, a nested sequence, the
// second frame of slow-motion blending); each use names its own slot so that no two threads ever
// decode with one decoder.
//
// Slots are texts built by nesting, never by adding numbers, so they stay distinct however many
// tracks or nesting levels a project has: a slot of the main sequence is a plain number ("5"), a
// slot inside the nested sequence of a compound clip extends that clip's slot ("5/2", "5/2/0"), and
// the partner decoder of a clip carries a mark ("5+", "5/2+"). Plain value, any thread.

#include <QString>

namespace kd {

class DecoderSlot {
 public:
  // The root: the base of the main sequence, under which its clips take child(n).
  DecoderSlot() = default;
  // A slot of the main sequence (the same as DecoderSlot().child(number)).
  explicit DecoderSlot(int number);

  // Slot number `number` under this one: the slots of a nested sequence under its compound clip.
  DecoderSlot child(int number) const;
  // The second decoder of the same clip (slow-motion frame blending). A partner has no children.
  DecoderSlot partner() const;

  bool isRoot() const { return text_.isEmpty(); }
  // The slot as it appears in decoder keys ("5", "5/2", "5+"); empty for the root.
  const QString& text() const { return text_; }

  bool operator==(const DecoderSlot&) const = default;

 private:
  QString text_;
};

}  // namespace kd
