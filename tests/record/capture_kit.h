#pragma once

// What the capture tests record: their own X server (Xvfb on a free display number), the painter (a
// small program that fills its screen with one colour per second and the frame count), and readers of
// the recorded files through ffprobe and ffmpeg. Every process is this object's child and ends with it.

#include <QColor>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kd::test {

class Xvfb {
 public:
  ~Xvfb();
  // Starts Xvfb at that size; false with the reason when it is not installed or did not come up.
  bool start(const QSize& size, QString* why);
  // ":N".
  const QString& display() const { return display_; }
  // Ends the server at once, as a crash would.
  void kill();

 private:
  std::unique_ptr<QProcess> server_;
  QString display_;
};

class Painter {
 public:
  ~Painter();
  // Runs the painter on the display; true once it shows its first picture.
  bool start(const QString& display);
  void stop();

 private:
  std::unique_ptr<QProcess> process_;
};

// The painter's colour for second n of its run.
QColor painterColour(int second);
// Index of the painter colour nearest to c; -1 when none is near.
int nearestPainterColour(const QColor& c);

struct VideoFacts {
  QString codec;
  QSize size;
  qint64 frames = -1;  // decoded frames
  double fps = 0;      // the stream's average rate
  double start = -1;   // the first picture's time, seconds
};
struct AudioFacts {
  QString codec;
  int sampleRate = 0;
  double seconds = 0;  // from the packets
  double start = -1;   // the first sound's time, seconds
};

VideoFacts probeVideo(const QString& path);
// codec empty when the file has no sound.
AudioFacts probeAudio(const QString& path);
// The centre colour of every frame of the file, in order.
std::vector<QColor> frameColours(const QString& path);
// Seconds from the first to the last picture's time, read from the file's packets (a killed
// recording has no trailer); 0 when none is readable.
double probeDuration(const QString& path);

}  // namespace kd::test
