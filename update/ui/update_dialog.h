#pragma once

// The updater's one window: it offers an update, shows the download and the installation, reports a
// failed update, and answers with what is new or that the program is up to date. Frameless and
// translucent, it paints its own chrome (update_dialog_painting.cpp) under a rich-text notes label, a
// status line, two buttons and, when the releases have highlights, the release tour.
//
// The dialog never changes settings, downloads nothing and never ends the program: it reports the
// user's choices through its signals, and the update flow moves it from mode to mode.
//
// Thread: GUI thread.

#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <optional>

#include "update/install_kind.h"
#include "update/manifest.h"
#include "update/release_notes.h"

class QLabel;
class QPushButton;

namespace kd {

class ReleaseTour;

class UpdateDialog : public QDialog {
  Q_OBJECT
 public:
  enum Mode { Offer = 0, Downloading = 1, Installing = 2, Failed = 3, Done = 4 };

  // kind is Installed, UnpackedFolder (the download page) or AppImage.
  UpdateDialog(const update::Manifest& manifest, const update::Version& running, bool mandatory,
               update::InstallKind kind, QWidget* parent);
  ~UpdateDialog() override;

  void showOffer();
  void showDownloading();
  void showInstalling();
  void showFailed(const QString& reason);
  void setProgress(qint64 received, qint64 total);
  void refresh();
  // Closes the dialog from the program's side (not a user's reject, which the mode may refuse).
  void dismiss();

  Mode mode() const { return mode_; }
  // Sets the mode without refreshing (the what's-new dialog sets Done before its first refresh).
  void setMode(Mode mode) { mode_ = mode; }
  // Whether this copy runs as an AppImage (the download-page paragraph names it then).
  void setRunsAsAppImage(bool appImage);

  bool isMandatory() const { return mandatory_; }
  update::InstallKind installKind() const { return kind_; }
  ReleaseTour* releaseTour() const { return tour_; }
  // The picture of highlight index, from the update service or the built-in resources.
  void setTourPicture(int index, const QImage& image);

  QString titleText() const;
  QString subtitleText() const;
  QString statusText() const;
  // "about 60 s left", "about 2 min left": seconds rounded up to fives below a minute.
  static QString timeLeftText(double seconds);
  int headerHeight() const;
  void fitSize();

  // The painted layer at time now (seconds since construction) and a device pixel ratio.
  QImage renderChrome(double now, double dpr) const;
  // One step of the animation (every 16 ms while shown).
  void tick();
  double logoAngle() const { return logoAngle_; }
  double shownProgress() const { return shownProgress_; }

  // Tests: the clock (seconds since construction) that tick and the progress samples read.
  void setClockForTesting(std::optional<double> now) { testNow_ = now; }

 Q_SIGNALS:
  void updateRequested();
  void downloadPageRequested();
  void postponed();
  void quitRequested();
  void cancelRequested();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 public:
  void reject() override;

 private:
  double now() const;
  QString notesHtml() const;
  QString releaseNotesSection() const;
  void primaryClicked();
  void secondaryClicked();
  void paintStageTrack(QPainter& painter, double width, double now) const;
  void paintTitle(QPainter& painter, const QRectF& rect, double alpha, double now) const;

  update::Version offered_;
  update::Version running_;
  QList<update::ReleaseNotes> releases_;
  qint64 fullSize_ = 0;
  bool mandatory_ = false;
  update::InstallKind kind_ = update::InstallKind::UnpackedFolder;
  bool runsAsAppImage_ = false;
  Mode mode_ = Offer;
  QString failure_;
  qint64 received_ = 0;
  qint64 total_ = 0;
  double speed_ = 0;
  double lastSampleTime_ = -1;
  qint64 lastSampleReceived_ = 0;
  QLabel* notes_ = nullptr;
  ReleaseTour* tour_ = nullptr;
  QWidget* stage_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* primary_ = nullptr;
  QPushButton* secondary_ = nullptr;
  QTimer timer_;
  QElapsedTimer clock_;
  std::optional<double> testNow_;
  double lastTick_ = 0;
  double logoAngle_ = 0;
  double logoSpeed_ = 26;
  double shownProgress_ = 0;
  double stateTime_ = 0;
  double showTime_ = 0;
  QPoint dragOffset_;
  bool dragging_ = false;
  bool dismissing_ = false;
  // The still part of the painted layer (background and header band), kept for its size and ratio.
  mutable QImage background_;
};

}  // namespace kd
