#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryFile>

#include "bridge/input_lines.h"
#include "support/test_support.h"

namespace kd::mcp {
namespace {

using Status = InputLines::Status;

// Reads all of input through an InputLines with the given cap; lines are shown as they came and
// overlong ones as "<too long>".
QList<QByteArray> readAll(const QByteArray& input, qint64 maxLineBytes) {
  QTemporaryFile file(kd::test::scratchDir() + "/input-XXXXXX");
  EXPECT_TRUE(file.open());
  file.write(input);
  file.flush();
  const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY);
  EXPECT_GE(fd, 0);
  InputLines lines(fd, maxLineBytes);
  QList<QByteArray> seen;
  for (;;) {
    QByteArray line;
    const Status status = lines.next(&line);
    if (status == Status::End) break;
    seen.append(status == Status::TooLong ? QByteArray("<too long>") : line);
  }
  ::close(fd);
  return seen;
}

TEST(InputLines, SplitsAtLineFeeds) {
  struct Case {
    QByteArray input;
    QList<QByteArray> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a\nb\n", {"a", "b"}},
      {"a\nno feed", {"a", "no feed"}},
      {"\n\r\n", {"", "\r"}},
      {"12345678\n123456789\nok", {"12345678", "<too long>", "ok"}},
      {"123456789", {"<too long>"}},
      {QByteArray(100, 'x') + "\nafter\n", {"<too long>", "after"}},
  };
  for (const Case& c : cases) EXPECT_EQ(readAll(c.input, 8), c.lines) << c.input.left(40).constData();
}

TEST(InputLines, LinesLongerThanOneReadStayWhole) {
  const QByteArray big(300000, 'm');
  EXPECT_EQ(readAll(big + "\nsmall\n" + big, 400000), (QList<QByteArray>{big, "small", big}));
  // Past the cap the line is dropped up to its line feed, wherever the reads split it.
  EXPECT_EQ(readAll(big + "\nsmall\n", 200000), (QList<QByteArray>{"<too long>", "small"}));
}

// An overlong line that input ends in is dropped whole: its tail, read after the cap was passed, must
// not come out as the next line (it could be a request of its own).
TEST(InputLines, OverlongLastLineIsDroppedWhole) {
  const QByteArray tail = R"({"jsonrpc":"2.0","id":1,"method":"tools/call"})";
  for (const qsizetype length : {qsizetype(65536), qsizetype(3 * 65536), qsizetype(200000)}) {
    const QByteArray line = QByteArray(length, 'm') + tail;
    EXPECT_EQ(readAll(line, 1000), QList<QByteArray>{"<too long>"}) << length;
    EXPECT_EQ(readAll("first\n" + line, 1000), (QList<QByteArray>{"first", "<too long>"})) << length;
  }
}

TEST(InputLines, DropsOneCarriageReturn) {
  EXPECT_EQ(withoutCarriageReturn("{}\r"), "{}");
  EXPECT_EQ(withoutCarriageReturn("\r"), "");
  EXPECT_EQ(withoutCarriageReturn("{}\r\r"), "{}\r");
  EXPECT_EQ(withoutCarriageReturn("{}"), "{}");
}

}  // namespace
}  // namespace kd::mcp
