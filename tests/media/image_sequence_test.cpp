// Image sequences: recognising them from their first picture, naming their frames, the table of
// registered sequences, and opening them as one video.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "media/image_sequence.h"
#include "media/media_fixtures.h"
#include "media/media_input.h"
#include "media/video_decoder.h"
#include "support/test_support.h"

namespace kd {
namespace {

namespace fx = kd::test::media;

// Makes empty files with the given names in a new folder and returns the folder.
QString folderWith(const QString& name, const QStringList& files) {
  // Each call gets a new numbered folder, so files of an earlier case cannot lengthen a later run
  // even though the name repeats. Empty files are enough because the cases differ only in their
  // names.
  const QString folder = fx::freshPath(name);
  EXPECT_TRUE(QDir().mkpath(folder));
  for (const QString& file : files) {
    QFile f(folder + QLatin1Char('/') + file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  }
  return folder;
}

TEST(ImageSequence, Detection) {
  struct Case {
    QStringList files;    // the first is the picture asked about
    QString patternName;  // empty: no sequence
    int start;
    int count;
  };
  // The run counts upwards from the picture asked about and stops at the first gap, so 5, 6, 1
  // gives start 5 and count 2. A lone picture is no sequence. A leading zero fixes the width:
  // img_09 gives %02d, img_9 gives %d. At most nine digits form the number, so in clip1000000001
  // the first 1 stays part of the name and the start is 1. The digits must stand directly before a
  // suffix.
  const Case cases[] = {
      {{"shot_0001.png", "shot_0002.png", "shot_0003.png"}, "shot_%04d.png", 1, 3},
      {{"shot_0001.png", "shot_0002.png", "shot_0004.png"}, "shot_%04d.png", 1, 2},
      {{"shot_0001.png"}, "", 0, 0},
      {{"shot_0001.png", "shot_0003.png"}, "", 0, 0},
      {{"shot_0005.png", "shot_0006.png", "shot_0001.png"}, "shot_%04d.png", 5, 2},
      {{"img_9.png", "img_10.png"}, "img_%d.png", 9, 2},
      {{"img_09.png", "img_10.png"}, "img_%02d.png", 9, 2},
      {{"shot.final.0010.tif", "shot.final.0011.tif"}, "shot.final.%04d.tif", 10, 2},
      {{"clip1000000001.png", "clip1000000002.png"}, "clip1%09d.png", 1, 2},
      {{"0001.png", "0002.png"}, "%04d.png", 1, 2},
      {{"shot_0001a.png", "shot_0002a.png"}, "", 0, 0},
      {{"frame0001", "frame0002"}, "", 0, 0},
  };
  for (const Case& c : cases) {
    const QString folder = folderWith(QStringLiteral("detect"), c.files);
    const std::optional<ImageSequence> found =
        detectImageSequence(folder + QLatin1Char('/') + c.files.first());
    SCOPED_TRACE(c.files.first().toStdString());
    if (c.patternName.isEmpty()) {
      EXPECT_FALSE(found);
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->pattern, folder + QLatin1Char('/') + c.patternName);
    EXPECT_EQ(found->startNumber, c.start);
    EXPECT_EQ(found->frameCount, c.count);
    // Expanding the pattern at its start number must lead back to the very file that was asked
    // about.
    EXPECT_EQ(imageSequenceFrames(*found).first(), folder + QLatin1Char('/') + c.files.first());
  }
}

TEST(ImageSequence, PercentSignsInNamesStayLiteral) {
  // The number is after the '%' of the folder, and the suffix holds one too.
  const QString folder = folderWith(QStringLiteral("50%done"), {"a%d_0001.p%ng", "a%d_0002.p%ng"});
  // The name itself contains "%d", so filling in a number has to hit the field that detection made
  // and leave the other percent signs as they are.
  const std::optional<ImageSequence> found = detectImageSequence(folder + QStringLiteral("/a%d_0001.p%ng"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->frameCount, 2);
  EXPECT_EQ(imageSequenceFramePath(*found, 2), folder + QStringLiteral("/a%d_0002.p%ng"));
  QString escapedFolder = folder;
  // FFmpeg reads "%%" as one literal percent sign, so each one outside the number field is
  // doubled: 50%done becomes 50%%done.
  escapedFolder.replace(QLatin1Char('%'), QStringLiteral("%%"));
  EXPECT_EQ(imageSequenceFfmpegPattern(*found), escapedFolder + QStringLiteral("/a%%d_%04d.p%%ng"));
}

TEST(ImageSequence, FramePaths) {
  struct Case {
    const char* pattern;
    int number;
    const char* path;
  };
  // The width is a minimum, so 123456 keeps its six digits in a %04d field. A huge width is cut to
  // nine digits, which keeps a strange pattern from producing an enormous name.
  const Case cases[] = {{"x_%04d.png", 12, "x_0012.png"},
                        {"x_%04d.png", 123456, "x_123456.png"},
                        {"x_%d.png", 7, "x_7.png"},
                        {"/a%b/x_%03d.png", 5, "/a%b/x_005.png"},
                        {"x_%999999999d.png", 5, "x_000000005.png"}};
  for (const Case& c : cases)
    EXPECT_EQ(imageSequenceFramePath(QString::fromLatin1(c.pattern), c.number), QString::fromLatin1(c.path));
  // The members are pattern, start number and count. A count of 0 gives an empty list, and the run
  // from 8 to 10 crosses into two digits without padding.
  EXPECT_TRUE(imageSequenceFrames(ImageSequence{QStringLiteral("x_%d.png"), 1, 0}).isEmpty());
  EXPECT_EQ(imageSequenceFrames(ImageSequence{QStringLiteral("x_%d.png"), 8, 3}),
            (QStringList{QStringLiteral("x_8.png"), QStringLiteral("x_9.png"), QStringLiteral("x_10.png")}));
}

TEST(ImageSequence, Registry) {
  // Only the addresses matter, as keys of the table. Two elements of one array have a defined
  // address order, which the check of precedence below needs; two separate variables would not.
  const int owners[2] = {};
  const QString path = QStringLiteral("/media/shots/shot_0001.png");
  EXPECT_FALSE(lookupImageSequence(path));
  // The second element registers first, so the later win of the first element cannot come from the
  // order of registration.
  registerImageSequences(&owners[1], {{path, FrameRate{25, 1}}});
  // Lookup resolves "." and ".." in the path, but upper and lower case stay distinct.
  EXPECT_EQ(lookupImageSequence(QStringLiteral("/media/shots/../shots/./shot_0001.png")), (FrameRate{25, 1}));
  EXPECT_FALSE(lookupImageSequence(QStringLiteral("/media/Shots/shot_0001.png")));
  // The owner first in address order wins.
  registerImageSequences(&owners[0], {{path, FrameRate{12, 1}}});
  EXPECT_EQ(lookupImageSequence(path), (FrameRate{12, 1}));
  // Registering again replaces an owner's map, an empty map removes it.
  registerImageSequences(&owners[0], {{QStringLiteral("/other.png"), FrameRate{5, 1}}});
  // The first owner's new map no longer holds this path, so the lookup falls through to the second
  // owner's 25 fps.
  EXPECT_EQ(lookupImageSequence(path), (FrameRate{25, 1}));
  registerImageSequences(&owners[1], {});
  // Removing an owner that is already gone must do no harm.
  registerImageSequences(&owners[1], {});
  EXPECT_FALSE(lookupImageSequence(path));
  EXPECT_EQ(lookupImageSequence(QStringLiteral("/other.png")), (FrameRate{5, 1}));
  // The table outlives this test, so both owners are taken out again before it ends.
  registerImageSequences(&owners[0], {});
  EXPECT_FALSE(lookupImageSequence(QStringLiteral("/other.png")));
}

TEST(ImageSequence, OpensAsOneVideo) {
  // A folder whose name holds a number field of its own.
  const QString first = fx::pictureSequence(QStringLiteral("seq%d%%"), 12);
  ASSERT_FALSE(first.isEmpty());
  // Numbering starts at 1, so picture 11 is the frame with index 10.
  const QString eleventh = imageSequenceFramePath(*detectImageSequence(first), 11);
  VideoDecoder single;
  ASSERT_TRUE(single.open(eleventh));
  // The picture decoded alone is the reference that the sequence must match pixel for pixel.
  const QImage expected = single.frameAtTime(0, QSize());

  const FrameRate rate{24, 1};
  VideoDecoder sequence;
  QString error;
  ASSERT_TRUE(sequence.open(first, &error, false, &rate)) << error.toStdString();
  EXPECT_FALSE(sequence.isStill());
  // 12 pictures at 24 fps last 0.5 s; the rate passed to open decides this, as pictures carry
  // none.
  EXPECT_EQ(sequence.durationUs(), 500000);
  // Frame 10 starts at 416666.67 µs. The integer division gives 416666, still within frame 9, so 1
  // is added to land inside frame 10.
  EXPECT_TRUE(sequence.frameAtTime(10 * 1000000 / 24 + 1, QSize()) == expected);

  // Without a usable rate, or registered at one, the first picture opens alone.
  for (const FrameRate unusable : {FrameRate{0, 1}, FrameRate{25, 0}}) {
    ASSERT_TRUE(sequence.open(first, nullptr, false, &unusable));
    EXPECT_TRUE(sequence.isStill());
  }
  const int owner = 0;
  registerImageSequences(&owner, {{first, FrameRate{0, 0}}});
  // No rate is passed here, so open takes it from the table, where 0/0 counts as unusable.
  ASSERT_TRUE(sequence.open(first, &error)) << error.toStdString();
  EXPECT_TRUE(sequence.isStill());
  registerImageSequences(&owner, {{first, rate}});
  ASSERT_TRUE(sequence.open(first));
  EXPECT_FALSE(sequence.isStill());
  EXPECT_TRUE(sequence.frameAtTime(10 * 1000000 / 24 + 1, QSize()) == expected);
  // The key is the address of a local variable, which later code may reuse, so the entry has to go
  // before the test returns.
  registerImageSequences(&owner, {});

  // A plain picture with a number field in its name is that one picture.
  const QString percent = QFileInfo(first).absolutePath() + QStringLiteral("/50%done.png");
  // As a printf-style pattern "50%done" would contain the field "%d"; the file must be opened
  // under its literal name.
  ASSERT_TRUE(QFile::copy(eleventh, percent));
  VideoDecoder plain;
  ASSERT_TRUE(plain.open(percent, &error)) << error.toStdString();
  EXPECT_TRUE(plain.isStill());
  EXPECT_TRUE(plain.frameAtTime(0, QSize()) == expected);
}

}  // namespace
}  // namespace kd
