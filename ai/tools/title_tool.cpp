// add_title: text over the picture on a free track above the film. A plain title is made here; a
// styled one goes to the main window, which knows the title styles.

#include "ai/tools/edit_tools.h"
#include "ai/tools/tool_args.h"
#include "app/core/translation.h"
#include "model/new_clips.h"
#include "model/project.h"

namespace kd::ai {

// The order of the words matters, because titlePositionY turns the index into an offset. An
// unknown word gives -1, which addTitle refuses.
int titlePositionIndex(const QString& word) {
  static const QStringList words{QStringLiteral("top"), QStringLiteral("middle"), QStringLiteral("bottom")};
  return static_cast<int>(words.indexOf(word));
}

// The middle index gives 0 and the others lie evenly on both sides: for a picture 1080 high, index
// 0 gives -367.2, 1 gives 0 and 2 gives 367.2.
double titlePositionY(int index, int pictureHeight) { return pictureHeight * (index - 1) * 0.34; }

// An empty result means the text may be used. Trimming serves the emptiness test alone: the limit
// counts the text as it came, outer spaces included, in UTF-16 units.
QString titleTextRefusal(const QJsonObject& arguments, int maxCharacters) {
  const QJsonValue value = arguments.value(QStringLiteral("text"));
  const QString text = value.isString() ? value.toString() : QString();
  if (text.trimmed().isEmpty()) return QStringLiteral("text is missing: the words of the title.");
  if (text.size() > maxCharacters) {
    return QStringLiteral("text is at most %1 characters; this one has %2. Shorten it or use several titles.")
        .arg(maxCharacters)
        .arg(text.size());
  }
  return QString();
}

ToolResult addTitle(const QJsonObject& arguments, const ToolContext& context) {
  const QString textRefusal = titleTextRefusal(arguments, kMaxToolTextCharacters);
  if (!textRefusal.isEmpty()) return ToolResult::error(textRefusal);
  const QString text = arguments.value(QStringLiteral("text")).toString();
  bool valid = true;
  const double fromSeconds = numberArg(arguments, "from_seconds", &valid, -1);
  const double toSeconds = numberArg(arguments, "to_seconds", &valid, -1);
  // The fallback of -1 makes an absent time fail here just as a negative one does. The negated
  // comparisons would also refuse NaN.
  if (!valid || !(fromSeconds >= 0) || !(fromSeconds < toSeconds)) {
    return ToolResult::error(QStringLiteral(
        "from_seconds and to_seconds are needed, to_seconds after from_seconds: when the title is shown."));
  }
  const QJsonValue positionValue = arguments.value(QStringLiteral("position"));
  // An absent position, or one that is not a string, means the middle; a string that is no known
  // word is refused below.
  const QString position = positionValue.isString() ? positionValue.toString().toLower() : QStringLiteral("middle");
  const int positionIndex = titlePositionIndex(position);
  if (positionIndex < 0) return ToolResult::error(QStringLiteral("position is one of: top, middle, bottom."));
  // This stands after the checks on text, times and position, so the main window gets arguments
  // that have passed them.
  if (arguments.contains(QStringLiteral("style"))) {
    if (!context.runHostTool) return ToolResult::error(QStringLiteral("Kadrelino cannot add a styled title right now."));
    return context.runHostTool(QStringLiteral("add_title"), arguments);
  }

  const FrameRate rate = context.project->sequence.frameRate;
  const qint64 start = secondsToFrames(fromSeconds, rate);
  // A title lasts at least one frame. At 25 fps, 1.00 to 1.01 seconds rounds to frames 25 and 25,
  // so end becomes 26.
  const qint64 end = std::max(start + 1, secondsToFrames(toSeconds, rate));
  QString addError;
  QJsonObject reference;
  const bool changed = context.applyEdit(undoName(tr("Add Title")), [&](Sequence& sequence) {
    TextStyle style;
    style.text = text;
    const int trackIndex = sequence.freeVideoTrackFor(1, start, end);
    // The error text outlives the callback, so it starts empty for each run of the edit.
    addError.clear();
    const QString id = ops::addTextClip(sequence, trackIndex, start, end - start, style, &addError);
    if (id.isEmpty()) return false;
    Track* track = nullptr;
    Clip* clip = sequence.findClipAndTrack(id, &track);
    if (!clip || !track) return false;
    clip->transform.positionY = titlePositionY(positionIndex, sequence.height);
    // The reference is built inside the edit because the new clip exists in this sequence, not in
    // the context's snapshot.
    reference = clipRefJson(sequence, *clip, *track);
    return true;
  });
  if (!changed) {
    return ToolResult::error(addError.isEmpty() ? QStringLiteral("The title could not be added.") : addError);
  }
  reference.insert(QStringLiteral("done"),
                   QStringLiteral("Added the title. Look at it with get_frame; the user can restyle it in the inspector."));
  return ToolResult::fromJson(reference);
}

}  // namespace kd::ai
