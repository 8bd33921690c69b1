#pragma once

// The inspector page of one subtitle item. So far an empty page: its fields come with the subtitle
// editing of the captions subsystem. subtitleStyleKey tells when the page would need a new structure.
//
// Thread: GUI thread.

#include <QString>
#include <QWidget>

namespace kd {

class PlaybackController;
class ProjectDocument;

class SubtitleInspector : public QWidget {
  Q_OBJECT
 public:
  SubtitleInspector(ProjectDocument* document, PlaybackController* playback, const QString& itemId,
                    QWidget* parent = nullptr);

  const QString& itemId() const { return itemId_; }
  // Re-reads the item; a field with keyboard focus is left alone.
  void refresh();

 private:
  ProjectDocument* document_;
  PlaybackController* playback_;
  QString itemId_;
};

struct Sequence;

// Eight caption-style fields of the item's look (its own or its track's) as
// "%1|%2|%3|%4|%5|%6|%7|%8"; empty for an unknown item. Callers pass the document's sequence.
QString subtitleStyleKey(const Sequence& sequence, const QString& itemId);

}  // namespace kd
