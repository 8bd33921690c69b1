#include "bridge/input_lines.h"

#include <cerrno>

#ifdef Q_OS_UNIX
#include <unistd.h>
#else
#include <io.h>
#endif

namespace kd::mcp {

InputLines::InputLines(int fileDescriptor, qint64 maxLineBytes)
    : fd_(fileDescriptor), maxLineBytes_(maxLineBytes) {}

bool InputLines::readMore() {
  if (ended_) return false;
  char chunk[65536];
  for (;;) {
    const auto count = ::read(fd_, chunk, sizeof(chunk));
    if (count > 0) {
      buffer_.append(chunk, static_cast<qsizetype>(count));
      return true;
    }
    if (count < 0 && errno == EINTR) continue;
    ended_ = true;
    return false;
  }
}

InputLines::Status InputLines::next(QByteArray* line) {
  bool skipping = false;   // inside an overlong line, dropping bytes up to its line feed
  qsizetype searched = 0;  // bytes of buffer_ known to hold no line feed
  for (;;) {
    const qsizetype feed = buffer_.indexOf('\n', searched);
    if (feed >= 0) {
      if (skipping) {
        buffer_.remove(0, feed + 1);
        return Status::TooLong;
      }
      if (feed > maxLineBytes_) {
        buffer_.remove(0, feed + 1);
        return Status::TooLong;
      }
      *line = buffer_.left(feed);
      buffer_.remove(0, feed + 1);
      return Status::Line;
    }
    if (buffer_.size() > maxLineBytes_) {
      skipping = true;
      buffer_.clear();
    }
    searched = buffer_.size();
    if (!readMore()) {
      if (skipping) {
        // The rest of the overlong line goes with it: it must never come out as a line of its own.
        buffer_.clear();
        return Status::TooLong;
      }
      if (buffer_.isEmpty()) return Status::End;
      *line = buffer_;
      buffer_.clear();
      return Status::Line;
    }
  }
}

QByteArray withoutCarriageReturn(const QByteArray& line) {
  return line.endsWith('\r') ? line.left(line.size() - 1) : line;
}

}  // namespace kd::mcp
