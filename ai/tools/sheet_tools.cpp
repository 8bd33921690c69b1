// get_frames and look_through: up to 12 timeline pictures in one labelled sheet, 4 to a row.

#include <QFont>
#include <QJsonArray>
#include <QPainter>
#include <QStringList>
#include <cmath>

#include "ai/tools/read_tools.h"
#include "ai/tools/tool_args.h"
#include "model/project.h"

namespace kd::ai {

namespace {

// The upper limit for both tools, and also the number look_through takes when the model names
// none.
constexpr int kMaxPictures = 12;
constexpr int kCellWidth = 320;
constexpr int kLabelHeight = 22;
constexpr int kColumns = 4;

ToolResult emptyTimeline() {
  return ToolResult::error(QStringLiteral("The timeline is empty: there is no picture to show."));
}

// The label is worked out from the frame, not from the time asked for, so it tells the moment that
// is really shown.
QString label(qint64 frame, const FrameRate& rate) { return QStringLiteral("%1 s").arg(numberText(frameSeconds(frame, rate))); }

}  // namespace

// frames must not be empty, since the row count divides by the number of columns. The result is
// replaced as a whole, either by an error or by the finished sheet, so one picture that fails
// leaves no partial sheet behind.
void pictureSheet(ToolResult& result, const std::vector<qint64>& frames, const ToolContext& context,
                  const QString& pattern) {
  if (!context.grabFrame) {
    result = ToolResult::error(QStringLiteral("Kadrelino cannot render a picture right now."));
    return;
  }
  const Sequence& sequence = context.project->sequence;
  const FrameRate rate = sequence.frameRate;
  // Keeps the sequence's proportions at 320 wide and rounds down to an even height of at least 2.
  // A 1920 x 1080 sequence gives 180; 1920 x 1038 gives 173, which becomes 172. The inner max
  // avoids dividing by a width of zero.
  const int pictureHeight = std::max(
      2, static_cast<int>(std::round(static_cast<double>(sequence.height) * kCellWidth / std::max(1, sequence.width))) /
             2 * 2);
  const int count = static_cast<int>(frames.size());
  const int columns = std::min(count, kColumns);
  // Rounds up to whole rows. Five pictures give 4 columns and (5 + 3) / 4 = 2 rows; three give 3
  // columns and one row, so a short sheet has no empty columns.
  const int rows = (count + columns - 1) / columns;
  const int cellHeight = pictureHeight + kLabelHeight;
  QImage sheet(columns * kCellWidth, rows * cellHeight, QImage::Format_RGB32);
  sheet.fill(Qt::black);
  QPainter painter(&sheet);
  QFont font = painter.font();
  font.setPixelSize(14);
  painter.setFont(font);
  painter.setPen(Qt::white);
  QStringList labels;
  for (int i = 0; i < count; ++i) {
    const qint64 frame = frames[static_cast<size_t>(i)];
    const QImage picture = context.grabFrame(frame, QSize(kCellWidth, pictureHeight));
    if (picture.isNull()) {
      painter.end();
      result = ToolResult::error(
          QStringLiteral("Kadrelino could not render the picture at %1 s.").arg(numberText(frameSeconds(frame, rate))));
      return;
    }
    // Cells fill row by row: with 4 columns, picture 5 (counted from 0) goes to column 1 of row 1.
    // Its label sits in the strip below it, so the text never covers the picture.
    const int x = (i % columns) * kCellWidth;
    const int y = (i / columns) * cellHeight;
    painter.drawImage(QRect(x, y, kCellWidth, pictureHeight), picture);
    const QString text = label(frame, rate);
    painter.drawText(QRect(x + 6, y + pictureHeight, kCellWidth - 12, kLabelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     text);
    labels << text;
  }
  // Painting has to end before the image is handed over to the result.
  painter.end();
  result = ToolResult();
  result.text = pattern.arg(count).arg(labels.join(QStringLiteral(", ")));
  result.image = sheet;
}

// Shows exactly the times asked for, in their order and with repeats kept. One bad entry refuses
// the whole call, so the model never gets fewer pictures than it named.
ToolResult getFrames(const QJsonObject& arguments, const ToolContext& context) {
  const Sequence& sequence = context.project->sequence;
  const FrameRate rate = sequence.frameRate;
  const QJsonValue secondsValue = arguments.value(QStringLiteral("seconds"));
  const QJsonArray seconds = secondsValue.isArray() ? secondsValue.toArray() : QJsonArray();
  if (seconds.isEmpty() || seconds.size() > kMaxPictures) {
    return ToolResult::error(
        QStringLiteral("seconds is a list of 1 to %1 times on the timeline, for example [1.5, 3.2, 7].").arg(kMaxPictures));
  }
  const qint64 length = sequence.duration();
  if (length <= 0) return emptyTimeline();
  std::vector<qint64> frames;
  for (const QJsonValue& value : seconds) {
    // The 0 is only a filler for entries that are no number; the next line refuses those before it
    // could be used.
    const qint64 frame = value.isDouble() ? frameShowingAt(value.toDouble(), rate) : 0;
    // Frames count from 0, so a timeline of 100 frames ends with frame 99 and a time that falls on
    // frame 100 is refused. The error therefore names both the length and the time of the last
    // picture.
    if (!value.isDouble() || value.toDouble() < 0 || frame >= length) {
      return ToolResult::error(
          QStringLiteral("%1 is not a time on the timeline, which runs from 0 to %2 s (the last picture is at %3 s).")
              .arg(value.toVariant().toString(), numberText(frameSeconds(length, rate)),
                   numberText(frameSeconds(length - 1, rate))));
    }
    frames.push_back(frame);
  }
  ToolResult result;
  pictureSheet(result, frames, context,
               QStringLiteral("%1 pictures of the timeline, left to right and top to bottom: %2."));
  return result;
}

// Spreads the pictures evenly from the first to the last frame of a stretch, both included.
// Without arguments it covers the whole timeline with 12 pictures, or with fewer when there are
// not that many frames.
ToolResult lookThrough(const QJsonObject& arguments, const ToolContext& context) {
  const Sequence& sequence = context.project->sequence;
  const FrameRate rate = sequence.frameRate;
  const qint64 length = sequence.duration();
  if (length <= 0) return emptyTimeline();
  bool valid = true;
  const double fps = framesPerSecond(rate);
  const double from = numberArg(arguments, "from_seconds", &valid, 0);
  const double to = numberArg(arguments, "to_seconds", &valid, fps > 0 ? static_cast<double>(length) / fps : 0);
  const double pictures = numberArg(arguments, "pictures", &valid, kMaxPictures);
  if (!valid || from < 0 || !(from < to)) {
    return ToolResult::error(
        QStringLiteral("from_seconds and to_seconds are times on the timeline, to_seconds after from_seconds."));
  }
  // Two is the least because the spacing below divides by the count less one. The negated
  // comparison also refuses a value that is not a number.
  if (!(pictures >= 2) || pictures > kMaxPictures) {
    return ToolResult::error(QStringLiteral("pictures is a number from 2 to %1.").arg(kMaxPictures));
  }
  const qint64 fromFrame = frameShowingAt(from, rate);
  // The default end is the timeline's full length, one frame past the last picture, so it is
  // pulled back to the last frame. An end beyond the timeline is shortened in the same way, not
  // refused.
  const qint64 endFrame = std::min(frameShowingAt(to, rate), length - 1);
  if (endFrame <= fromFrame) {
    return ToolResult::error(QStringLiteral("There is less than two pictures between %1 s and %2 s (the timeline is %3 s long).")
                                 .arg(numberText(from), numberText(to), numberText(frameSeconds(length, rate))));
  }
  const qint64 span = endFrame - fromFrame;
  // Never more pictures than frames, so none repeats: a span of 4 holds 5 frames and gives at most
  // 5 pictures. A fraction in pictures is dropped, 5.7 giving 5. With a span of at least 1, count
  // is at least 2.
  const qint64 count = std::min<qint64>(span + 1, static_cast<qint64>(pictures));
  std::vector<qint64> frames;
  for (qint64 i = 0; i < count; ++i) {
    // The first and last picture land exactly on the ends and those between are rounded. A span of
    // 10 with 4 pictures gives offsets 0, 3, 7 and 10.
    frames.push_back(fromFrame + std::llround(static_cast<double>(i) * static_cast<double>(span) /
                                              static_cast<double>(count - 1)));
  }
  // The mean distance, as rounding to frames can make single gaps differ slightly: those offsets
  // of 0, 3, 7 and 10 at 25 frames per second give 0.133 s.
  const double apart = fps > 0 ? round3(static_cast<double>(span) / static_cast<double>(count - 1) / fps) : 0;
  ToolResult result;
  // The second text has its own %1 filled in before the two are joined, which leaves %1 and %2 of
  // the first for pictureSheet.
  pictureSheet(result, frames, context,
               QStringLiteral("%1 pictures spread over the stretch, left to right and top to bottom: %2.") +
                   QStringLiteral(" They are %1 s apart.").arg(numberText(apart)));
  return result;
}

}  // namespace kd::ai
