#pragma once

// The smart-rendering planner: which stretches of the timeline show an H.264 camera file unchanged, cut
// to whole closed groups of pictures of that file, and the analysed files that supply them. An empty plan
// carries a short untranslated reason; the export then encodes every frame.
//
// Threads: the export's worker thread, on an immutable snapshot. It opens and reads every candidate file
// once, so it can take seconds.

#include <QString>

#include <map>
#include <memory>
#include <vector>

#include "export/smart/smart_source.h"
#include "model/export_settings.h"

namespace kd {

struct Clip;
struct MediaItem;
struct Project;

struct SmartSegment {
  qint64 frame = 0;    // export frame of the segment's first picture
  QString sourcePath;  // a key of SmartPlan::sources
  ClosedGop group;
  qint64 length() const { return group.endPacket - group.firstPacket; }
};

struct SmartPlan {
  std::vector<SmartSegment> segments;  // by frame, never overlapping
  std::map<QString, std::shared_ptr<SmartSource>> sources;
  QString reason;  // why nothing is copied; empty when segments exist
  qint64 copiedFrameCount() const;
};

struct UnchangedSource {
  const Clip* clip = nullptr;
  const MediaItem* media = nullptr;
  qint64 sourceTimeUs = 0;
  bool found = false;
};

// Whether a sequence frame shows exactly one media clip of the visible video tracks with nothing that
// alters its pixels, its media of the export's size at the sequence's frame rate.
UnchangedSource unchangedSourceAt(const Project& project, const ExportSettings& settings, qint64 sequenceFrame);

SmartPlan planSmartRender(const Project& project, const ExportSettings& settings);

}  // namespace kd
