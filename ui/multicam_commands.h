#pragma once

// What the multicam commands of the main window (main_window_multicam.cpp) read off a project: the
// selected cameras in camera order and the multicam clip Cut by Who Speaks works on. Pure functions.

#include <QSet>
#include <QString>
#include <QStringList>

#include "model/project.h"

namespace kd {

// The selected media clips of video files on video tracks, by track index, then start, then id.
QStringList multicamCameraClips(const Project& project, const QSet<QString>& selection);

// The multicam clip to cut: the first selected one (video tracks from the first, clips in order),
// else the one under the playhead on the topmost shown video track holding one; empty when none.
QString speakerCutClip(const Sequence& sequence, const QSet<QString>& selection, qint64 playhead);

}  // namespace kd
