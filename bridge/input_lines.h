#pragma once

// Blocking reader of the bridge's standard input: one line per call, ended by a line feed or by the
// end of input, with a cap on the line length so that a client cannot make the bridge hold an
// endless line in memory. Single-threaded; does not own the descriptor.

#include <QByteArray>
#include <QtGlobal>

namespace kd::mcp {

class InputLines {
 public:
  enum class Status {
    Line,     // a line without its line feed (a last line without one counts too)
    TooLong,  // a line longer than the cap; it was skipped whole, up to its line feed or the end
    End,      // end of input, or a read error
  };

  // 16 MiB: far above any message an AI client sends, and above what the editor accepts.
  static constexpr qint64 kDefaultMaxLineBytes = qint64(16) * 1024 * 1024;

  explicit InputLines(int fileDescriptor, qint64 maxLineBytes = kDefaultMaxLineBytes);

  // Blocks until a line is complete or input ends. line is set only for Status::Line.
  Status next(QByteArray* line);

 private:
  // Fills buffer_ with one more read; false at end of input or on a read error.
  bool readMore();

  int fd_;
  qint64 maxLineBytes_;
  QByteArray buffer_;  // bytes read but not yet handed out
  bool ended_ = false;
};

// The input line as a message: one carriage return before the line feed is dropped.
QByteArray withoutCarriageReturn(const QByteArray& line);

}  // namespace kd::mcp
