/*
 * Measures what a piece of audio work costs in processor time, either as a child process or as an
 * FFmpeg filter graph run on the calling thread. Child runs are read from the system's total for
 * finished children, graph runs from the thread's own clock. The graph path builds a graph and its
 * frames, pushes the frames through while draining the output, then keeps the least time of
 * several runs, since other load on the machine only adds to a figure. A negative result stands
 * for failure.
 */
#include "peer_timing.h"

#include <QByteArray>
#include <QProcess>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

namespace kd::bench {

namespace {

// The system adds a child's time to this total only once the child has ended and been waited for,
// so a running process does not show here.
double childrenCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

}  // namespace

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double childCpuMs(const QString& program, const QStringList& arguments) {
  // The wait below has to end before the second reading. Another child reaped in between would be
  // counted as well.
  const double before = childrenCpuMs();
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return -1.0;
  return childrenCpuMs() - before;
}

double ffmpegCpuMs(const QString& file, const QString& filters, int passes) {
  double best = -1.0;
  for (int run = 0; run < 3; ++run) {
    // -stream_loop takes the number of extra repeats: 3 passes give 2, while 1 or less gives 0.
    const double ms = childCpuMs(QStringLiteral("ffmpeg"),
                                 {"-hide_banner", "-loglevel", "error", "-threads", "1", "-filter_threads", "1",
                                  "-benchmark", "-stream_loop", QString::number(std::max(1, passes) - 1), "-i", file,
                                  "-af", filters, "-f", "null", "-"});
    if (ms < 0) return -1.0;
    if (best < 0 || ms < best) best = ms;
  }
  return best;
}

bool pinToOneCore() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  // Pid 0 means the calling thread. Threads and processes it starts later inherit the single core.
  return sched_setaffinity(0, sizeof(one), &one) == 0;
}

namespace {

struct GraphDeleter {
  // Freeing the graph also frees its filter contexts, so the source and sink pointers from
  // makeGraph are valid only while the Graph lives.
  void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
using Graph = std::unique_ptr<AVFilterGraph, GraphDeleter>;

// abuffer -> filters -> abuffersink for interleaved stereo floats, or null.
Graph makeGraph(int sampleRate, const QString& filters, AVFilterContext** source, AVFilterContext** sink) {
  Graph graph(avfilter_graph_alloc());
  if (!graph) return nullptr;
  // Work done on other threads would be missed by the thread clock in timedRun.
  graph->nb_threads = 1;
  const QByteArray args =
      QStringLiteral("time_base=1/%1:sample_rate=%1:sample_fmt=flt:channel_layout=stereo").arg(sampleRate).toUtf8();
  if (avfilter_graph_create_filter(source, avfilter_get_by_name("abuffer"), "in", args.constData(), nullptr,
                                   graph.get()) < 0 ||
      avfilter_graph_create_filter(sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, graph.get()) < 0)
    return nullptr;
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  bool ok = outputs && inputs;
  if (ok) {
    // The names are seen from outside the parsed text: the source's open output feeds the chain's
    // first input, and the chain's last output feeds the sink.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = *source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = *sink;
    ok = avfilter_graph_parse_ptr(graph.get(), filters.toUtf8().constData(), &inputs, &outputs, nullptr) >= 0 &&
         avfilter_graph_config(graph.get(), nullptr) >= 0;
  }
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  return ok ? std::move(graph) : nullptr;
}

// The samples cut into frames of block samples, ready to be handed to the source.
std::vector<AVFrame*> framesOf(const std::vector<float>& samples, int sampleRate, int block) {
  std::vector<AVFrame*> frames;
  const int64_t total = int64_t(samples.size() / 2);
  for (int64_t at = 0; at < total; at += block) {
    AVFrame* frame = av_frame_alloc();
    if (!frame) break;
    frame->format = AV_SAMPLE_FMT_FLT;
    av_channel_layout_default(&frame->ch_layout, 2);
    frame->sample_rate = sampleRate;
    // The last frame may be shorter: 96000 sample frames in blocks of 1024 give 93 full ones and
    // one of 768.
    frame->nb_samples = int(std::min<int64_t>(block, total - at));
    // Counted in sample frames, matching the source's time base of 1/sampleRate.
    frame->pts = at;
    if (av_frame_get_buffer(frame, 0) < 0) {
      av_frame_free(&frame);
      break;
    }
    std::memcpy(frame->data[0], samples.data() + at * 2, size_t(frame->nb_samples) * 2 * sizeof(float));
    frames.push_back(frame);
  }
  return frames;
}

// One timed run: every frame through the graph, the output taken as it comes; -1 on failure.
double timedRun(const std::vector<float>& samples, int sampleRate, int block, const QString& filters) {
  AVFilterContext* source = nullptr;
  AVFilterContext* sink = nullptr;
  Graph graph = makeGraph(sampleRate, filters, &source, &sink);
  if (!graph) return -1.0;
  std::vector<AVFrame*> frames = framesOf(samples, sampleRate, block);
  AVFrame* out = av_frame_alloc();
  bool ok = out != nullptr;
  // The clock starts after the graph and frames are built, so setup is not counted.
  const double start = threadCpuMs();
  const auto drain = [&] {
    while (ok) {
      const int got = av_buffersink_get_frame(sink, out);
      // Needing more input and reaching the end are normal stops; other errors clear ok, which
      // ends the run with -1.
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
      ok = got >= 0;
      av_frame_unref(out);
    }
  };
  for (AVFrame*& frame : frames) {
    // Without a keep-reference flag the source takes over the frame's buffer, so the loop at the
    // end is left with the emptied frame to free.
    ok = ok && av_buffersrc_add_frame_flags(source, frame, 0) >= 0;
    drain();
  }
  // A null frame marks the end of the stream, so filters that hold samples back release them
  // within the timed span.
  ok = ok && av_buffersrc_add_frame_flags(source, nullptr, 0) >= 0;
  drain();
  const double ms = threadCpuMs() - start;
  for (AVFrame*& frame : frames) av_frame_free(&frame);
  av_frame_free(&out);
  return ok ? ms : -1.0;
}

}  // namespace

double filterGraphCpuMs(const std::vector<float>& samples, int sampleRate, int block, const QString& filters) {
  double best = -1.0;
  for (int run = 0; run < 3; ++run) {
    const double ms = timedRun(samples, sampleRate, block, filters);
    if (ms < 0) return -1.0;
    if (best < 0 || ms < best) best = ms;
  }
  return best;
}

double filterGraphShareMs(const std::vector<float>& samples, int sampleRate, int block, const QString& filters) {
  double best = -1.0, bestPassage = -1.0;
  for (int run = 0; run < 5; ++run) {
    const double ms = timedRun(samples, sampleRate, block, filters);
    const double passage = timedRun(samples, sampleRate, block, QStringLiteral("anull"));
    if (ms < 0 || passage < 0) return -1.0;
    if (best < 0 || ms < best) best = ms;
    if (bestPassage < 0 || passage < bestPassage) bestPassage = passage;
  }
  // Each minimum is taken on its own, perhaps from different turns: 12 and 10 ms against 2 and 3
  // ms give 10 - 2 = 8.
  return best - bestPassage;
}

}  // namespace kd::bench
