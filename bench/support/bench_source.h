#pragma once

// The pictures the picture benchmarks time on, and the ffmpeg tool's runs beside them.
//
// Source pictures are made by the ffmpeg tool at bench time: testsrc2 (or smptehdbars for a
// transition's second picture) at 1920 x 1080, 30 frames a second, scaled to the condition's size,
// with noise=alls=30:allf=t+u on 4:4:4 (on 4:2:0 pairs of dark pixels clip to one black), as a run of moving frames, not one still. Per-pixel passes that map a
// run of equal pixels once would be flattered by flat pictures, so checkSource refuses a source in
// which 2 % or more of the pixels equal their left neighbour.
//
// Peers: the ffmpeg tool started with an argument list over the same frames as raw BGRA, with as many
// filter threads as this process has processors; a filter's figure is its share of a run (the run
// through format=rgba,<filter> minus the run through format=rgba alone) per frame, so process start
// and reading the input do not count.

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace kd::bench {

struct SourceFrames {
  QString pattern;  // "testsrc2" or "smptehdbars"
  QSize size;
  std::vector<QImage> frames;  // ARGB32 premultiplied, opaque
  QString rawPath;             // the frames one after the other as raw BGRA
};

// The share of pixels (0..1) whose colour equals their left neighbour's.
double equalLeftNeighbourShare(const QImage& picture);

// The lavfi graph of the noisy moving pattern at `size`, in 4:4:4 (add the format a caller needs). A
// program that times on a file encoded from it checks the graph's pictures (preparedSource): the
// encoder smooths some of the noise away, which is what a real file does.
QString noisySourceGraph(const QString& pattern, QSize size);

// Makes `count` moving frames of the pattern at `size` in folder. False with *error on failure.
bool makeSourceFrames(const QString& folder, const QString& pattern, QSize size, int count, SourceFrames* out,
                      QString* error);

// Prints "# source check: ..." for the frames and returns whether every frame has fewer than 2 % of
// its pixels equal to their left neighbour and the frames move (at least two, not all the same); a
// program stops when they do not.
bool checkSource(const SourceFrames& source);

// The frames of the condition, made and checked: the pattern at size, count frames; prints why and
// returns false when they cannot be made or fail the check.
bool preparedSource(const QString& folder, const QString& pattern, QSize size, int count, SourceFrames* out);

struct BenchOptions;
// preparedSource at the condition's picture size, 8 frames (2 when quick).
bool conditionSource(const BenchOptions& options, const QString& folder, const QString& pattern, SourceFrames* out);

// The median wall milliseconds of op over runs fresh copies of the frames, taken in turn (frame
// i % count for run i); the copy is not timed.
double medianOnFramesMs(const SourceFrames& source, int runs, const std::function<void(QImage&, int)>& op);

// Wall milliseconds of one ffmpeg run with the arguments (after "-nostdin -v error"); -1 on failure.
double ffmpegWallMs(const QStringList& arguments);

// The input arguments that loop the source's raw frames for ever.
QStringList rawInputArguments(const SourceFrames& source);

// Milliseconds per frame that `graph` adds to `baseline` (both -filter_complex graphs over the
// inputs, each ending in one unlabelled output) over `frames` output frames, with `threads` filter
// threads; the lower of `attempts` runs each. -1 when a run fails.
double ffmpegShareMs(const std::vector<const SourceFrames*>& inputs, const QString& baseline, const QString& graph,
                     int frames, int threads, int attempts);

// share(frames), the milliseconds per frame of a peer over that many frames; when they add up to
// under 300 ms, share again over up to ten times as many, so that the tool's start-up (a few tens of
// milliseconds, varying) does not decide the figure. For peers whose work per frame does not
// depend on how many frames run. -1 when a run fails.
double shareOverEnoughFrames(int frames, const std::function<double(int frames)>& share);

// One filter over one source: format=rgba,<filter> minus format=rgba, over enough frames.
double ffmpegFilterShareMs(const SourceFrames& source, const QString& filter, int frames, int threads, int attempts);

}  // namespace kd::bench
