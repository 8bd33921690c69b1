#pragma once

// The acceptance run: one real editor window, shared by its steps in order, from a raw recording to
// a published short. Each step is one test of the suite; a step that fails leaves the window as it
// is, so the later steps still run and report on their own.

#include <gtest/gtest.h>

#include <QString>
#include <memory>

#include "acceptance_media.h"
#include "acceptance_window.h"
#include "playback/null_sink.h"
#include "record/capture_kit.h"
#include "support/qstring_printer.h"

namespace kd {
class MainWindow;
class ProjectDocument;
struct Clip;
struct Sequence;
}  // namespace kd

namespace kd::test::acceptance {

class Acceptance : public ::testing::Test {
 public:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // The window, its media and helpers, for the steps.

  static MainWindow& window() { return *window_; }
  static ProjectDocument& document();
  static const Sequence& sequence();
  // The media id of a file of the project by its file name; empty when none has it.
  static QString mediaNamed(const QString& fileName);
  // The clips of one media item on the video (or audio) tracks, in time order.
  static std::vector<const Clip*> clipsOf(const QString& mediaId, bool video = true);
  // A click on the clip in the timeline (with modifiers).
  static void clickClip(const QString& clipId, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // The bin's row of the media dragged onto the timeline, entering at from and dropped at to.
  static void dragFromBin(const QString& mediaId, QPoint from, QPoint to);

  static inline std::unique_ptr<MainWindow> window_;
  static inline QString talk_, cam2_, music_, still_, shaken_, speechModel_;
  static inline bool translationModels_ = false;
  static inline bool objectModels_ = false;
  static inline bool pluginsPlaced_ = false;
  // The sound server with its null sink and the X server recorded by Record Screen (null when either
  // could not start, with the reason), and the tone played into the microphone.
  static inline std::unique_ptr<NullSink> sound_;
  static inline std::unique_ptr<Xvfb> screen_;
  static inline QString tone_, recordingSkipped_;
  // The exported short (step 9), for publishing.
  static inline QString shortFile_;
};

}  // namespace kd::test::acceptance
