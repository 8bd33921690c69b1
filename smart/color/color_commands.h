#pragma once

// The sequence side of the automatic colour commands: which selected clips can take it, writing
// solved settings onto a clip, and taking the effect off again. Run inside a document edit.

#include <QSet>
#include <QString>
#include <QStringList>

#include <map>

namespace kd {

struct Clip;
struct Project;
struct Sequence;

// The selected media clips on video tracks whose media exists and is not audio, track by track and
// clip by clip.
QStringList selectedVisualClips(const Project& project, const QSet<QString>& selection);

// Replaces every "auto_color" of the clip (its keyframes too) with one new instance of these values
// at the front of its video effects; the curves text is stored when not empty.
void applyAutoColorSettings(Clip& clip, const std::map<QString, double>& values, const QString& curves);

// Removes every "auto_color" from the selected clips of unlocked tracks; true when one was removed.
// *lockedTrack, when given, receives the name of a locked track whose clip kept its effect.
bool removeAutoColor(Sequence& sequence, const QSet<QString>& clipIds, QString* lockedTrack = nullptr);

}  // namespace kd
