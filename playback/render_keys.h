#pragma once

// Render-preview segments and their content keys. A sequence is cut into segments (at clip edges and
// transition ranges, at most 5 seconds each, leaving gaps where nothing is visible); each segment
// gets a key, a SHA-1 over the render format and everything in the stretch that can change its
// picture, and a heavy flag (worth pre-rendering: effects, masks, blend modes, adjustment, element
// and compound clips, transitions, three or more layers). A segment keeps its key while what it
// shows stays the same, so a finished file is never stale: an edit gives new keys.
//
// The key covers the clips' written state except their name, link, volume and audio, the media file
// identity and offline state, the size and modification time of files that effects read by path
// (LUTs), transitions, the stacking, the render size and frame rate, the program version and the
// loaded plugins (setRenderKeyPluginsText). It leaves out subtitles (drawn live), hidden tracks and
// audio.
//
// Pure functions of their arguments plus the process-wide plugins text; any thread whose project
// does not change during the call.

#include <QByteArray>
#include <QString>
#include <vector>

namespace kd {

struct Project;
struct Sequence;

struct RenderSegment {
  qint64 start = 0;  // first timeline frame
  qint64 end = 0;    // first frame after it
  bool heavy = false;
  QByteArray key;  // 40 lower-case hexadecimal digits

  bool operator==(const RenderSegment&) const = default;
};

std::vector<RenderSegment> renderSegments(const Project& project, const Sequence& sequence);
// The segment holding the frame (bisection over the ends), or null.
const RenderSegment* findRenderSegment(const std::vector<RenderSegment>& segments, qint64 frame);

// Ids and versions of the loaded plugins, one text; set once at start-up after the plugins are
// loaded (before any render thread exists). Part of every key, so files rendered with other
// plugins are never reused.
void setRenderKeyPluginsText(const QString& text);

}  // namespace kd
