// Subtitle files in and out: exporting one subtitle track as SubRip or WebVTT, and importing a file
// as a new subtitle track in one undo step. The formats themselves are the reader's and writer's.

#include <QDir>
#include <QFileInfo>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "captions/subtitle_file.h"
#include "model/document/project_document.h"
#include "model/new_id.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/message_box.h"
#include "ui/main_window.h"

namespace kd {

bool MainWindow::exportSubtitles(const QString& path, bool interactive) {
  const Sequence& sequence = document_->sequence();
  const SubtitleTrack* chosen = nullptr;
  for (const SubtitleTrack& track : sequence.subtitleTracks)
    if (!track.hidden && !track.items.empty()) {
      chosen = &track;
      break;
    }
  if (!chosen)
    for (const SubtitleTrack& track : sequence.subtitleTracks)
      if (!track.items.empty()) {
        chosen = &track;
        break;
      }
  if (!chosen) {
    if (interactive)
      informUser(this, MessageKind::Information, kd::tr("There are no subtitles to export."),
                 kd::tr("Make some first: Timeline \u203a Auto Captions, or add a subtitle track and type them."));
    return false;
  }
  const std::vector<SubtitleItem> items = chosen->items;
  const FrameRate rate = sequence.frameRate;
  QString target = path;
  if (target.isEmpty()) {
    // The chosen filter does not decide the format: the name's own suffix does.
    target = askSaveFileName(this, kd::tr("Export Subtitles"), document_->displayName() + kd::tr(".srt"),
                             kd::tr("SubRip (*.srt);;WebVTT (*.vtt)"));
    if (target.isEmpty()) return false;
  }
  QString error;
  if (!writeSubtitleFile(target, items, rate, &error)) {
    if (interactive) informUser(this, MessageKind::Error, kd::tr("The subtitles were not exported"), error);
    return false;
  }
  Log::user(kd::tr("Exported subtitles to %1").arg(QDir::toNativeSeparators(target)));
  return true;
}

bool MainWindow::importSubtitles(const QString& path, bool interactive) {
  QString source = path;
  if (source.isEmpty()) {
    source = askOpenFileName(this, kd::tr("Import Subtitles"), QString(),
                             kd::tr("Subtitles (*.srt *.vtt);;SubRip (*.srt);;WebVTT (*.vtt)"));
    if (source.isEmpty()) return false;
  }
  // The reader refuses what is not a regular file or is too big before it reads a byte, and caps
  // the number and length of cues, each with a note.
  SubtitleFileResult read = readSubtitleFile(source, document_->sequence().frameRate);
  if (!read.ok) {
    if (interactive) informUser(this, MessageKind::Warning, kd::tr("The subtitles were not imported"), read.error);
    return false;
  }
  const qint64 count = qint64(read.items.size());
  SubtitleTrack track = SubtitleTrack::makeNew();
  track.name = QFileInfo(source).completeBaseName();
  track.language = QStringLiteral("und");
  track.setItems(std::move(read.items));
  (void)document_->edit(kd::tr("Import Subtitles"), [&track](Sequence& sequence) {
    sequence.subtitleTracks.push_back(track);
    return true;
  });
  Log::user(kd::trN("Imported %1 subtitle from %2.", "Imported %1 subtitles from %2.", count)
                .arg(count)
                .arg(QFileInfo(source).fileName()));
  if (interactive && !read.notes.isEmpty())
    informUser(this, MessageKind::Information, kd::tr("Subtitles imported, with notes"),
               read.notes.join(QLatin1Char('\n')));
  return true;
}

}  // namespace kd
