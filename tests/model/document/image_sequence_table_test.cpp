// The process-wide table of image-sequence media.

#include <gtest/gtest.h>

#include <QThread>
#include <atomic>

#include "model/image_sequence_table.h"

namespace kd {
namespace {

TEST(ImageSequenceTable, RegistersReplacesAndRemovesPerOwner) {
  // Only the addresses of these two matter. They stand in for owners, and distinct objects have
  // distinct addresses even though both hold 0.
  const int first = 0;
  const int second = 0;
  // The owner with the lower address is asked first.
  const void* low = &first < &second ? static_cast<const void*>(&first) : &second;
  const void* high = low == &first ? static_cast<const void*>(&second) : &first;
  const QString path = QStringLiteral("/media/shot_0001.png");

  registerImageSequences(high, {{path, FrameRate{12, 1}}});
  registerImageSequences(low, {{path, FrameRate{24, 1}}, {QStringLiteral("/a/b.png"), FrameRate{5, 1}}});
  // The path is cleaned before the lookup, so /media/../media//shot_0001.png finds
  // /media/shot_0001.png. Both owners list it, and the lower address answers with 24 rather than
  // 12.
  EXPECT_EQ(lookupImageSequence(QStringLiteral("/media/../media//shot_0001.png")), (FrameRate{24, 1}));
  EXPECT_FALSE(lookupImageSequence(QStringLiteral("/MEDIA/shot_0001.png")).has_value());

  // Registering again replaces, never merges.
  registerImageSequences(low, {{QStringLiteral("/other.png"), FrameRate{30, 1}}});
  EXPECT_FALSE(lookupImageSequence(QStringLiteral("/a/b.png")).has_value());
  // The lower owner no longer lists this path, so the lookup goes on to the other owner and finds
  // 12.
  EXPECT_EQ(lookupImageSequence(path), (FrameRate{12, 1}));

  registerImageSequences(high, {});
  registerImageSequences(high, {});  // no entry: nothing happens
  EXPECT_FALSE(lookupImageSequence(path).has_value());
  registerImageSequences(low, {});
  EXPECT_FALSE(lookupImageSequence(QStringLiteral("/other.png")).has_value());
}

TEST(ImageSequenceTable, DecoderThreadsReadWhileTheGuiThreadWrites) {
  std::atomic<bool> stop{false};
  const QString path = QStringLiteral("/seq/f_01.png");
  QThread* reader = QThread::create([&] {
    while (!stop) {
      // The writer takes the entry out on every third round, so finding no rate is a valid answer
      // here. A rate that is found must be one of the two written.
      if (const auto rate = lookupImageSequence(path)) {
        EXPECT_TRUE(rate->num == 24 || rate->num == 25);
      }
    }
  });
  reader->start();
  int owner = 0;
  for (int i = 0; i < 2000; ++i) {
    registerImageSequences(&owner, {{path, FrameRate{i % 2 ? 24 : 25, 1}}});
    if (i % 3 == 0) registerImageSequences(&owner, {});
  }
  // The flag must be set before the wait, since the reader's loop ends on nothing else and the
  // wait would block forever.
  stop = true;
  reader->wait();
  delete reader;
  // The entry is keyed by the address of a local, so it is taken out before that local goes away.
  registerImageSequences(&owner, {});
}

}  // namespace
}  // namespace kd
