#pragma once

// The letter animation catalogue: how a title's letters arrive (and, with letterAnimOut, leave). The
// 20 built-in entries come first, then those plugins register. The title renderer draws them.
//
// Thread: built on first use on the GUI thread (texts translated then); plugins register on the GUI
// thread at start-up.

#include <QString>
#include <vector>

namespace kd {

struct LetterAnimation {
  QString id;
  QString name;         // translated
  QString description;  // translated
  bool keepsMoving = false;  // moves for the whole clip, not only while arriving
};

const std::vector<LetterAnimation>& letterAnimations();
// Adds (or replaces by id) a plugin's entry after the built-in ones.
void registerLetterAnimation(const LetterAnimation& animation);

}  // namespace kd
