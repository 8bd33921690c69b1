#pragma once

// The playback controller as the inspector sees it. Until the playback engine's controller is part
// of the build, a plain stand-in with the same members the inspector uses (the public playhead
// `currentFrame`, `playing` and `seek`) takes its place, so that rows and pages follow a playhead.

#if __has_include("playback/playback_controller.h")
#include "playback/playback_controller.h"
#define KD_INSPECTOR_REAL_PLAYBACK 1
#else
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <functional>
#include <vector>

namespace kd {

class ProjectDocument;
using FrameIndex = qint64;

// Stand-in transport: keeps the playhead and tells listeners when it moves. GUI thread only.
class PlaybackController : public QObject {
 public:
  explicit PlaybackController(ProjectDocument* /*document*/, QObject* parent = nullptr) : QObject(parent) {}

  qint64 currentFrame = 0;
  bool playing = false;

  void seek(FrameIndex frame) {
    frame = std::max<FrameIndex>(frame, 0);
    if (frame == currentFrame) return;
    currentFrame = frame;
    notify(moved_, [](const auto& fn) { fn(); });
  }
  void setPlaying(bool on) {
    if (on == playing) return;
    playing = on;
    notify(playingListeners_, [on](const auto& fn) { fn(on); });
  }

  void listenMoved(QObject* context, std::function<void()> fn) { moved_.push_back({context, std::move(fn)}); }
  void listenPlaying(QObject* context, std::function<void(bool)> fn) {
    playingListeners_.push_back({context, std::move(fn)});
  }

 private:
  template <typename Fn>
  struct Listener {
    QPointer<QObject> context;
    Fn fn;
  };
  template <typename List, typename Call>
  static void notify(List& list, Call call) {
    std::erase_if(list, [](const auto& l) { return l.context.isNull(); });
    const List copy = list;
    for (const auto& l : copy)
      if (!l.context.isNull()) call(l.fn);
  }
  std::vector<Listener<std::function<void()>>> moved_;
  std::vector<Listener<std::function<void(bool)>>> playingListeners_;
};

}  // namespace kd
#endif
