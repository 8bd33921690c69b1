// The stylize, keying, weather, border and look rows and the slow-motion blends, one frame each on
// the condition's noisy moving source (testsrc2 with noise, made by the ffmpeg tool) on the effects
// pool, each followed in the same run by the ffmpeg tool's nearest filter on the same frames with as
// many threads. Goal at A: at most the frame budget and at most the filter; at B: at most the filter.
//
// Run by hand: bench_effect_families [--condition A|B] [--quick] [--runs N] [ids]. ids is a
// comma-separated list of rows (plain and morph for the blends); all rows when absent.

#include <QGuiApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

#include "bench/render/effects/effect_rows.h"
#include "bench/support/bench_row.h"
#include "bench/support/bench_source.h"
#include "bench/support/bench_timing.h"
#include "render/effect_catalogue.h"
#include "render/effects/built_in_effects.h"
#include "render/effects/frame_blends.h"

namespace {

using kd::bench::EffectRowSpec;

// Groups rows whose time goes to the same place, so a shared reason is written once. Both pointers
// refer to string literals, which live for the whole run, so nothing here owns memory.
struct Family {
  // Printed ahead of the reason even when a row brings its own text.
  const char* name;
  const char* why;  // where the time of the family's rows goes
};

// Of this family's rows only invert prints this reason; duotone and mosaic replace it, so a change
// here shows in that one row.
const Family kPixel = {"per-pixel stylize",
                       "a per-pixel pass on premultiplied 32-bit pixels (unpremultiply, the step, premultiply); "
                       "the filter works on planar 8-bit with SIMD"};
// light_leak and lens_flare print this. zoom_blur is painted in row bands, so it brings its own
// reason instead of saying that the pool cannot share the work.
const Family kPainter = {"painter-drawn",
                         "full-frame QPainter layers drawn on the calling thread by the raster engine, which the "
                         "pool cannot share"};
// Printed for glitch and old_film; the other three rows of the family name a narrower cost.
const Family kGlitch = {"glitch and grain", "per-pixel hashing and displaced reads of the whole frame"};
const Family kKeying = {"keying", "a colour distance, a soft matte and spill removal for every pixel"};
// fisheye and tilt_shift do not use this text: the first keeps its lens factors between frames,
// and the second spends most of its time in a blur.
const Family kWarps = {"warps", "a computed source position and a bilinear sample for every pixel"};
const Family kParticles = {"particles", "hundreds of antialiased particles drawn by QPainter on the calling thread"};
const Family kBorder = {"border", "the bounds of the visible part, the four corners masked and the frame stroked by QPainter"};
// Only cinematic and color_pop fall back to this; the other looks state their own register widths
// and number types.
const Family kLooks = {"per-pixel looks",
                       "a per-pixel colour pass on premultiplied 32-bit pixels; the filter works on planar 8-bit "
                       "tables with SIMD"};
// Used by cartoon and neon_edges, while sketch and emboss describe their own passes.
const Family kPlanes = {"plane looks", "separate luma planes, a blur and an edge kernel over the whole frame"};
const Family kPainted = {"painted looks", "antialiased shapes drawn cell by cell by QPainter on the calling thread"};
const Family kVhs = {"vhs", "chroma bleed, line jitter and a hashed noise in double for every pixel, the wash-out in "
                            "float in the same walk"};

// Filled by position in the table below. Three of the fields are neighbouring const char pointers,
// so the compiler accepts a peer and a reason in swapped places; keep the order when adding a row.
struct Entry {
  const Family* family;
  // Serves as the catalogue id, the printed row name and the word matched on the command line, so
  // the three cannot differ.
  const char* id;
  // Handed over as a complete ffmpeg filter description, with commas between chained filters. The
  // emboss kernel's nine weights add up to 1, so a flat area keeps its brightness under it.
  const char* peer;  // the ffmpeg filter timed beside it, or empty
  // Null means "use the family's reason". An empty string would count as given and leave nothing
  // after the colon.
  const char* why = nullptr;  // overrides the family's reason
};

// Rows run and print in this order, and the loop in main takes its length from the array, so a new
// line is enough to add a row. An id listed twice would be timed twice. In the letterbox peer
// 0.872 + 0.128 = 1, so the lower bar ends at the bottom edge: on 1080 rows both bars are about
// 138 high.
const Entry kEntries[] = {
    {&kPixel, "duotone", "lutrgb=r='val*0.6+40':g='val*0.4+20':b='val*0.9'",
     "a luma and a mix towards two colours in float for every pixel, eight pixels to a register with AVX2, "
     "unpremultiplied and premultiplied around it; the filter reads one 8-bit table per channel"},
    {&kPixel, "invert", "negate"},
    {&kPixel, "mosaic", "pixelize=w=28:h=28",
     "Qt's smooth scaling of the frame down to the blocks, then each block repeated in row bands"},
    {&kPainter, "zoom_blur", "",
     "twelve full-frame smooth QPainter layers, painted in row bands; the look fixes the count"},
    {&kPainter, "glow", "gblur=sigma=12",
     "a copy and a threshold pass, the blur's smooth scaling of the frame to half size and back on the calling "
     "thread, and a screen blend of the whole frame four pixels a register"},
    {&kPainter, "light_leak", ""},
    {&kPainter, "lens_flare", ""},
    {&kGlitch, "glitch", ""},
    {&kGlitch, "rgb_split", "rgbashift=rh=10:bh=-10:edge=smear",
     "displaced reads of the red and the blue of every pixel, four pixels a register"},
    {&kGlitch, "flicker", "lutrgb=r=val*0.8:g=val*0.8:b=val*0.8",
     "three reads of 32-bit table entries in their channel's place and two ors for every pixel, four opaque "
     "pixels a step; the filter reads 8-bit tables"},
    {&kGlitch, "film_grain", "noise=alls=25:allf=t",
     "one hashed offset a cell, added with saturation four pixels a register"},
    {&kGlitch, "old_film", ""},
    {&kKeying, "chroma_key", "chromakey=0x00FF00:0.2:0.05"},
    {&kWarps, "wave", ""},
    {&kWarps, "mirror", "hflip"},
    {&kWarps, "fisheye", "lenscorrection=k1=0.3:k2=0.1",
     "the lens's factors are kept from the first frame, as the filter keeps its map; what is left is a copy of the "
     "frame and, four pixels a register, a source position in double and a bilinear sample in float"},
    {&kWarps, "twirl", ""},
    {&kWarps, "kaleidoscope", ""},
    {&kWarps, "tilt_shift", "gblur=sigma=6",
     "the blur of the whole frame (most of the time), then in one walk a mix with it in double on the ramps' rows "
     "and a saturation in float, eight pixels a register"},
    {&kParticles, "bokeh", ""},
    {&kParticles, "rain", ""},
    {&kParticles, "snow", ""},
    {&kBorder, "border", "pad=iw:ih:0:0,drawbox=t=40:c=white"},
    {&kLooks, "black_white", "colorchannelmixer=.2126:.7152:.0722:0:.2126:.7152:.0722:0:.2126:.7152:.0722",
     "a luma, a contrast and a mix in double for every pixel, four opaque pixels to a register with AVX2; the "
     "filter mixes 8-bit planes"},
    {&kLooks, "sepia", "colorchannelmixer=.393:.769:.189:0:.349:.686:.168:0:.272:.534:.131",
     "a luma and a mix in double for every pixel, four opaque pixels to a register with AVX2; the filter mixes "
     "8-bit planes"},
    {&kLooks, "cinematic", "curves=preset=increase_contrast,colorbalance=rs=-0.1:bs=0.1:rh=0.1:bh=-0.1"},
    {&kLooks, "thermal", "pseudocolor=preset=turbo",
     "a luma, a palette blend kept in 16 bits as QColor keeps it and a mix in double for every pixel, four "
     "opaque pixels to a register with AVX2; the filter reads an 8-bit table"},
    {&kLooks, "color_pop", ""},
    {&kLooks, "hue_shift", "hue=h=120",
     "the hue (one division) and the colour of the turned hue in float for every pixel, eight pixels to a "
     "register with AVX2 and without branches; the filter turns the 8-bit chroma planes"},
    {&kLooks, "posterize", "lutrgb=r=round(val/64)*64:g=round(val/64)*64:b=round(val/64)*64",
     "three reads of 32-bit table entries in their channel's place and two ors for every opaque pixel, four a "
     "step; the filter reads 8-bit tables"},
    {&kPlanes, "sketch", "sobel",
     "a luma plane of the whole frame (four doubles to a register), then in each band a row's edges and the "
     "paper put in in float, eight pixels to a register with AVX2; the filter is one 8-bit kernel"},
    {&kPlanes, "cartoon", ""},
    {&kPlanes, "emboss", "convolution=-2 -1 0 -1 1 1 0 1 2:-2 -1 0 -1 1 1 0 1 2:-2 -1 0 -1 1 1 0 1 2:-2 -1 0 -1 1 1 0 1 2",
     "a luma plane of the whole frame (four doubles to a register), then in each band a row's relief and the "
     "mix towards its grey in float, eight pixels to a register with AVX2; the filter is one 8-bit kernel"},
    {&kPlanes, "neon_edges", "edgedetect=mode=colormix"},
    {&kPainted, "halftone", "", "antialiased dots drawn one by one by QPainter, each band of rows clipped to its own; the look fixes the dots"},
    {&kPainted, "letterbox", "drawbox=x=0:y=0:w=iw:h=ih*0.128:t=fill,drawbox=x=0:y=ih*0.872:w=iw:h=ih*0.128:t=fill"},
    {&kVhs, "vhs", ""},
};

}  // namespace

int main(int argc, char** argv) {
  const kd::bench::BenchOptions options = kd::bench::startBench(argc, argv, "bench_effect_families");
  QGuiApplication application(argc, argv);
  // Only the first leftover argument is read, so the ids must be joined by commas without spaces:
  // "glow,plain" selects one effect and one blend.
  const QStringList only = options.rest.isEmpty() ? QStringList() : options.rest.first().split(QLatin1Char(','));
  // Compares whole ids, unlike a text search: "glow" does not select another id that merely
  // contains it. Both loops below share this test, so one list can mix effects and blends.
  const auto wanted = [&](const QString& id) { return only.isEmpty() || only.contains(id); };
  // The directory is deleted with its contents when main returns. Being declared before the
  // source, it is destroyed after it.
  QTemporaryDir folder;
  kd::bench::SourceFrames source;
  // The folder is checked first, so its path is used only when the directory exists. A failure
  // ends the run before a row is printed.
  if (!folder.isValid() || !kd::bench::conditionSource(options, folder.path(), QStringLiteral("testsrc2"), &source))
    return 1;
  // Done once ahead of the loops, so no row's time includes the installation.
  kd::installBuiltInEffectParts();
  for (const Entry& entry : kEntries) {
    const QString id = QString::fromLatin1(entry.id);
    if (!wanted(id)) continue;
    // Built anew on each turn, so nothing carries over from the previous row. The settings are
    // left unfilled here; these rows pass only an id.
    EffectRowSpec spec;
    spec.name = id;
    spec.effectId = id;
    spec.peer = QString::fromLatin1(entry.peer);
    // Both texts go into one call, which fills the two places in a single pass, so a percent sign
    // inside a reason is not taken for a place marker. For invert the result starts "per-pixel
    // stylize: a per-pixel pass".
    spec.why = QStringLiteral("%1: %2").arg(QString::fromLatin1(entry.family->name),
                                            QString::fromLatin1(entry.why ? entry.why : entry.family->why));
    kd::bench::timeEffectRow(options, source, spec);
  }

  // The slow-motion blends mix two neighbouring frames of the moving source.
  const QImage& next = source.frames[1 % source.frames.size()];
  // The blends take two frames and so do not fit the one-picture rows above; this table holds what
  // the loop needs to build their rows by hand. The id is what the command line matches, the name
  // is what is printed.
  struct Blend {
    const char* id;
    const char* name;
    const char* peer;
    const char* why;
    // A plain function pointer: a lambda can stand here only if it captures nothing, as the one
    // for morph does.
    QImage (*blend)(const QImage&, const QImage&, double);
  };
  const Blend blends[] = {
      {"plain", "blendFramesPlain", "tblend=all_mode=average", "a weighted mix of two premultiplied frames", &kd::blendFramesPlain},
      {"morph", "morphBlend", "minterpolate=fps=60:mi_mode=mci:me_mode=bidir",
       "block motion search on a reduced picture (eight candidates to a register), then two warped bilinear "
       "reads a pixel in double (four channels to a register)",
       [](const QImage& a, const QImage& b, double f) { return kd::morphBlend(a, b, f); }},
  };
  // Each picture is mixed with the same second frame. Its index is 1 % size: with 60 frames that
  // is 1, and with a single frame it is 0, so that frame is mixed with itself. An empty list would
  // divide by zero.
  for (const Blend& blend : blends) {
    if (!wanted(QString::fromLatin1(blend.id))) continue;
    kd::bench::Row row;
    row.name = QString::fromLatin1(blend.name);
    // The factor 0.5 asks for the moment halfway between the two frames, which for the plain mix
    // corresponds to the average its filter computes. The result replaces the picture handed in,
    // and the run number is not needed.
    row.figure = kd::bench::medianOnFramesMs(source, kd::bench::effectRuns(options),
                                             [&](QImage& picture, int) { picture = blend.blend(picture, next, 0.5); });
    // The frame budget is a goal at condition A only; at B the row is held against its filter
    // alone.
    if (options.condition == kd::bench::Condition::A) row.limit(QStringLiteral("budget"), kd::bench::kFrameBudgetMs);
    // There is no test for an empty peer here, which holds because both blends name a filter. A
    // quick run lowers the last argument from 2 to 1.
    row.peer(QString::fromLatin1(blend.peer),
             kd::bench::ffmpegFilterShareMs(source, QString::fromLatin1(blend.peer), kd::bench::peerFrames(options),
                                            kd::bench::processorCount(), options.quick ? 1 : 2));
    row.why(QString::fromLatin1(blend.why));
    // Printed last, once the figure, limit, peer and reason are all in the row.
    kd::bench::printRow(options, row);
  }
  return kd::bench::finishBench();
}
