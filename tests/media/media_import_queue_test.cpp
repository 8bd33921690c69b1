// Importing: expanding picked paths, importing one file, and the queue's batches and signals.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <vector>

#include "media/file_fingerprint.h"
#include "media/image_sequence.h"
#include "media/media_fixtures.h"
#include "media/media_import_queue.h"

namespace kd {
namespace {

namespace fx = kd::test::media;

QString native(const QString& path) {
  return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// Records a queue's signals in the order they come.
struct Recorder {
  struct Event {
    int batch;
    QString kind;  // "file" or "finished"
    ImportOutcome outcome;
    int succeeded = 0;
    int failed = 0;
  };
  std::vector<Event> events;

  // The queue is also the context object, so both connections end with it and the lambdas run in
  // its thread, where the list needs no lock. They hold a pointer to this recorder, which must not
  // be moved while signals can arrive.
  explicit Recorder(MediaImportQueue& queue) {
    QObject::connect(&queue, &MediaImportQueue::fileImported, &queue,
                     [this](int batch, const ImportOutcome& o) {
                       events.push_back({batch, QStringLiteral("file"), o});
                     });
    QObject::connect(&queue, &MediaImportQueue::batchFinished, &queue, [this](int batch, int ok, int failed) {
      events.push_back({batch, QStringLiteral("finished"), {}, ok, failed});
    });
  }

  bool finished(int batch) const {
    for (const Event& e : events)
      if (e.batch == batch && e.kind == QLatin1String("finished")) return true;
    return false;
  }

  // Filters without reordering, so an index into the result is the place at which that signal of
  // the batch arrived.
  std::vector<Event> of(int batch) const {
    std::vector<Event> list;
    for (const Event& e : events)
      if (e.batch == batch) list.push_back(e);
    return list;
  }
};

// Runs the calling thread's event loop, through which the queue's signals come, until the
// condition holds or 60 seconds pass. The condition is asked once more at the end, so one met in
// the last round still counts; false means a timeout.
bool spinUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return done();
}

TEST(ExpandImportPaths, FoldersFlattenInPlace) {
  const QString folder = fx::freshPath(QStringLiteral("picked"));
  QDir().mkpath(folder + QStringLiteral("/deeper"));
  // The files stay empty, so expansion can only go by their names. An extension in capitals is
  // accepted, while notes.txt and the hidden clip are dropped from the folder.
  const QStringList names = {"b.MP4", "a.png", "deeper/C.wav", "notes.txt", ".hidden.mp4"};
  for (const QString& name : names) {
    QFile file(folder + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const QString loose = fx::freshPath(QStringLiteral("loose.txt"));
  QFile(loose).open(QIODevice::WriteOnly);
  // A file named directly is kept even with an extension that is dropped inside a folder:
  // loose.txt stays, notes.txt does not. A path keeps the place of its first mention, so the
  // second loose.txt and both direct spellings of a.png add nothing.
  const QStringList expanded = expandImportPaths(
      {loose, folder, folder + QStringLiteral("/a.png"), loose, folder + QStringLiteral("/./a.png")});
  // Found both in the folder and named directly (in any spelling), a file is listed once.
  EXPECT_EQ(expanded,
            (QStringList{loose, folder + QStringLiteral("/a.png"), folder + QStringLiteral("/b.MP4"),
                         folder + QStringLiteral("/deeper/C.wav")}));
}

TEST(CheckImportFile, ChecksInOrder) {
  const QString folder = fx::freshPath(QStringLiteral("a folder"));
  QDir().mkpath(folder);
  struct Case {
    QString path;
    QString error;
  };
  // An empty error marks the missing file, whose sentence the loop builds from the row's own path.
  // The folder gets the not-found sentence too, although it exists. The empty file is told apart
  // from the one holding text: its size is reported, not a failure to read it.
  const Case cases[] = {
      {folder, QStringLiteral("File not found: ") + native(folder)},
      {fx::freshPath(QStringLiteral("gone.mp4")), QString()},
      {fx::emptyFile(), native(fx::emptyFile()) + QStringLiteral(" is empty (0 bytes).")},
      {fx::textAsMp4(),
       native(fx::textAsMp4()) + QStringLiteral(" is not a video, sound or picture file that "
                                                "Kadrelino can read, or the file is damaged.")},
  };
  for (const Case& c : cases) {
    const ImportOutcome outcome = checkImportFile(c.path);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.path, QFileInfo(c.path).absoluteFilePath());
    EXPECT_EQ(outcome.error,
              c.error.isEmpty() ? QStringLiteral("File not found: ") + native(c.path) : c.error);
  }

  const ImportOutcome video = checkImportFile(fx::h264Aac());
  ASSERT_TRUE(video.ok) << video.error.toStdString();
  EXPECT_TRUE(video.error.isEmpty());
  EXPECT_EQ(video.item.path, fx::h264Aac());
  EXPECT_EQ(video.item.name, QStringLiteral("h264_aac.mp4"));
  EXPECT_EQ(video.item.fileSize, QFileInfo(fx::h264Aac()).size());
  EXPECT_EQ(video.item.fingerprint, fileFingerprint(fx::h264Aac()));
  EXPECT_EQ(video.item.info.type, MediaType::Video);
  EXPECT_EQ(video.item.info.width, 320);
  EXPECT_FALSE(video.item.imageSequence);
  EXPECT_EQ(video.item.id.size(), 36);
  // The id is made anew on each call and does not depend on the file, so importing one file twice
  // gives two distinct items.
  EXPECT_NE(checkImportFile(fx::h264Aac()).item.id, video.item.id);
}

TEST(CheckImportFile, ImageSequences) {
  const QString first = fx::pictureSequence(QStringLiteral("import_seq"), 10);
  ASSERT_FALSE(first.isEmpty());
  const FrameRate rate{12, 1};
  const ImportOutcome outcome = checkImportFile(first, &rate);
  ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
  EXPECT_TRUE(outcome.item.imageSequence);
  EXPECT_EQ(outcome.item.info.type, MediaType::Video);
  EXPECT_EQ(outcome.item.info.frameRate, rate);
  // The size covers all ten pictures, but the fingerprint checked below comes from the first
  // picture alone.
  qint64 total = 0;
  for (const QString& frame : imageSequenceFrames(*detectImageSequence(first)))
    total += QFileInfo(frame).size();
  EXPECT_EQ(outcome.item.fileSize, total);
  EXPECT_EQ(outcome.item.fingerprint, fileFingerprint(first));

  // The pictures are numbered from 1, so number 10 is the last. Named as the start together with a
  // rate, it is refused instead of being imported as a single picture.
  const QString last = imageSequenceFramePath(*detectImageSequence(first), 10);
  const ImportOutcome lone = checkImportFile(last, &rate);
  EXPECT_FALSE(lone.ok);
  EXPECT_TRUE(
      lone.error.startsWith(native(last) + QStringLiteral(" is not the first picture of a sequence.")));
}

TEST(MediaImportQueue, BatchesReportInOrder) {
  MediaImportQueue queue;
  EXPECT_GE(queue.maxThreadCount(), 1);
  EXPECT_LE(queue.maxThreadCount(), 4);
  Recorder recorder(queue);

  // A batch without files still takes a number and ends with its own finished signal, counting 0
  // and 0.
  const int empty = queue.enqueue({});
  EXPECT_TRUE(recorder.events.empty());  // never inside enqueue
  const QStringList files = {fx::h264Aac(),  fx::emptyFile(), fx::wavStereo(), fx::textAsMp4(),
                             fx::pngAlpha(), fx::mpeg2Ntsc(), fx::opus()};
  const int full = queue.enqueue(files);
  const int second = queue.enqueue({fx::jpegRotated()});
  EXPECT_EQ(full, empty + 1);
  EXPECT_EQ(second, full + 1);
  ASSERT_TRUE(spinUntil(
      [&] { return recorder.finished(empty) && recorder.finished(full) && recorder.finished(second); }));

  ASSERT_EQ(recorder.of(empty).size(), 1u);
  EXPECT_EQ(recorder.of(empty)[0].succeeded, 0);
  EXPECT_EQ(recorder.of(empty)[0].failed, 0);

  const std::vector<Recorder::Event> batch = recorder.of(full);
  // Seven files give eight events, the last being the finished signal. Up to four threads may work
  // at once, yet the file signals must follow the order of the list, not the order in which
  // imports end.
  ASSERT_EQ(batch.size(), size_t(files.size()) + 1);
  for (qsizetype i = 0; i < files.size(); ++i) {
    EXPECT_EQ(batch[size_t(i)].kind, QStringLiteral("file"));
    EXPECT_EQ(batch[size_t(i)].outcome.path, files[i]);
  }
  // Files 1 and 3, the empty one and the text, fail without stopping the batch, which leaves 5
  // successes and 2 failures.
  const bool expectedOk[] = {true, false, true, false, true, true, true};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(batch[i].outcome.ok, expectedOk[i]) << i;
  EXPECT_EQ(batch.back().kind, QStringLiteral("finished"));
  EXPECT_EQ(batch.back().succeeded, 5);
  EXPECT_EQ(batch.back().failed, 2);
  EXPECT_EQ(recorder.of(second).front().outcome.item.info.type, MediaType::Image);
}

TEST(MediaImportQueue, NumberedPicturesImportOneByOne) {
  const QString first = fx::pictureSequence(QStringLiteral("queue_seq"), 5);
  ASSERT_FALSE(first.isEmpty());
  MediaImportQueue queue;
  Recorder recorder(queue);
  // No rate is passed here, so five numbered pictures stay five images: five file signals and one
  // finished signal make the 6 events.
  const int batch = queue.enqueue(expandImportPaths({QFileInfo(first).absolutePath()}));
  ASSERT_TRUE(spinUntil([&] { return recorder.finished(batch); }));
  const std::vector<Recorder::Event> events = recorder.of(batch);
  ASSERT_EQ(events.size(), 6u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_TRUE(events[i].outcome.ok);
    EXPECT_EQ(events[i].outcome.item.info.type, MediaType::Image);
    EXPECT_FALSE(events[i].outcome.item.imageSequence);
  }
}

TEST(MediaImportQueue, DestroyingTheQueueDropsWhatIsLeft) {
  Recorder* recorder = nullptr;
  {
    MediaImportQueue queue;
    // Lives on the heap because it must outlast the queue: a signal sent during the queue's
    // destruction would otherwise write into a recorder that is gone.
    recorder = new Recorder(queue);
    QStringList many;
    for (int i = 0; i < 40; ++i) many.append(fx::h264Aac());
    // The event loop does not run between this call and the queue's destructor, so the destructor
    // meets a batch of which nothing has been reported.
    queue.enqueue(many);
  }
  // Nothing arrives for a queue that is gone, and nothing crashes.
  QCoreApplication::processEvents();
  EXPECT_TRUE(recorder->events.empty());
  delete recorder;
}

}  // namespace
}  // namespace kd
