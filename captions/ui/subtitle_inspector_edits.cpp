// The commands of the subtitle page: each is one ProjectDocument::edit that finds the item again by id
// on the sequence copy. Style edits never merge (every arrow step is its own undo step); text edits of
// one item merge under "subtext:" and its id. A locked track refuses them all.

#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/core/translation.h"
#include "captions/caption_looks.h"
#include "captions/subtitle_text_edit.h"
#include "captions/ui/subtitle_inspector.h"
#include "model/document/project_document.h"
#include "model/ops/subtitle_ops.h"
#include "model/time_base.h"
#include "playback/playback_controller.h"

namespace kd {

// Empty parts are dropped twice over: the split removes parts with no characters, the check after
// trimming removes parts that were just spaces. " Go, ,go,," gives "Go" and "go".
QStringList parseKeyWords(const QString& text) {
  QStringList words;
  for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString word = part.trimmed();
    if (!word.isEmpty()) words.append(word);
  }
  return words;
}

bool SubtitleInspector::editItem(const QString& label,
                                 const std::function<bool(SubtitleItem&, SubtitleTrack&)>& fn,
                                 const QString& mergeKey) {
  const QString id = itemId_;
  // The inner function holds references to the local id and to the caller's fn, so it relies on
  // edit running it before it returns.
  return document_->edit(
      label,
      [&fn, &id](Sequence& s) {
        SubtitleTrack* track = nullptr;
        SubtitleItem* item = findSubtitleItemAndTrack(s, id, &track);
        if (!item || !track || track->locked) return false;
        return fn(*item, *track);
      },
      mergeKey);
}

void SubtitleInspector::commitText() {
  const QString text = textEdit_->toPlainText();
  (void)editItem(
      kd::tr("Edit Subtitle"),
      [&text](SubtitleItem& item, SubtitleTrack&) {
        setSubtitleItemText(item, text);
        return true;
      },
      QStringLiteral("subtext:") + itemId_);
}

void SubtitleInspector::commitTiming() {
  const FrameRate rate = document_->sequence().frameRate;
  const qint64 start = parseTimecode(startEdit_->text(), rate);
  const qint64 end = parseTimecode(endEdit_->text(), rate);
  // Equal times fail the test, so 50 to 50 makes no edit; a negative start fails too, and an end
  // of 0 or less can never follow a valid start.
  if (start >= 0 && start < end) {
    const QString id = itemId_;
    // The operation itself refuses a locked track.
    (void)document_->edit(kd::tr("Change Subtitle Timing"),
                          [&id, start, end](Sequence& s) { return ops::setSubtitleTiming(s, id, start, end); });
  }
  // Runs after rejected input as well, so the page goes back to the item's stored timing.
  refresh();
}

void SubtitleInspector::commitKeyWords() {
  const QStringList words = parseKeyWords(keyWordsEdit_->text());
  (void)editItem(kd::tr("Key Words"), [&words](SubtitleItem& item, SubtitleTrack&) {
    // Compares the parsed lists, so a change in spacing around the commas alone makes no undo
    // step.
    if (item.key == words) return false;
    item.key = words;
    return true;
  });
}

void SubtitleInspector::deleteSubtitle() {
  const QString id = itemId_;
  (void)document_->edit(kd::tr("Delete Subtitle"), [&id](Sequence& s) {
    SubtitleTrack* track = nullptr;
    // The operation gets just the sequence and the id, so the lock is tested here first.
    if (!findSubtitleItemAndTrack(s, id, &track) || !track || track->locked) return false;
    return ops::deleteSubtitleItem(s, id);
  });
}

void SubtitleInspector::setOwnStyle(bool on) {
  (void)editItem(kd::tr("Subtitle Style"), [on](SubtitleItem& item, SubtitleTrack& track) {
    item.hasOwnStyle = on;
    // Starting from the track's style keeps the look unchanged at the switch. Switching off leaves
    // item.style as it was, but the next switch on overwrites it.
    if (on) item.style = track.style;
    return true;
  });
}

void SubtitleInspector::applyStyle(const QString& label, const StyleChange& change) {
  // Uses the flag from when the page was built, so the change goes to the style its widgets show.
  // Without an own style it changes the track's style, and with it the other items that follow the
  // track.
  const bool own = editsOwnStyle_;
  (void)editItem(kd::tr("Subtitle %1").arg(label), [&change, own](SubtitleItem& item, SubtitleTrack& track) {
    change(own ? item.style : track.style);
    return true;
  });
}

void SubtitleInspector::applyLook(const QString& lookId) {
  if (lookId.isEmpty()) return;
  const int height = pictureHeight_;
  applyStyle(kd::tr("Caption Look"), [&lookId, height](CaptionStyle& s) {
    // The look replaces the whole style except the font family, which is carried over below.
    // Whether the caption sits in the middle is handed in, because the look is built from that and
    // the picture height.
    CaptionStyle look = captionLookStyle(lookId, height, s.position == CaptionPosition::Middle);
    look.fontFamily = s.fontFamily;
    s = look;
  });
}

// Changes nothing in the document, so it also works on a locked track.
void SubtitleInspector::goToSubtitle() {
  const SubtitleItem* item = findSubtitleItem(document_->sequence(), itemId_);
  if (item && playback_) playback_->seek(item->start);
}

}  // namespace kd
