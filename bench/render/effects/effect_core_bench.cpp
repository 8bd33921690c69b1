// The core effect families, one frame each on the condition's noisy moving source on the effects pool,
// each followed in the same run by its ffmpeg filter on the same frames with as many threads: the
// colour tables against lutrgb and curves, saturation against colorchannelmixer, 3D LUTs of 33 and 65
// points against lut3d (with the first-use load of the .cube file), blur 8 and 200 against boxblur and
// gblur, sharpen against unsharp, denoise against hqdn3d, vignette, the 360° view against v360, crop
// and transform, and the HSL row. Goal: at most the filter, and at A at most the frame budget.
//
// Run by hand: bench_effect_core [--condition A|B] [--quick] [--runs N] [rows], rows a comma-separated
// list of row names.

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cmath>

#include "bench/render/effects/effect_rows.h"
#include "bench/support/bench_row.h"
#include "bench/support/bench_source.h"
#include "render/effects/built_in_effects.h"
#include "render/effects/lut_file_cache.h"

namespace {

using kd::bench::EffectRowSpec;

// A .cube file of `points` points a side: a warm S-curve grade, so no entry is the identity.
bool writeCube(const QString& path, int points) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QByteArray text = "LUT_3D_SIZE " + QByteArray::number(points) + '\n';
  const auto curve = [](double v) { return std::clamp(v + 0.08 * std::sin(2 * M_PI * v), 0.0, 1.0); };
  for (int b = 0; b < points; ++b) {
    for (int g = 0; g < points; ++g) {
      for (int r = 0; r < points; ++r) {
        const double scale = 1.0 / (points - 1);
        text += QByteArray::number(curve(r * scale) * 0.95 + 0.05, 'f', 6) + ' ' +
                QByteArray::number(curve(g * scale), 'f', 6) + ' ' + QByteArray::number(curve(b * scale) * 0.9, 'f', 6) +
                '\n';
      }
    }
  }
  return file.write(text) == text.size();
}

// Saturation s as a colour matrix on Rec. 709 luma weights.
QString saturationMatrix(double s) {
  const double w[3] = {0.2126, 0.7152, 0.0722};
  QStringList terms;
  for (int out = 0; out < 3; ++out) {
    for (int in = 0; in < 3; ++in) terms << QString::number(w[in] * (1 - s) + (in == out ? s : 0), 'f', 4);
    terms << QStringLiteral("0");
  }
  return QStringLiteral("colorchannelmixer=") + terms.mid(0, 11).join(QLatin1Char(':'));
}

const char* const kTableWhy =
    "three reads of 32-bit table entries in their channel's place and two ors for every pixel, four opaque pixels a "
    "step (translucent ones unpremultiplied and premultiplied around it); the filter reads 8-bit tables";

// The colour families: tables, saturation and the wheels.
void addColourRows(std::vector<EffectRowSpec>& rows) {
  rows.push_back({QStringLiteral("tables color_correction"), QStringLiteral("color_correction"),
                  {{QStringLiteral("contrast"), 0.2}, {QStringLiteral("brightness"), 0.1}},
                  {},
                  QStringLiteral("lutrgb=r='clip((val-128)*1.2+128+25,0,255)':g='clip((val-128)*1.2+128+25,0,255)':"
                                 "b='clip((val-128)*1.2+128+25,0,255)'"),
                  QString::fromLatin1(kTableWhy),
                  {}});
  rows.push_back({QStringLiteral("tables curves"), QStringLiteral("curves"),
                  {{QStringLiteral("master1"), 0.3}, {QStringLiteral("master3"), 0.8}, {QStringLiteral("r2"), 0.55}},
                  {},
                  QStringLiteral("curves=master='0/0 0.25/0.3 0.5/0.5 0.75/0.8 1/1':red='0/0 0.5/0.55 1/1'"),
                  QString::fromLatin1(kTableWhy),
                  {}});
  rows.push_back({QStringLiteral("tables lift_gamma_gain"), QStringLiteral("lift_gamma_gain"),
                  {{QStringLiteral("gamma"), 1.3}, {QStringLiteral("gain"), 1.1}},
                  {},
                  QStringLiteral("lutrgb=r='clip(pow(val/255,1/1.3)*1.1*255,0,255)':g='clip(pow(val/255,1/1.3)*1.1*255,0,255)':"
                                 "b='clip(pow(val/255,1/1.3)*1.1*255,0,255)'"),
                  QString::fromLatin1(kTableWhy),
                  {}});
  rows.push_back({QStringLiteral("saturation"), QStringLiteral("saturation"),
                  {{QStringLiteral("amount"), 0.5}},
                  {},
                  saturationMatrix(1.5),
                  QStringLiteral("a luma and a mix in double for every pixel, four opaque pixels to a register with "
                                 "AVX2 (two without), rounded as the one-pixel form; the filter mixes 8-bit planes"),
                  {}});
  rows.push_back({QStringLiteral("color_wheels"), QStringLiteral("color_wheels"),
                  {{QStringLiteral("shadowsAmount"), 0.4}, {QStringLiteral("highAmount"), 0.3}},
                  {},
                  QStringLiteral("colorbalance=rs=-0.2:bs=0.2:rh=0.15:bh=-0.1"),
                  QString::fromLatin1(kTableWhy),
                  {}});
}

// The 3D LUTs of 33 and 65 points, each with the first-use load of its .cube file in the folder; false
// when a file cannot be written.
bool addLutRows(const QTemporaryDir& folder, const QStringList& only, std::vector<EffectRowSpec>& rows) {
  for (int points : {33, 65}) {
    // A run that leaves the LUT rows out does not pay for writing and parsing the file.
    if (!only.isEmpty() && !only.contains(QStringLiteral("lut %1").arg(points))) continue;
    const QString cube = folder.filePath(QStringLiteral("grade-%1.cube").arg(points));
    if (!writeCube(cube, points)) return false;
    // The first use reads and parses the file; later frames take it from the cache.
    QElapsedTimer load;
    load.start();
    const bool loaded = kd::cachedCubeLut(cube) != nullptr;
    const double loadMs = static_cast<double>(load.nsecsElapsed()) / 1e6;
    rows.push_back({QStringLiteral("lut %1").arg(points), QStringLiteral("lut"),
                    {{QStringLiteral("mix"), 1.0}},
                    {{QStringLiteral("file"), cube}},
                    QStringLiteral("lut3d=file='%1':interp=trilinear").arg(cube),
                    QStringLiteral("a trilinear lookup of eight table entries in double for every pixel, one "
                                   "pixel at a time with its three channels in the lanes of one AVX register"),
                    loaded ? QStringLiteral("first-use load of the %1-point .cube file %2 ms").arg(points).arg(loadMs, 0, 'f', 1)
                           : QStringLiteral("the .cube file did not load")});
  }
  return true;
}

void addBlurRows(double scale, std::vector<EffectRowSpec>& rows) {
  for (int radius : {8, 200}) {
    const double pixels = radius * scale;
    rows.push_back({QStringLiteral("blur %1").arg(radius), QStringLiteral("blur"),
                    {{QStringLiteral("radius"), double(radius)}},
                    {},
                    radius == 8 ? QStringLiteral("boxblur=%1:3").arg(std::lround(pixels))
                                : QStringLiteral("gblur=sigma=%1").arg(pixels / 2, 0, 'f', 1),
                    QStringLiteral("three box passes each way over premultiplied 32-bit pixels"),
                    {}});
  }
}

// Sharpen, denoise, vignette, the 360° view, crop, transform and HSL.
void addFilterRows(std::vector<EffectRowSpec>& rows) {
  rows.push_back({QStringLiteral("sharpen"), QStringLiteral("sharpen"),
                  {},
                  {},
                  QStringLiteral("unsharp=5:5:0.8:5:5:0.8"),
                  QStringLiteral("a box blur of a copy of the whole frame and a table mix of every channel with it"),
                  {}});
  rows.push_back({QStringLiteral("denoise"), QStringLiteral("denoise"),
                  {},
                  {},
                  QStringLiteral("hqdn3d"),
                  QStringLiteral("an edge-keeping weighted mean of every pixel's neighbours along rows, then along "
                                 "columns through two transpositions (8 x 8 blocks in registers), in float as the "
                                 "one-pixel form: eight pixels "
                                 "a register with AVX2, each pair's weight gathered once from its table for both "
                                 "pixels, then four multiply-adds a tap of the luma and three channels (nine colour "
                                 "taps at full size); the filter is a recursive 8-bit table filter of a few "
                                 "operations a sample"),
                  {}});
  rows.push_back({QStringLiteral("vignette"), QStringLiteral("vignette"),
                  {},
                  {},
                  QStringLiteral("vignette"),
                  QStringLiteral("the falloff of every pixel from a table over a quarter of the frame, then its "
                                 "channels scaled four pixels to a register in double; the filter keeps a map of "
                                 "factors and scales 8-bit planes"),
                  {}});
  rows.push_back({QStringLiteral("view360"), QStringLiteral("view360"),
                  {},
                  {},
                  QStringLiteral("v360=input=equirect:output=flat:h_fov=90:v_fov=59:interp=linear"),
                  QStringLiteral("where each pixel looks is kept from the first frame, as the filter keeps its "
                                 "map; what is left is a bilinear sample, two channels a register, from all over "
                                 "the source"),
                  {}});
  rows.push_back({QStringLiteral("crop"), QStringLiteral("crop"),
                  {{QStringLiteral("left"), 0.1}, {QStringLiteral("right"), 0.1}, {QStringLiteral("top"), 0.1},
                   {QStringLiteral("bottom"), 0.1}},
                  {},
                  QStringLiteral("crop=iw*0.8:ih*0.8,pad=iw/0.8:ih/0.8:(ow-iw)/2:(oh-ih)/2"),
                  QStringLiteral("the cleared rows and runs filled on the calling thread, the kept ones skipped; "
                                 "the filter's crop only moves pointers"),
                  {}});
  rows.push_back({QStringLiteral("transform"), QStringLiteral("transform"),
                  {{QStringLiteral("scale"), 1.2}, {QStringLiteral("rotation"), 10}, {QStringLiteral("positionX"), 40}},
                  {},
                  QStringLiteral("rotate=a=10*PI/180:bilinear=1"),
                  QStringLiteral("a smooth-transformed QPainter draw of the whole frame on the calling thread"),
                  {}});
  rows.push_back({QStringLiteral("hsl"), QStringLiteral("hsl"),
                  {{QStringLiteral("blue_hue"), 0.2}, {QStringLiteral("green_sat"), 0.3}, {QStringLiteral("red_lum"), -0.2}},
                  {},
                  QStringLiteral("huesaturation=hue=20:colors=b"),
                  QStringLiteral("a trilinear lookup in a 33-point table in float for every pixel, two pixels at a "
                                 "time with their three channels in the halves of one AVX register, eight entry loads "
                                 "from a table larger than the first cache (huesaturation computes another "
                                 "formula: speed only)"),
                  {}});
}

}  // namespace

int main(int argc, char** argv) {
  const kd::bench::BenchOptions options = kd::bench::startBench(argc, argv, "bench_effect_core");
  QGuiApplication application(argc, argv);
  QTemporaryDir folder;
  kd::bench::SourceFrames source;
  if (!folder.isValid() || !kd::bench::conditionSource(options, folder.path(), QStringLiteral("testsrc2"), &source))
    return 1;
  kd::installBuiltInEffectParts();
  std::vector<EffectRowSpec> rows;
  addColourRows(rows);
  const QStringList only = options.rest.isEmpty() ? QStringList() : options.rest.first().split(QLatin1Char(','));
  if (!addLutRows(folder, only, rows)) return 1;
  addBlurRows(options.scale(), rows);
  addFilterRows(rows);
  for (const EffectRowSpec& spec : rows) {
    if (only.isEmpty() || only.contains(spec.name)) kd::bench::timeEffectRow(options, source, spec);
  }
  return kd::bench::finishBench();
}
