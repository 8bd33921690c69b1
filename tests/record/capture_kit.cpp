/*
 * Runs the child processes the capture tests need and reads recorded files back through
 * command-line tools. A test starts the X server first and hands its display() to Painter::start,
 * which passes it to the painting program in its environment. Both classes own their child through
 * a QProcess that endProcess shuts down. The readers share no state: each one blocks in runFor
 * until its tool ends and parses the text or pixels printed, so a tool that cannot run shows up as
 * empty, zero or -1 results rather than as an error.
 */
#include "record/capture_kit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

#include "tests/test_paths.h"

namespace kd::test {

namespace {

// Gives the child up to 3 s to leave after terminate(), then up to 3 s more after kill(). A null
// pointer is accepted and the pointer is null afterwards, so it may be called twice or for a child
// that was never started.
void endProcess(std::unique_ptr<QProcess>& process) {
  if (!process) return;
  if (process->state() != QProcess::NotRunning) {
    process->terminate();
    if (!process->waitForFinished(3000)) {
      process->kill();
      process->waitForFinished(3000);
    }
  }
  process.reset();
}

// Returns empty output both when the program cannot start and when it overruns the timeout. The
// exit code is not consulted: a tool that stops on an error still yields what it printed.
QByteArray runFor(const QString& program, const QStringList& arguments, int timeoutMs = 60000) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished(1000);
    return {};
  }
  return process.readAllStandardOutput();
}

// The '=' is part of the match, so "width" finds "width=1280" and returns "1280" but ignores a
// longer key that begins alike. A missing key gives an empty string, which the callers' number
// conversions turn into 0 with ok false.
QString valueOf(const QByteArray& text, const QString& key) {
  for (const QByteArray& line : text.split('\n')) {
    const QString l = QString::fromUtf8(line).trimmed();
    if (l.startsWith(key + '=')) return l.mid(key.size() + 1);
  }
  return {};
}

}  // namespace

Xvfb::~Xvfb() { endProcess(server_); }

bool Xvfb::start(const QSize& size, QString* why) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (program.isEmpty()) {
    *why = QStringLiteral("Xvfb is not installed");
    return false;
  }
  // A display number of this process's own, away from xvfb-run's (99 and up from there).
  for (int attempt = 0; attempt < 20; ++attempt) {
    // The remainder lies in 0..2999, so displays run from 300 to 3299. Process 1000 tries 1300
    // first, then 1313; neighbouring process ids start 7 apart.
    const int number = 300 + int((::getpid() * 7 + attempt * 13) % 3000);
    const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
    // Either file marks the number as taken, even if a dead server left it behind, so the next
    // attempt moves on.
    if (QFileInfo::exists(socket) || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) continue;
    server_ = std::make_unique<QProcess>();
    server_->setProcessChannelMode(QProcess::ForwardedChannels);
    display_ = QStringLiteral(":%1").arg(number);
    server_->start(program, {display_, QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    // The executable was found but would not launch; another display number would not change that.
    if (!server_->waitForStarted(5000)) break;
    QElapsedTimer waited;
    waited.start();
    // A started process does not yet accept clients. The socket file is the sign that it listens,
    // polled every 20 ms for at most 10 s.
    while (!QFileInfo::exists(socket) && server_->state() == QProcess::Running && waited.elapsed() < 10000)
      QThread::msleep(20);
    if (QFileInfo::exists(socket)) return true;
    endProcess(server_);
  }
  *why = QStringLiteral("Xvfb did not start");
  return false;
}

// Skips terminate() so the server gets no chance to close down in order. The QProcess object
// stays, and the destructor's endProcess later frees it.
void Xvfb::kill() {
  if (server_ && server_->state() != QProcess::NotRunning) {
    server_->kill();
    server_->waitForFinished(3000);
  }
}

Painter::~Painter() { stop(); }

bool Painter::start(const QString& display) {
  process_ = std::make_unique<QProcess>();
  // The child inherits the test's environment, but these two entries force it onto the given X
  // display even if the test itself runs on another Qt platform. They must be set before the
  // process starts.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), display);
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  process_->setProcessEnvironment(environment);
  process_->setProcessChannelMode(QProcess::SeparateChannels);
  // Where the build made the painter (tests/test_paths.h), for the tests of every folder.
  const QString program = QStringLiteral(KD_CAPTURE_PAINTER_PATH);
  process_->start(QFileInfo::exists(program) ? program : QCoreApplication::applicationDirPath() + "/kd_capture_painter",
                  {});
  if (!process_->waitForStarted(5000)) return false;
  // The painter prints "shown" once its first picture is on the screen.
  QElapsedTimer waited;
  waited.start();
  QByteArray said;
  // Output is accumulated because "shown" may arrive split over two reads. The short 100 ms waits
  // let the 15 s limit and an early exit of the painter be noticed.
  while (!said.contains("shown") && waited.elapsed() < 15000 && process_->state() == QProcess::Running) {
    process_->waitForReadyRead(100);
    said += process_->readAllStandardOutput();
  }
  return said.contains("shown");
}

void Painter::stop() { endProcess(process_); }

QColor painterColour(int second) {
  static const QColor colours[] = {QColor(220, 40, 40), QColor(40, 200, 60), QColor(40, 80, 230),
                                   QColor(230, 210, 40), QColor(200, 40, 210), QColor(40, 210, 210)};
  // The colours repeat every six seconds, so second 7 looks like second 1. Adding 6 before the
  // second remainder keeps negative input in range: -1 becomes 5.
  return colours[((second % 6) + 6) % 6];
}

int nearestPainterColour(const QColor& c) {
  for (int i = 0; i < 6; ++i) {
    const QColor p = painterColour(i);
    // The three channel differences are summed: (210, 50, 60) is 10 + 10 + 20 = 40 away from the
    // first colour and gives 0, while black is at least 300 away from each colour and gives -1.
    if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 90) return i;
  }
  return -1;
}

VideoFacts probeVideo(const QString& path) {
  // Counting frames makes ffprobe decode the whole stream, so the number is what really decodes,
  // not what a header claims; the time grows with the file.
  const QByteArray out = runFor(QStringLiteral("ffprobe"),
                                {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                 "stream=codec_name,width,height,nb_read_frames,avg_frame_rate,start_time", "-of",
                                 "default=nw=1", path});
  VideoFacts facts;
  facts.codec = valueOf(out, "codec_name");
  facts.size = QSize(valueOf(out, "width").toInt(), valueOf(out, "height").toInt());
  bool ok = false;
  facts.frames = valueOf(out, "nb_read_frames").toLongLong(&ok);
  // A failed conversion yields 0, which would look like a stream without frames; -1 keeps
  // "unknown" apart.
  if (!ok) facts.frames = -1;
  // The rate comes as a fraction: "30000/1001" gives about 29.97. A denominator of 0, as in "0/0",
  // leaves fps at 0.
  const QStringList rate = valueOf(out, "avg_frame_rate").split('/');
  if (rate.size() == 2 && rate[1].toDouble() > 0) facts.fps = rate[0].toDouble() / rate[1].toDouble();
  facts.start = valueOf(out, "start_time").toDouble(&ok);
  if (!ok) facts.start = -1;
  return facts;
}

AudioFacts probeAudio(const QString& path) {
  const QByteArray out = runFor(QStringLiteral("ffprobe"),
                                {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                 "stream=codec_name,sample_rate,start_time", "-of", "default=nw=1", path});
  AudioFacts facts;
  facts.codec = valueOf(out, "codec_name");
  facts.sampleRate = valueOf(out, "sample_rate").toInt();
  bool ok = false;
  facts.start = valueOf(out, "start_time").toDouble(&ok);
  if (!ok) facts.start = -1;
  if (facts.codec.isEmpty()) return facts;
  const QByteArray packets = runFor(QStringLiteral("ffprobe"),
                                    {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                     "packet=duration_time", "-of", "csv=p=0", path});
  // Adding up packet durations needs no total from the container. Blank or unreadable lines
  // convert to 0 and add nothing.
  for (const QByteArray& line : packets.split('\n')) facts.seconds += line.trimmed().toDouble();
  return facts;
}

std::vector<QColor> frameColours(const QString& path) {
  // Cuts out the middle quarter of the width and height (the offset 3/8 is half of the remaining
  // 3/4) and shrinks it to one pixel, so each frame becomes three bytes. On a 1280x720 picture the
  // cut starts at 480,270, clear of the painter's count in the corner.
  const QByteArray raw = runFor(QStringLiteral("ffmpeg"),
                                {"-v", "error", "-i", path, "-vf", "crop=iw/4:ih/4:iw*3/8:ih*3/8,scale=1:1",
                                 "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                                120000);
  std::vector<QColor> colours;
  // Stops before an incomplete last pixel. The quint8 casts matter where char is signed: 220 would
  // otherwise arrive as -36.
  for (int i = 0; i + 2 < raw.size(); i += 3)
    colours.emplace_back(quint8(raw[i]), quint8(raw[i + 1]), quint8(raw[i + 2]));
  return colours;
}

double probeDuration(const QString& path) {
  const QByteArray packets = runFor(QStringLiteral("ffprobe"),
                                    {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                     "packet=pts_time", "-of", "csv=p=0", path});
  // Packets may be stored in decoding order, so the smallest and largest times are sought instead
  // of the first and last lines. The start values leave last below first when nothing is readable,
  // giving 0. The last picture's own duration is not included: 30 pictures at 30 per second give
  // about 0.967.
  double first = 1e18;
  double last = -1;
  for (const QByteArray& line : packets.split('\n')) {
    bool ok = false;
    const double t = line.trimmed().toDouble(&ok);
    if (ok) {
      first = std::min(first, t);
      last = std::max(last, t);
    }
  }
  return last >= first ? last - first : 0;
}

}  // namespace kd::test
