// The Multicam panel's thumbnails during playback: decodeAngleFrames for four 1080p H.264 cameras at
// tile size (179 x 100, a 400 x 300 panel), the playhead moving 2 frames per job as at 30 fps with the
// 66 ms timer. Prints the median job beside that timer's budget. Goal: at most 1.0 x the budget after
// the first job (which opens the decoders).
//
// Run by hand: multicam_panel_bench.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/bench_timing.h"
#include "smart/ui/multicam_panel.h"
#include "support/test_support.h"

// Generates one clip per camera, then runs decodeAngleFrames in a loop over a moving playhead and
// times each call. The decoder cache outlives the loop, so later jobs reuse what the first one
// opened; that first time is kept out of the median and percentile. A clip that can't be made or a
// null picture ends the run with 1, while a missed goal is only printed and still returns 0.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  constexpr int kCameras = 4;
  constexpr double kBudgetMs = 66.0;
  const char* const colours[kCameras] = {"testsrc2", "smptebars", "rgbtestsrc", "testsrc"};
  std::vector<QString> paths;
  for (int i = 0; i < kCameras; ++i) {
    const QString path = kd::test::scratchDir() + QStringLiteral("/bench-camera-%1.mp4").arg(i);
    // Each clip holds 20 s x 30 = 600 frames, and the playhead stops at frame 300, well before the
    // end. With -g 60, key frames are at most 60 frames apart, so most jobs land between them.
    if (!kd::test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("%1=s=1920x1080:r=30:d=20").arg(QString::fromLatin1(colours[i])),
                              QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                              QStringLiteral("veryfast"), QStringLiteral("-g"), QStringLiteral("60"),
                              QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path})) {
      std::fprintf(stderr, "the ffmpeg tool could not make camera %d\n", i + 1);
      return 1;
    }
    paths.push_back(path);
  }
  auto cache = std::make_shared<kd::AngleDecoderCache>();
  const QSize tile(179, 100);
  std::vector<double> jobsMs;
  double firstMs = 0;
  constexpr int kJobs = 150;  // 300 frames: 10 s of playback
  // The bound is inclusive: job 0 is the opening job, and jobs 1 to 150 give the 150 times in
  // jobsMs.
  for (int job = 0; job <= kJobs; ++job) {
    const qint64 frame = 2 * job;
    std::vector<std::optional<kd::AngleSource>> sources;
    // Microseconds, multiplied before the integer division to keep precision: frame 2 gives
    // 2000000 / 30 = 66666, frame 300 gives 10000000.
    for (const QString& path : paths) sources.push_back(kd::AngleSource{path, frame * 1000000 / 30});
    QElapsedTimer clock;
    clock.start();
    const std::vector<QImage> images = kd::decodeAngleFrames(cache, sources, tile);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    // Checked after the clock is read, so the check costs no measured time.
    for (const QImage& image : images)
      if (image.isNull()) {
        std::fprintf(stderr, "a camera gave no picture at frame %lld\n", static_cast<long long>(frame));
        return 1;
      }
    if (job == 0)
      firstMs = ms;
    else
      jobsMs.push_back(ms);
  }
  const double median = kd::bench::median(jobsMs);
  kd::bench::Figure figure;
  figure.name = QStringLiteral("multicam thumbnails, 4 cameras 1080p H.264 at 179x100, median job");
  figure.value = median;
  figure.peerName = QStringLiteral("thumbnail timer budget");
  figure.peerValue = kBudgetMs;
  figure.goal = QStringLiteral("<= 1.0 x the budget after the first job");
  figure.met = median <= kBudgetMs;
  kd::bench::printFigure(figure);
  kd::bench::Figure first;
  first.name = QStringLiteral("multicam thumbnails, first job (opens the decoders)");
  first.value = firstMs;
  first.peerName = QStringLiteral("thumbnail timer budget");
  first.peerValue = kBudgetMs;
  first.goal = QStringLiteral("none");
  kd::bench::printFigure(first);
  // Shows the slow jobs that a median hides; it has no goal of its own.
  kd::bench::Figure p95;
  p95.name = QStringLiteral("multicam thumbnails, 95th percentile job");
  p95.value = kd::bench::percentile(jobsMs, 0.95);
  p95.peerName = QStringLiteral("thumbnail timer budget");
  p95.peerValue = kBudgetMs;
  p95.goal = QStringLiteral("none");
  kd::bench::printFigure(p95);
  return 0;
}
