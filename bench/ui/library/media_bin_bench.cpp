// The media bin model's rebuild for 10,000 media items after one search keystroke (goal: under 16 ms,
// one frame at 60 Hz), with the full list and with a narrowing search.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "bench/support/bench_row.h"
#include "media/file_fingerprint.h"
#include "model/document/project_document.h"
#include "ui/library/media_bin_model.h"
#include "ui/library/missing_media_dialog.h"

namespace {

// 10,000 media items of a few codecs, one in seven sound only.
void fillBin(kd::ProjectDocument& document) {
  const char* codecs[] = {"h264", "hevc", "prores", "vp9"};
  for (int i = 0; i < 10000; ++i) {
    kd::MediaItem item;
    item.id = QStringLiteral("media-%1").arg(i);
    item.name = QStringLiteral("Clip %1 of the day.mp4").arg(i);
    // A hundred items share each folder, so item 1234 lies in "Shoot 12".
    item.path = QStringLiteral("/home/user/Videos/Shoot %1/Clip %2 of the day.mp4").arg(i / 100).arg(i);
    item.info.type = i % 7 == 0 ? kd::MediaType::Audio : kd::MediaType::Video;
    item.info.durationUs = 1000000LL * (i % 600);
    // Only the type and this flag mark an item as sound only; the picture size and video codec
    // below are filled in for those items as well.
    item.info.hasVideo = item.info.type == kd::MediaType::Video;
    item.info.hasAudio = true;
    item.info.width = 1920;
    item.info.height = 1080;
    item.info.videoCodec = QString::fromLatin1(codecs[i % 4]);
    item.info.audioCodec = QStringLiteral("aac");
    item.fileSize = 1000000LL * i;
    document.addMedia(item);
  }
}

void timeSearchRows(const kd::bench::BenchOptions& options, kd::MediaBinModel& model) {
  const QString keystrokes[] = {QStringLiteral("c"), QStringLiteral("cl"), QStringLiteral("clip 12"),
                                QStringLiteral("hevc 1080"), QString()};
  for (const QString& text : keystrokes) {
    std::vector<double> ms;
    // At least one run is needed, because the median and the worst value are read from the list
    // without a check for empty.
    for (int run = 0; run < options.runsOr(20); ++run) {
      QElapsedTimer timer;
      timer.start();
      model.setSearchText(text);
      ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Sorting serves both figures: with 20 runs, ms[10] is the upper of the two middles and
    // ms.back() is the slowest.
    std::sort(ms.begin(), ms.end());
    kd::bench::Row row;
    row.name = QStringLiteral("media bin rebuild, 10000 items, search \"%1\"").arg(text);
    row.figure = ms[ms.size() / 2];
    row.limit(QStringLiteral("one frame"), 16);
    // The row count is read after the runs, while the model still holds this round's search text,
    // so it tells how many items that text left.
    row.why(QStringLiteral("every item's kept, case-folded search text matched against the query, %1 rows in the kept name order")
                .arg(model.rowCount()));
    row.note = QStringLiteral("worst %1 ms").arg(ms.back(), 0, 'f', 2);
    kd::bench::printRow(options, row);
  }
}

// The missing-media folder search: `files` small files in folders of 200, 50 missing items of which
// ten share a name with a file there and five lie there under another name.
void timeFolderSearch(const kd::bench::BenchOptions& options, int files) {
  QTemporaryDir folder;
  for (int i = 0; i < files; ++i) {
    const QString sub = folder.filePath(QStringLiteral("d%1").arg(i / 200));
    // The first file of each 200 creates the folder the next 199 need: file 200 opens d1. Without
    // it, opening them for writing would fail.
    if (i % 200 == 0) QDir().mkpath(sub);
    QFile file(sub + QStringLiteral("/f%1.mp4").arg(i));
    // Lengths repeat while contents differ: files 1007 and 1057 both hold a four-digit number
    // eight times, 32 bytes each. Size alone therefore cannot tell such files apart.
    if (file.open(QIODevice::WriteOnly)) file.write(QByteArray::number(i).repeated(1 + i % 50));
  }
  kd::ProjectDocument missing;
  for (int i = 0; i < 50; ++i) {
    // 397 shares no factor with 2000 or 20000, so the 50 items point at 50 different files. With
    // 2000 files, i = 6 gives 2382 % 2000 = 382, which is d1/f382.mp4.
    const int source = i * 397 % files;
    const QString real = folder.filePath(QStringLiteral("d%1/f%2.mp4").arg(source / 200).arg(source));
    kd::MediaItem item;
    item.id = QStringLiteral("m%1").arg(i);
    item.name = i < 10 ? QStringLiteral("f%1.mp4").arg(source) : QStringLiteral("gone%1.mp4").arg(i);
    item.path = QStringLiteral("/nowhere/") + item.name;
    // Items 0 to 9 keep the real name, fingerprint and size, and items 10 to 14 only the
    // fingerprint and size. The other 35 get a made-up fingerprint and a size far above the few
    // hundred bytes that the files here reach, so nothing in the folder matches them.
    item.fingerprint = i < 15 ? kd::fileFingerprint(real) : QStringLiteral("fp1:%1").arg(i, 40, 10, QLatin1Char('0'));
    item.fileSize = i < 15 ? QFileInfo(real).size() : 123456789 + i;
    item.missing = true;
    missing.addMedia(item);
  }
  // The clock starts after the files are written and the fingerprints taken, so only the search is
  // timed.
  QElapsedTimer timer;
  timer.start();
  const kd::RelinkMap found = kd::findMissingMediaInFolder(&missing, folder.path());
  const double seconds = timer.nsecsElapsed() / 1e9;
  kd::bench::Row row;
  row.name = QStringLiteral("missing-media folder search");
  row.unit = QStringLiteral("files/s");
  row.better = kd::bench::Better::Higher;
  // This is a rate, unlike the other rows, hence Better::Higher: 20000 files in 0.5 s would give
  // 40000 files/s.
  row.figure = files / seconds;
  row.limit(QStringLiteral("none"), 0);
  // Fifteen is the number of items that have a real counterpart, ten by name and five by content
  // only, so a lower count shows that the search missed some.
  row.noGoal = QStringLiteral("%1 found of 15").arg(found.size());
  kd::bench::printRow(options, row);
}

}  // namespace

int main(int argc, char** argv) {
  const kd::bench::BenchOptions options = kd::bench::startBench(argc, argv, "bench_ui_library");
  QCoreApplication application(argc, argv);
  kd::ProjectDocument document;
  // The document is filled before the model is created, which keeps the 10,000 inserts out of
  // every timing.
  fillBin(document);
  kd::MediaBinModel model(&document, nullptr);
  model.setSortMode(0);
  timeSearchRows(options, model);
  // 20,000 files in 100 folders (2,000 when quick).
  timeFolderSearch(options, options.quick ? 2000 : 20000);
  return kd::bench::finishBench();
}
