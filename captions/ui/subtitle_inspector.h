#pragma once

// The inspector page of one subtitle item: its text, key words, timing and the look in force (the
// item's own or its track's), a jump of the playhead to it, and deleting it. The page holds no copy
// of the item: every edit finds it again by id on the sequence copy of ProjectDocument::edit, so each
// change is one named undo step. On a locked track the page says so and edits nothing.
//
// The inspector panel keeps the page current: it calls refresh after project changes and builds a
// new page when the item or subtitleStyleKey changes, so the style widgets show the look of the
// moment the page was built.
//
// Thread: GUI thread.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QCheckBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kd {

class PlaybackController;
class ProjectDocument;
struct CaptionStyle;
struct Sequence;
struct SubtitleItem;
struct SubtitleTrack;

class SubtitleInspector : public QWidget {
  Q_OBJECT
 public:
  // Builds the page for the item of the document's current sequence; for an unknown id the page
  // stays empty. playback is only used by "Go to Subtitle".
  SubtitleInspector(ProjectDocument* document, PlaybackController* playback, const QString& itemId,
                    QWidget* parent = nullptr);

  const QString& itemId() const { return itemId_; }
  // Re-reads the item: timecodes, key words and text where the field has no keyboard focus (the
  // text without an undo step), and the locked-track notice. Style widgets are left alone.
  void refresh();

 private:
  using StyleChange = std::function<void(CaptionStyle&)>;

  void buildFields(const SubtitleItem& item);
  void buildStyleRows(QFormLayout* form, const CaptionStyle& style);
  void addLookRows(QFormLayout* form, const CaptionStyle& style);
  void addFontRows(QFormLayout* form, const CaptionStyle& style);
  void addColourRows(QFormLayout* form, const CaptionStyle& style);

  // The commands. Each is one ProjectDocument::edit; none runs on a locked track.
  void commitText();
  void commitTiming();
  void commitKeyWords();
  void deleteSubtitle();
  void setOwnStyle(bool on);
  void applyStyle(const QString& label, const StyleChange& change);
  void applyLook(const QString& lookId);
  void goToSubtitle();
  // Runs fn on the item and its track of the sequence copy; false when the item is gone or its track
  // is locked.
  bool editItem(const QString& label, const std::function<bool(SubtitleItem&, SubtitleTrack&)>& fn,
                const QString& mergeKey = QString());

  ProjectDocument* document_;
  PlaybackController* playback_;
  QString itemId_;
  bool editsOwnStyle_ = false;  // the item's own style flag when the page was built
  int pictureHeight_ = 1080;    // of the sequence when the page was built; looks are sized by it
  QLabel* lockedNotice_ = nullptr;
  QList<QWidget*> editors_;  // every widget that edits; disabled while the track is locked
  QPlainTextEdit* textEdit_ = nullptr;
  QLineEdit* keyWordsEdit_ = nullptr;
  QLineEdit* startEdit_ = nullptr;
  QLineEdit* endEdit_ = nullptr;
};

// Eight fields of the item's style in force, "%1|%2|%3|%4|%5|%6|%7|%8": own style (0/1), animation,
// highlightColor, keyColor, uppercase (0/1), fontSize ('g'), color, position. Empty for an unknown
// item. The inspector rebuilds the page when it changes.
QString subtitleStyleKey(const Sequence& sequence, const QString& itemId);

// Key-word text as the page stores it: split at commas, parts trimmed, empty parts dropped, order,
// case and duplicates kept.
QStringList parseKeyWords(const QString& text);

}  // namespace kd
