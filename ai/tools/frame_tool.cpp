// get_frame: one picture of the main timeline as the viewer shows it.

#include <cmath>

#include "ai/tools/read_tools.h"
#include "ai/tools/tool_args.h"
#include "model/project.h"
#include "model/time_base.h"

namespace kd::ai {

ToolResult getFrame(const QJsonObject& arguments, const ToolContext& context) {
  const Sequence& sequence = context.project->sequence;
  const FrameRate rate = sequence.frameRate;
  const QJsonValue secondsValue = arguments.value(QStringLiteral("seconds"));
  // JSON numbers arrive as doubles, so a string such as "3" is refused like a missing value.
  if (!secondsValue.isDouble() || !std::isfinite(secondsValue.toDouble())) {
    return ToolResult::error(QStringLiteral("seconds is missing: the time on the timeline to show."));
  }
  const double seconds = secondsValue.toDouble();
  const qint64 length = sequence.duration();
  if (length <= 0) return ToolResult::error(QStringLiteral("The timeline is empty: there is no picture to show."));
  const qint64 frame = frameShowingAt(seconds, rate);
  // Valid frames run from 0 to length - 1. At 25 frames per second a timeline of 100 frames ends
  // at 4 s, but its last picture is frame 99 at 3.96 s.
  if (seconds < 0 || frame >= length) {
    return ToolResult::error(
        QStringLiteral("%1 s is outside the timeline, which runs from 0 to %2 s. The last picture is at %3 s.")
            .arg(numberText(seconds), numberText(frameSeconds(length, rate)), numberText(frameSeconds(length - 1, rate))));
  }
  const QJsonValue widthValue = arguments.value(QStringLiteral("width"));
  double width = 640;
  // A missing or null width means 640; one that is given but wrong is refused instead of replaced.
  if (!widthValue.isUndefined() && !widthValue.isNull()) {
    if (!widthValue.isDouble() || widthValue.toDouble() < 160 || widthValue.toDouble() > 1280) {
      return ToolResult::error(QStringLiteral("width must be a number from %1 to %2.").arg(160).arg(1280));
    }
    width = widthValue.toDouble();
  }
  // The callback can be empty, and calling an empty one would throw, so this is checked before
  // use.
  if (!context.grabFrame) return ToolResult::error(QStringLiteral("Kadrelino cannot render a picture right now."));
  // Clearing the lowest bit makes both sides even, and the height follows the sequence's shape: a
  // width of 641 becomes 640, which gives 360 for a 1920x1080 sequence. The height is kept at 2 or
  // more, and the divisor at 1 or more.
  const int w = static_cast<int>(width) & ~1;
  const int h = std::max(2, static_cast<int>(std::round(static_cast<double>(sequence.height) * w /
                                                        std::max(1, sequence.width))) & ~1);
  const QImage picture = context.grabFrame(frame, QSize(w, h));
  if (picture.isNull()) {
    return ToolResult::error(QStringLiteral("Kadrelino could not render the picture at %1 s.").arg(numberText(seconds)));
  }
  ToolResult result;
  // The text names the start of the frame shown, which can differ from the seconds asked for, and
  // the size the picture really has.
  result.text = QStringLiteral("The timeline at %1 s (%2), %3x%4.")
                    .arg(numberText(frameSeconds(frame, rate)), formatTimecode(frame, rate))
                    .arg(picture.width())
                    .arg(picture.height());
  result.image = picture;
  return result;
}

}  // namespace kd::ai
