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

// Registers clip.isolateVoice on the window (no default shortcut), its handler calling the window.
void registerVoiceCaptionActions(MainWindow& window);
// The edit giving each of the clips that still exist the mapped media id of its own media; the rest of
// every clip stays.
std::function<bool(Sequence&)> replaceClipMedia(const QStringList& clipIds, const QHash<QString, QString>& mediaMap);

}  // namespace kd
