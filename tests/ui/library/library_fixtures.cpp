/*
 * Makes small media files with ffmpeg, imports them and keeps the results for the rest of the
 * process, so tests can ask for the same item repeatedly at little cost. It also fixes the
 * application font, closes modal windows from a timer while a blocking call runs, and saves widget
 * pictures.
 */
#include "ui/library/library_fixtures.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QMap>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "media/media_import_queue.h"
#include "support/test_support.h"

namespace kd::test::library {

namespace {

// The cache is keyed by name alone: a second call with the same name returns the first item and
// ignores its arguments, so each set of arguments needs its own name. The name's extension also
// tells ffmpeg which container to write.
MediaItem importMade(const QString& name, const QStringList& arguments) {
  static QMap<QString, MediaItem> items;
  const auto found = items.constFind(name);
  if (found != items.constEnd()) return *found;
  const QString folder = scratchDir() + QStringLiteral("/library-media");
  QDir().mkpath(folder);
  const QString path = folder + QLatin1Char('/') + name;
  EXPECT_TRUE(runFfmpeg(QStringList(arguments) << path)) << name.toStdString();
  const ImportOutcome outcome = checkImportFile(path);
  EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
  items.insert(name, outcome.item);
  return outcome.item;
}

}  // namespace

MediaItem importedClip() {
  return importMade(QStringLiteral("holiday clip.mp4"),
                    {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30000/1001", "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=48000", "-t", "3", "-c:v", "libx264", "-preset", "ultrafast",
                     "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

MediaItem importedStill() {
  return importMade(QStringLiteral("sunset.png"),
                    {"-f", "lavfi", "-i", "gradients=size=640x360:c0=0xff7a2f:c1=0x3050c0:seed=3", "-frames:v", "1"});
}

MediaItem importedWav() {
  return importMade(QStringLiteral("voice over.wav"),
                    {"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100", "-ac", "2", "-t", "2", "-c:a",
                     "pcm_s16le"});
}

void pinFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSize(9);
  QApplication::setFont(font);
}

int whileClosingModals(const std::function<void()>& action, const std::function<void(QWidget*)>& inspect) {
  int seen = 0;
  QTimer timer;
  timer.setInterval(20);
  // The timer fires inside the event loop that the modal window itself runs, which is how a
  // blocking action gets released. A popup is looked for only when no modal widget is active.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) modal = QApplication::activePopupWidget();
    if (!modal) return;
    ++seen;
    // inspect runs before close(), so it still finds the window open and may answer it first.
    if (inspect) inspect(modal);
    modal->close();
  });
  timer.start();
  action();
  timer.stop();
  return seen;
}

QString saveShot(QWidget* widget, const QString& name) {
  QString folder = qEnvironmentVariable("KD_TEST_BINARY_DIR");
  if (folder.isEmpty()) folder = scratchDir();
  folder += QStringLiteral("/shots");
  QDir().mkpath(folder);
  const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
  widget->grab().save(path);
  return path;
}

}  // namespace kd::test::library
