#pragma once

// The letter animation catalogue: how a title's letters arrive (and, with letterAnimOut, leave). The
// 20 built-in entries come first, then those plugins register, each with a pose function of its own.
// The title renderer draws them (letter_poses.h gives each letter's pose).
//
// Thread: built on first use (thread-safe, texts translated then); plugins register on the GUI
// thread at start-up, before any title is drawn; read from any thread afterwards without a lock.

#include <QString>

#include <functional>
#include <vector>

namespace kd {

struct LetterPose;

struct LetterAnimation {
  QString id;
  QString name;              // translated
  QString description;       // translated
  bool keepsMoving = false;  // moves for the whole clip, not only while arriving
};

// (letter index, letter count, the letter's progress 0..1, seconds since the clip's start) -> pose.
using LetterPoseFunction = std::function<LetterPose(int index, int count, double progress, double time)>;

const std::vector<LetterAnimation>& letterAnimations();
// The first row with exactly that id, or null.
const LetterAnimation* findLetterAnimation(const QString& id);
// Removes every row of the row's id, appends the row at the end and stores the pose function under
// the id (replacing an earlier one). An empty pose function stores nothing.
void registerLetterAnimation(const LetterAnimation& animation, LetterPoseFunction pose);
// The registered pose function of an id, or null; it wins over a built-in formula of the same id.
const LetterPoseFunction* findLetterPoseFunction(const QString& id);

}  // namespace kd
