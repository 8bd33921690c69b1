// Subtitle files, text edits and key words at scale, beside the ffmpeg tool where it does the same.
//
//   - readSubtitleFile and writeSubtitleFile of 100 000 cues (big.srt, about 4.7 MB): milliseconds
//     and peak memory growth, printed next to `ffmpeg -v error -y -i big.srt -f srt /dev/null` on
//     the same file in the same run. Goal: at most 1.0x ffmpeg's time, peak memory under 10x the file.
//   - setSubtitleItemText: 1 000 words rewritten as 1 000 others, and a 1 000-word caption edited by
//     one letter. Goal: under 16 ms per keystroke.
//   - chooseKeyWords on 10 000 items.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

#include "bench/support/bench_row.h"
#include "captions/caption_word_timing.h"
#include "captions/subtitle_file.h"
#include "captions/subtitle_text_edit.h"

namespace {

// Resident memory now and its peak since the last reset, in kB (Linux).
long long statusKb(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(key)) return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
  }
  return -1;
}

void resetPeak() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

struct Measured {
  double ms = 0;
  long long peakGrowthKb = 0;
};

template <typename F>
Measured measure(F&& work) {
  resetPeak();
  const long long before = statusKb("VmRSS:");
  QElapsedTimer timer;
  timer.start();
  work();
  Measured m;
  m.ms = double(timer.nsecsElapsed()) / 1e6;
  m.peakGrowthKb = statusKb("VmHWM:") - before;
  return m;
}

// The file an awk one-liner makes: numbered cues of 40 ms steps with a short text each.
QByteArray bigSrt(int cues) {
  QByteArray bytes;
  bytes.reserve(qsizetype(cues) * 48);
  for (int k = 0; k < cues; ++k) {
    bytes += QByteArray::number(k + 1) + '\n' + kd::subRipTime(qint64(k) * 1000000).toLatin1() + " --> " +
             kd::subRipTime(qint64(k) * 1000000 + 800000).toLatin1() + "\nCue " + QByteArray::number(k) +
             "\n\n";
  }
  return bytes;
}

QString words(int count, const QString& stem) {
  QStringList list;
  for (int k = 0; k < count; ++k) list << stem + QString::number(k);
  return list.join(u' ');
}

// The reader and the writer on the big file, beside ffmpeg's read of it.
void timeFileRows(const kd::bench::BenchOptions& options, const QTemporaryDir& dir, const QString& path, double fileMb) {
  // ffmpeg first: the child's peak memory comes from the kernel's account of waited-for children.
  QProcess ffmpeg;
  QElapsedTimer timer;
  timer.start();
  ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                          QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("srt"),
                                          QStringLiteral("/dev/null")});
  const bool ran = ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
  const double ffmpegMs = double(timer.nsecsElapsed()) / 1e6;
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);

  kd::SubtitleFileResult result;
  const Measured read = measure([&] { result = kd::readSubtitleFile(path, kd::FrameRate{25, 1}); });
  const Measured write = measure([&] {
    kd::writeSubtitleFile(dir.filePath(QStringLiteral("out.srt")), result.items, kd::FrameRate{25, 1}, nullptr);
  });

  kd::bench::Row memory;
  memory.name = QStringLiteral("subtitle reader peak memory");
  memory.unit = QStringLiteral("MB");
  memory.figure = double(read.peakGrowthKb) / 1000.0;
  memory.limit(QStringLiteral("file size"), fileMb, 10);
  memory.why(QStringLiteral("the whole file is held as text with a view per line, and every item's strings beside it"));
  memory.note = QStringLiteral("%1 items; ffmpeg's whole process peaked at %2 MB")
                    .arg(result.items.size())
                    .arg(double(children.ru_maxrss) / 1000.0, 0, 'f', 1);
  kd::bench::printRow(options, memory);
  kd::bench::Row readTime;
  readTime.name = QStringLiteral("readSubtitleFile");
  readTime.figure = read.ms;
  readTime.peer(QStringLiteral("ffmpeg -i big.srt -f srt /dev/null"), ran ? ffmpegMs : -1);
  readTime.why(QStringLiteral("every cue's text is decoded, checked and stored as an item with its own strings"));
  kd::bench::printRow(options, readTime);
  kd::bench::Row writeTime;
  writeTime.name = QStringLiteral("writeSubtitleFile");
  writeTime.figure = write.ms;
  writeTime.limit(QStringLiteral("none"), 0);
  writeTime.noGoal = QStringLiteral("reported; peak growth %1 MB").arg(double(write.peakGrowthKb) / 1000.0, 0, 'f', 1);
  kd::bench::printRow(options, writeTime);
}

// Milliseconds of one text edit with word carry-over, the mean of `repeats`.
double timedEdit(const QString& before, const QString& after, int repeats) {
  kd::SubtitleItem item;
  item.start = 0;
  item.end = 100000;
  item.text = before;
  for (qsizetype k = 0, n = kd::captionWords(before).size(); k < n; ++k) item.words.push_back(k * 10);
  item.unsure = {1, 5, 500};
  QElapsedTimer t;
  qint64 total = 0;
  for (int r = 0; r < repeats; ++r) {
    kd::SubtitleItem copy = item;
    t.start();
    kd::setSubtitleItemText(copy, after);
    total += t.nsecsElapsed();
  }
  return double(total) / 1e6 / repeats;
}

void printEditRow(const kd::bench::BenchOptions& options, const QString& name, double ms) {
  kd::bench::Row row;
  row.name = name;
  row.figure = ms;
  row.limit(QStringLiteral("one keystroke"), 16);
  row.why(QStringLiteral("the words of the old and new text are matched to carry their times over"));
  kd::bench::printRow(options, row);
}

void timeEditRows(const kd::bench::BenchOptions& options) {
  printEditRow(options, QStringLiteral("setSubtitleItemText, 1000 words rewritten as 1000 others"),
               timedEdit(words(1000, QStringLiteral("old")), words(1000, QStringLiteral("new")), options.quick ? 2 : 20));
  const QString caption = words(1000, QStringLiteral("word"));
  QString typed = caption;
  typed.insert(typed.size() / 2, u'x');
  printEditRow(options, QStringLiteral("setSubtitleItemText, 1000-word caption, one letter typed"),
               timedEdit(caption, typed, options.quick ? 5 : 200));
}

// Key words over many captions.
void timeKeyWordsRow(const kd::bench::BenchOptions& options) {
  std::vector<kd::SubtitleItem> items;
  for (int k = 0; k < 10000; ++k) {
    kd::SubtitleItem item;
    item.start = qint64(k) * 30;
    item.end = item.start + 30;
    item.text = QStringLiteral("We met Anna in Berlin in %1, really something").arg(1900 + k % 200);
    items.push_back(std::move(item));
  }
  QElapsedTimer keys;
  keys.start();
  kd::chooseKeyWords(items, {QStringLiteral("Kadrelino")}, 25.0);
  kd::bench::Row row;
  row.name = QStringLiteral("chooseKeyWords, 10000 items");
  row.figure = double(keys.nsecsElapsed()) / 1e6;
  row.limit(QStringLiteral("none"), 0);
  row.noGoal = QStringLiteral("reported: run once per captions pass, not per frame");
  kd::bench::printRow(options, row);
}

}  // namespace

int main(int argc, char** argv) {
  const kd::bench::BenchOptions options = kd::bench::startBench(argc, argv, "bench_captions");
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("big.srt"));
  // About 16 MB of short cues (1 MB when quick).
  const int cues = options.quick ? 22000 : 340000;
  const QByteArray bytes = bigSrt(cues);
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return 1;
  }
  const double fileMb = double(bytes.size()) / 1e6;
  kd::bench::printNote(QStringLiteral("big.srt: %1 cues, %2 MB").arg(cues).arg(fileMb, 0, 'f', 2));
  timeFileRows(options, dir, path, fileMb);
  timeEditRows(options);
  timeKeyWordsRow(options);
  return kd::bench::finishBench();
}
