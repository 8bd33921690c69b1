/*
 * Makes the test media with the ffmpeg tool, operates the export windows from a timer, and reads
 * results back for comparison. Generated files live in the scratch folder, where the clip and the
 * still are reused by name while extracted frames are written afresh. An ExportDrive has to exist
 * before the export action is triggered, because its ticks do the work while the modal windows
 * hold the caller. Once the export is over, probe() reads the stream facts, and frameOf() with
 * meanDifference() compares pictures.
 */
#include "first_video_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QTest>
#include <cmath>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <gtest/gtest.h>
#include <memory>

#include "export/ui/export_run_dialog.h"
#include "ui/library/media_bin_model.h"
#include "ui/library/media_bin_panel.h"
#include "ui/main_window.h"
#include "ui/timeline/timeline_view.h"

#include "support/test_support.h"

namespace kd::test::first_video {

namespace {

// The file name alone is the cache key: an existing file is returned without looking at the
// arguments, so different arguments need a different name. The output path goes last, where ffmpeg
// expects it.
QString made(const QString& name, const QStringList& arguments) {
  const QString path = QDir(scratchDir()).filePath(name);
  if (QFileInfo::exists(path)) return path;
  return runFfmpeg(arguments + QStringList{path}) ? path : QString();
}

}  // namespace

// 30 fps for 10 s gives 300 frames, with counters 0 to 299. QString::arg replaces only %1 and
// leaves %{frame_num} for drawtext, since a place marker needs a digit after the percent sign.
QString counterClip() {
  const QString font = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
  return made(QStringLiteral("counter.mp4"),
              {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("testsrc2=size=640x360:rate=30:duration=10"), QStringLiteral("-f"), QStringLiteral("lavfi"),
               QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=48000:duration=10"),
               QStringLiteral("-vf"),
               QStringLiteral("drawtext=fontfile=%1:text='%{frame_num}':fontsize=96:fontcolor=white:box=1:"
                              "boxcolor=black:x=16:y=16")
                   .arg(font),
               QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
               QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-pix_fmt"),
               QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest")});
}

// The colour source has no end of its own, so -frames:v 1 is what stops ffmpeg. The 200-pixel
// square is centred: (640 - 200) / 2 = 220 and (360 - 200) / 2 = 80.
QString stillPicture() {
  return made(QStringLiteral("still.png"),
              {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("color=c=0x3060c0:size=640x360,drawbox=x=220:y=80:w=200:h=200:color=yellow:t=fill"),
               QStringLiteral("-frames:v"), QStringLiteral("1")});
}

QString artefactPath(const QString& name) {
  const QString base = qEnvironmentVariable("KD_TEST_BINARY_DIR");
  const QString folder = QDir(base.isEmpty() ? scratchDir() : base).filePath(QStringLiteral("first_video"));
  QDir().mkpath(folder);
  return QDir(folder).filePath(name);
}

ExportDrive::ExportDrive(QString outputPath, QString targetId, std::function<void(QWidget*)> configure)
    : outputPath_(std::move(outputPath)), targetId_(std::move(targetId)), configure_(std::move(configure)) {
  // An output left by an earlier run must not pass for the result of this one.
  QFile::remove(outputPath_);
  timer_.setInterval(50);
  QObject::connect(&timer_, &QTimer::timeout, [this]() { poll(); });
  timer_.start();
}

void ExportDrive::poll() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    // The flag is set before anything is clicked, so the window is filled in and started once. On
    // later ticks a still visible Export window is passed over and the loop can reach the run
    // window.
    if (top->objectName() == QStringLiteral("exportDialog") && !sawDialog) {
      sawDialog = true;
      if (auto* target = top->findChild<QAbstractButton*>(QStringLiteral("dest_") + targetId_);
          target && !targetId_.isEmpty())
        target->click();
      // Runs after the target is picked, so its settings are applied on top of that choice.
      if (configure_) configure_(top);
      if (auto* path = top->findChild<QLineEdit*>(QStringLiteral("exportPath"))) {
        path->setFocus();
        // Typing then replaces whatever path the field already holds.
        path->selectAll();
        QTest::keyClicks(path, outputPath_);
      }
      // The tick ends after this click: the widget list is a snapshot of raw pointers, and a click
      // may destroy some of them.
      if (auto* start = top->findChild<QAbstractButton*>(QStringLiteral("exportStart"))) start->click();
      return;
    }
    if (auto* run = qobject_cast<ExportRunDialog*>(top)) {
      QWidget* progress = run->findChild<QWidget*>(QStringLiteral("exportRunProgress"));
      QWidget* cancel = run->findChild<QWidget*>(QStringLiteral("exportRunCancel"));
      // Both widgets must be visible in the same tick of an unfinished run; once set, the flag
      // stays set.
      if (!run->isFinished() && progress && progress->isVisible() && cancel && cancel->isVisible())
        sawProgressAndCancel = true;
      if (run->isFinished()) {
        sawResult = true;
        if (auto* close = run->findChild<QAbstractButton*>(QStringLiteral("exportRunClose"))) close->click();
        else run->close();
      }
      return;
    }
  }
}

// If ffprobe fails or prints no valid JSON, the result keeps its defaults: empty names and zeros.
Probe probe(const QString& path) {
  QProcess process;
  process.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                                            QStringLiteral("-show_format"), QStringLiteral("-of"),
                                            QStringLiteral("json"), path});
  process.waitForFinished(30000);
  const QJsonObject root = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
  Probe result;
  for (const QJsonValue& value : root.value(QStringLiteral("streams")).toArray()) {
    const QJsonObject stream = value.toObject();
    // The empty codec name marks that no video stream was taken yet, so later ones are ignored;
    // audio works the same way.
    if (stream.value(QStringLiteral("codec_type")).toString() == QStringLiteral("video") && result.videoCodec.isEmpty()) {
      result.videoCodec = stream.value(QStringLiteral("codec_name")).toString();
      result.width = stream.value(QStringLiteral("width")).toInt();
      result.height = stream.value(QStringLiteral("height")).toInt();
      result.pixelFormat = stream.value(QStringLiteral("pix_fmt")).toString();
    } else if (stream.value(QStringLiteral("codec_type")).toString() == QStringLiteral("audio") &&
               result.audioCodec.isEmpty()) {
      result.audioCodec = stream.value(QStringLiteral("codec_name")).toString();
      // ffprobe writes sample_rate and duration as JSON strings, unlike width and height, hence
      // the conversion through toString().
      result.sampleRate = stream.value(QStringLiteral("sample_rate")).toString().toInt();
    }
  }
  result.durationSeconds =
      root.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
  return result;
}

QImage frameOf(const QString& path, int frame) {
  const QString picture = QDir(scratchDir()).filePath(QStringLiteral("frame-%1.png").arg(frame));
  // The name holds only the frame number, so frame 60 of two videos shares frame-60.png; removing
  // it keeps an older picture from being read.
  QFile::remove(picture);
  // The filter counts frames from 0, so 60 is the picture at 2 s in a 30 fps file. The backslash
  // keeps the comma from ending the filter.
  if (!runFfmpeg({QStringLiteral("-i"), path, QStringLiteral("-vf"), QStringLiteral("select=eq(n\\,%1)").arg(frame),
                  QStringLiteral("-frames:v"), QStringLiteral("1"), picture}))
    return {};
  return QImage(picture);
}

// Both images must be non-null. The aspect ratio is ignored so that pictures of different sizes
// compare point by point.
double meanDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32).scaled(160, 90, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QImage y = b.convertToFormat(QImage::Format_RGB32).scaled(160, 90, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  double sum = 0.0;
  for (int row = 0; row < 90; ++row)
    for (int column = 0; column < 160; ++column) {
      const QRgb p = x.pixel(column, row);
      const QRgb q = y.pixel(column, row);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  // Averages over 43200 channel values: a difference of 30 in red alone, everywhere, gives 10.
  return sum / (160.0 * 90.0 * 3.0);
}

// A failed ASSERT leaves only this function, so the caller carries on and has to check the
// timeline itself.
void dragFromBin(MainWindow& window, const QString& mediaId, QPoint from, QPoint to) {
  MediaBinPanel* bin = window.mediaBin();
  const QModelIndex index = bin->model()->index(bin->model()->rowOf(mediaId), 0);
  ASSERT_TRUE(index.isValid());
  std::unique_ptr<QMimeData> payload(bin->model()->mimeData({index}));
  ASSERT_TRUE(payload);
  QWidget* target = window.timelineView()->viewport();
  // The events go straight to the viewport, so this code must keep the order enter, move, drop
  // itself. sendEvent returns after handling, so the payload outlives all three.
  QDragEnterEvent enter(from, Qt::CopyAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDragMoveEvent move(to, Qt::CopyAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  QDropEvent drop(to, Qt::CopyAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  EXPECT_TRUE(drop.isAccepted());
}

bool soundOutputAvailable() { return !QMediaDevices::audioOutputs().isEmpty(); }

}  // namespace kd::test::first_video
