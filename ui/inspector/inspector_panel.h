#pragma once

// The body of the inspector dock. It shows exactly one page for the document's selection: the clip
// page for one clip or a linked picture-and-sound pair, the transition page, the subtitle page, a
// several-items note, or the sequence page (name, picture size, frame rate, summary) when nothing is
// selected. A page is built anew only when the selection changes, the project is replaced, or the key
// of the page the selection asks for changes; every other change of the project and every move of the
// playhead refreshes the page on show in place.
//
// The panel owns no model data: every edit made on a page goes through ProjectDocument::edit as one
// named undo step. The clip page's requests (mask drawing, stabilising, following, auto colour, ...)
// come out of the panel as signals for the main window to carry out.
//
// Thread: GUI thread.

#include <QPointer>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace kd {

class ClipInspector;
class CutoutJobs;
class PlaybackController;
class ProjectDocument;
class SubtitleInspector;
class TransitionInspector;

class InspectorPanel : public QWidget {
  Q_OBJECT
 public:
  enum class PageKind : int { Sequence = 0, Clip = 1, Transition = 2, Subtitle = 3, Several = 4 };

  // document and playback are not owned and outlive the panel; playback may be null.
  InspectorPanel(ProjectDocument* document, PlaybackController* playback, QWidget* parent = nullptr);
  ~InspectorPanel() override;

  // The main window's lower bound of the minimum width; applied at once when a page is on show.
  void setMinimumPanelWidth(int floor);
  // Hands over the cut-out job service (not owned) and rebuilds the page with it.
  void setCutoutJobs(CutoutJobs* jobs);

  // Chooses the page for the selection: builds it anew when its key changed (or force), else refreshes.
  void rebuild(bool force);
  // Makes the page on show re-read the model.
  void refreshPage();
  void updateMinimumWidth();

  // The kind of page the selection asks for, with the clip page's video and audio clip ids (or the
  // transition's or subtitle item's id as first).
  PageKind selectionKind(QString* firstId, QString* secondId) const;

  PageKind pageKind() const { return pageKind_; }
  const QString& pageKey() const { return pageKey_; }
  QWidget* page() const { return page_; }
  ClipInspector* clipPage() const { return clipPage_; }
  QWidget* sequencePage() const { return sequencePage_; }
  QScrollArea* scrollArea() const { return scrollArea_; }
  QLineEdit* nameEdit() const { return nameEdit_; }
  QComboBox* resolutionBox() const { return resolutionBox_; }
  QComboBox* frameRateBox() const { return frameRateBox_; }
  QLabel* summaryLabel() const { return summaryLabel_; }

 Q_SIGNALS:
  void maskDrawRequested(const QString& clipId, const QString& maskId, bool freehand);
  void stabilizeRequested(const QString& clipId);
  void followRequested(const QString& clipId);
  void pinToSurfaceRequested(const QString& clipId);
  void autoEnhanceRequested(const QString& clipId);
  void curveEditorRequested(const QString& clipId);
  void matchColorRequested(const QString& clipId);
  void trackMaskRequested(const QString& clipId, const QString& maskId);
  void applyMotionRequested(const QString& clipId, const QString& maskId);
  void removeBackgroundRequested(const QString& clipId, bool on);
  void chooseObjectRequested(const QString& clipId);

 private:
  // What rebuild compares to tell whether the page on show still fits the selection.
  QString pageKeyFor(PageKind kind, const QString& first, const QString& second) const;
  // The clip page, wired to the panel's requests; keeps the old clip page's view unless `force`.
  QWidget* buildClipPage(const QString& first, const QString& second, bool force);
  // The transition page, its preview running only while playback is stopped.
  QWidget* buildTransitionPage(const QString& transitionId);
  // The note shown when several items are selected.
  QWidget* buildSeveralPage();
  QWidget* buildSequencePage();
  void refreshSequencePage();
  void applyMinimumWidth();

  ProjectDocument* document_;
  PlaybackController* playback_;
  CutoutJobs* cutoutJobs_ = nullptr;
  QScrollArea* scrollArea_ = nullptr;
  QWidget* container_ = nullptr;
  QPointer<QWidget> page_;
  int minimumWidthFloor_ = 0;
  QString pageKey_;
  PageKind pageKind_ = PageKind::Sequence;
  QPointer<ClipInspector> clipPage_;
  QPointer<SubtitleInspector> subtitlePage_;
  QPointer<TransitionInspector> transitionPage_;
  QPointer<QWidget> sequencePage_;
  QLineEdit* nameEdit_ = nullptr;
  QComboBox* resolutionBox_ = nullptr;
  QComboBox* frameRateBox_ = nullptr;
  QLabel* summaryLabel_ = nullptr;
};

}  // namespace kd
