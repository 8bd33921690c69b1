#pragma once

// The voice and caption commands of the window: their actions, and the edit that points clips at
// new media.

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

namespace kd {

class MainWindow;
struct Sequence;

// Registers clip.isolateVoice, timeline.translateCaptions and timeline.colourKeyWords on the window (no
// default shortcuts), each handler calling the window's command.
void registerVoiceCaptionActions(MainWindow& window);
// Tests only: called on the job's thread before a caption translation job starts, so a test can hold
// the job while it changes the project; empty for none.
void setCaptionTranslationHoldForTesting(std::function<void()> hold);
// The edit giving each of the clips that still exist the mapped media id of its own media; the rest of
// every clip stays.
std::function<bool(Sequence&)> replaceClipMedia(const QStringList& clipIds, const QHash<QString, QString>& mediaMap);

}  // namespace kd
