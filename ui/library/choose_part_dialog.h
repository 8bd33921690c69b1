#pragma once

// "Choose a Part": the user moves a line through one media file while watching its picture or hearing
// it play, marks where the part begins (I) and ends (O), and adds only that part to the timeline. The
// dialog plays the file through a playback controller of its own on a preview document of its own,
// and shows still pictures at the line with its own decoder while the preview is paused.
//
// Times are source microseconds: D the duration, S one frame, B..E the part, L the line. The part is
// kept inside 0..D (a file shorter than one frame has no part to add). GUI thread; the preview
// controller renders and plays on its own threads and answers by queued signals.

#include <QDialog>
#include <memory>
#include <optional>
#include <utility>

#include "model/frame_rate.h"
#include "model/media_item.h"

class QLabel;
class QPushButton;

namespace kd {

class PartStrip;
class PlaybackController;
class ProjectDocument;
class VideoDecoder;

class ChoosePartDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ChoosePartDialog(const MediaItem& item, QWidget* parent = nullptr);
  ~ChoosePartDialog() override;

  qint64 durationUs() const { return durationUs_; }
  qint64 frameUs() const { return frameUs_; }
  qint64 lineUs() const { return lineUs_; }
  qint64 beginUs() const { return beginUs_; }
  qint64 endUs() const { return endUs_; }
  // The part to add: (B, E) when it lasts at least one frame, otherwise nothing.
  std::optional<std::pair<qint64, qint64>> part() const;

  void moveLine(qint64 us);  // pauses the preview
  void setBegin();           // "Set Here (I)"
  void setEnd();             // "Set Here (O)"
  void step(int frames);     // the arrow keys
  void togglePlay();         // "Play" / Space

  bool pictureShown() const { return pictureShown_; }
  PartStrip* strip() const { return strip_; }
  PlaybackController* preview() const { return preview_.get(); }
  ProjectDocument* previewDocument() const { return document_.get(); }
  QLabel* picture() const { return picture_; }

 private:
  // The steps of building the dialog: the picture (or why there is none), the preview document and
  // its controller, following the preview while it plays, and the keys.
  void buildPicture(const QString& decoderError);
  void makePreview();
  void followPreview();
  void addKeys(QPushButton* setIn, QPushButton* setOut);
  void refresh();
  void showStill();

  MediaItem item_;
  qint64 durationUs_ = 0;
  qint64 frameUs_ = 33333;
  qint64 lineUs_ = 0;
  qint64 beginUs_ = 0;
  qint64 endUs_ = 0;
  FrameRate previewRate_{30, 1};
  bool pictureShown_ = false;
  std::unique_ptr<VideoDecoder> decoder_;
  std::unique_ptr<ProjectDocument> document_;
  std::unique_ptr<PlaybackController> preview_;
  PartStrip* strip_ = nullptr;
  QLabel* picture_ = nullptr;
  QPushButton* play_ = nullptr;
  QLabel* begins_ = nullptr;
  QLabel* ends_ = nullptr;
  QLabel* length_ = nullptr;
  QLabel* times_ = nullptr;
};

// Runs the dialog for an item of the project; the part to add, or nothing (no such item, a missing
// file, a picture, a cancel, a part shorter than one frame). pauseFirst (may be null) is paused when
// the dialog opens.
std::optional<std::pair<qint64, qint64>> choosePartOf(QWidget* parent, const MediaItem* item,
                                                      PlaybackController* pauseFirst);

}  // namespace kd
