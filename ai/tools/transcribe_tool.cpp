// transcribe: what is said in the recordings written down on this computer by the speech
// recognition, then stored on their media items by the follow-up, as one step.

#include <QStringList>

#include "ai/tools/engine_tools.h"
#include "ai/tools/tool_args.h"
#include "app/core/translation.h"
#include "ml/speech/cpu_features.h"
#include "ml/speech/media_transcript.h"
#include "ml/speech/speech_models.h"
#include "model/project.h"

namespace kd::ai {

// Does the slow half only: it recognises the words and leaves the project untouched. The result it
// returns has no text of its own, because the follow-up's result takes its place.
ToolResult transcribe(const QJsonObject& arguments, const ToolContext& context) {
  if (!speechRecognitionUnsupportedMessage(cpuHasAvx2()).isEmpty())
    return ToolResult::error(QStringLiteral("This Kadrelino has no speech recognition."));
  const QString model = installedSpeechModelFile();
  if (model.isEmpty()) {
    return ToolResult::error(QStringLiteral(
        "No speech model is downloaded yet. The user downloads one once: Timeline > Auto Captions, then Download. "
        "Nothing is uploaded: the speech is recognised on this computer."));
  }
  const Project& project = *context.project;
  const QString named = textArg(arguments, "file");
  std::vector<const MediaItem*> files;
  if (!named.isEmpty()) {
    for (const MediaItem& item : project.media) {
      // A name matches in any letter case, an id only exactly. The first match in library order
      // wins, so when two files share a name the second is reached through its id.
      if (item.name.compare(named, Qt::CaseInsensitive) == 0 || item.id == named) {
        files.push_back(&item);
        break;
      }
    }
    if (files.empty() || !files.front()->info.hasAudio) {
      return ToolResult::error(
          QStringLiteral("There is no file with sound called \"%1\" in the library. list_media names them.").arg(named));
    }
  } else {
    // Without a name, files that already have words are skipped. A file asked for by name is
    // recognised again even then, and its new words replace the old ones.
    const std::vector<const MediaItem*> withSound = timelineMediaWithSound(project);
    for (const MediaItem* item : withSound)
      if (item->words.empty()) files.push_back(item);
    if (files.empty()) {
      return ToolResult::error(withSound.empty()
                                   ? QStringLiteral("Nothing on the timeline has sound to write down.")
                                   : QStringLiteral("Everything on the timeline is written down already: get_transcript reads it."));
    }
  }
  SpeechOptions options;
  options.modelPath = model;
  const QJsonValue language = arguments.value(QStringLiteral("language"));
  // " DE " becomes "de"; a missing language, or one that is not a string, becomes "auto".
  options.language = language.isString() ? language.toString().trimmed().toLower() : QStringLiteral("auto");
  options.threads = 0;
  options.beamSize = 5;

  std::vector<PendingTranscript> pending;
  // A file that fails does not end the run. With three files, one missing, one without speech and
  // one recognised, the follow-up gets one record and two problems; the call fails as a whole only
  // when no file gave words.
  QStringList problems;
  for (const MediaItem* item : files) {
    if (item->missing) {
      problems.append(QStringLiteral("%1 is missing on the disk").arg(item->name));
      continue;
    }
    const Transcript transcript = transcribeMedia(*item, options, {}, context.stopFlag.get());
    // Nothing of a stopped call survives, not even the files finished before.
    if (transcript.cancelled) return ToolResult::error(QStringLiteral("Stopped."));
    if (!transcript.ok) {
      problems.append(QStringLiteral("%1: %2").arg(item->name, transcript.error));
    } else if (transcript.words.empty()) {
      problems.append(QStringLiteral("%1: no speech found").arg(item->name));
    } else {
      // The item's id is kept rather than its pointer, since the follow-up works on a newer media
      // list in which this item may have moved or gone.
      pending.push_back({item->id, transcript.language, transcript.words});
    }
  }
  if (pending.empty()) return ToolResult::error(QStringLiteral("Nothing was written down: %1.").arg(problems.join(QStringLiteral("; "))));
  ToolResult result;
  // Both lists are captured by value: the follow-up runs after this function has returned and its
  // locals are gone.
  result.followUp = [pending, problems](const ToolContext& fresh) { return finishTranscribe(pending, problems, fresh); };
  return result;
}

// Stores all records in a single edit, so one undo step covers every file of the call.
ToolResult finishTranscribe(const std::vector<PendingTranscript>& pending, const QStringList& problems,
                            const ToolContext& context) {
  qint64 written = 0;
  const bool stored = context.applyMediaEdit &&
                      context.applyMediaEdit(undoName(kd::tr("Transcribe")), [&](std::vector<MediaItem>& media) {
                        // Counting restarts inside the callback, so the total belongs to this run
                        // of it alone.
                        written = 0;
                        bool found = false;
                        for (const PendingTranscript& record : pending) {
                          for (MediaItem& item : media) {
                            // Records whose item has left the library match nothing and are passed
                            // over. With records of 120 and 80 words and the first item gone, 80
                            // words are stored and reported.
                            if (item.id != record.mediaId) continue;
                            item.language = record.language;
                            item.words = record.words;
                            written += qint64(record.words.size());
                            found = true;
                          }
                        }
                        // One stored record is enough for success; false means that no item was
                        // touched.
                        return found;
                      });
  if (!stored) {
    return ToolResult::error(QStringLiteral("The files were taken out of the library meanwhile: nothing was written down."));
  }
  QJsonObject answer{{QStringLiteral("done"),
                      QStringLiteral("Wrote down %1 words. get_transcript reads them; add_captions shows them.").arg(written)}};
  if (!problems.isEmpty()) answer.insert(QStringLiteral("not_written_down"), problems.join(QStringLiteral("; ")));
  return ToolResult::fromJson(answer);
}

}  // namespace kd::ai
