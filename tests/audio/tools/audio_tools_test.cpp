// kd-audiochain and kd-loudness against ffmpeg's filters on sound made by ffmpeg: the chain gives the
// same bytes in any block size and matches volume, the biquad filters and aecho sample by sample and
// the dynamics filters once settled; the meter reads mono speech as ebur128 does.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "support/test_support.h"

namespace kd {
namespace {

QString scratch(const QString& name) { return QDir(test::scratchDir()).filePath(name); }

// An exit code of -1 stands for a program that did not start, ran out of time or crashed.
struct ToolRun {
  int exitCode = -1;
  QString output;  // standard output and standard error together
};

ToolRun runProgram(const QString& program, const QStringList& arguments) {
  QProcess process;
  // ffmpeg writes its filter reports to standard error, so both channels are merged for the
  // patterns that search the output.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  ToolRun run;
  if (!process.waitForFinished(120000)) return run;
  run.output = QString::fromUtf8(process.readAll());
  // After a crash the exit code means nothing, so it is replaced by -1 and cannot pass for
  // success.
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return run;
}

// A 48 kHz stereo float WAV from an aevalsrc expression pair.
QString makeSound(const QString& name, const QString& left, const QString& right, double seconds = 3.0) {
  // The name alone decides reuse: a second call with the same name gets the first sound, whatever
  // its expressions or length.
  const QString path = scratch(name + QStringLiteral(".wav"));
  if (QFile::exists(path)) return path;
  // The bar separates the expressions of the two channels, and the quotes keep commas inside them
  // from ending the filter.
  const QString source = QStringLiteral("aevalsrc=exprs='%1|%2':s=48000:d=%3").arg(left, right).arg(seconds);
  const bool made = test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                                     QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), path});
  return made ? path : QString();
}

// The samples of a 32-bit float WAV (any chunk order), empty when it is not one.
std::vector<float> readFloatWav(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  if (bytes.size() < 12 || !bytes.startsWith("RIFF")) return {};
  // Chunks follow the 12-byte RIFF header, each with a four-byte id and a little-endian size. The
  // loop condition leaves room for a whole chunk header, so the reads below stay inside the file.
  for (qsizetype at = 12; at + 8 <= bytes.size();) {
    const QByteArray id = bytes.mid(at, 4);
    const auto size = qsizetype(qFromLittleEndian<quint32>(bytes.constData() + at + 4));
    if (id == "data") {
      // A size field may claim more than the file holds, so it is cut to the bytes that are there,
      // and a partial sample at the end is dropped.
      std::vector<float> samples(size_t(std::min(size, bytes.size() - at - 8)) / sizeof(float));
      // Copied byte by byte because the data may start at an address that is not aligned for
      // float.
      std::memcpy(samples.data(), bytes.constData() + at + 8, samples.size() * sizeof(float));
      return samples;
    }
    // Chunks are padded to an even length: one of 25 bytes moves the position on by 8 + 25 + 1 =
    // 34.
    at += 8 + size + (size & 1);
  }
  return {};
}

QString writeChain(const QString& name, const QByteArray& json) {
  const QString path = scratch(name + QStringLiteral(".json"));
  QFile file(path);
  // The file is closed when this function returns, so the tool started afterwards reads the whole
  // chain.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(json) != json.size()) return {};
  return path;
}

// The sound through the chain with kd-audiochain; the output file's path, empty on failure.
QString throughChain(const QString& input, const QString& name, const QByteArray& chain, int block = 1024) {
  // The block size is part of the name, so runs of one chain at different block sizes keep
  // separate outputs.
  const QString out = scratch(QStringLiteral("chain-%1-%2.wav").arg(name).arg(block));
  const ToolRun run = runProgram(QStringLiteral(KD_AUDIOCHAIN_TOOL),
                             {input, writeChain(name, chain), out, QStringLiteral("--block"), QString::number(block)});
  // Records the failure with the tool's own output but goes on; the caller gets an empty path and
  // has to stop by itself.
  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
  return run.exitCode == 0 ? out : QString();
}

QString throughFfmpeg(const QString& input, const QString& name, const QString& filters) {
  const QString out = scratch(QStringLiteral("ffmpeg-%1.wav").arg(name));
  const bool ran = test::runFfmpeg({QStringLiteral("-i"), input, QStringLiteral("-af"), filters, QStringLiteral("-c:a"),
                                    QStringLiteral("pcm_f32le"), out});
  EXPECT_TRUE(ran) << filters.toStdString();
  return ran ? out : QString();
}

// The level from one sample on, both channels together. The position counts samples, not frames,
// and must not exceed the size, or the unsigned subtraction wraps. A square wave of 0.5 reads -6
// dB, and silence gives minus infinity.
double rmsDb(const std::vector<float>& samples, size_t from) {
  double sum = 0.0;
  for (size_t i = from; i < samples.size(); ++i) sum += double(samples[i]) * samples[i];
  return 10.0 * std::log10(sum / double(std::max<size_t>(samples.size() - from, 1)));
}

// The two sides hold different tones, so swapped or merged channels would not match ffmpeg's
// output. The peaks stay at or below 0.5, which leaves room for the boosts.
QString music() {
  return makeSound(QStringLiteral("music"), QStringLiteral("0.3*sin(2*PI*440*t)+0.2*sin(2*PI*3100*t)"),
                   QStringLiteral("0.25*sin(2*PI*660*t)+0.1*sin(2*PI*97*t)"));
}

// A steady square wave (its peak never moves, so every detector settles on it).
QString square(const QString& name, double level) {
  const QString wave = QStringLiteral("%1*if(lt(mod(t*97,1),0.5),1,-1)").arg(level);
  return makeSound(name, wave, wave);
}

TEST(AudioChainTool, EveryBlockSizeGivesTheSameBytes) {
  const QString input = music();
  ASSERT_FALSE(input.isEmpty());
  // Filters, detectors and delay lines in one chain: each keeps state from sample to sample, which
  // would show if it were reset or updated once per block.
  const QByteArray chain =
      R"([{"id":"e","type":"audio.eq3","params":{"lowDb":4,"midDb":-3,"midFreq":900,"midQ":1,"highDb":2}},
          {"id":"c","type":"audio.compressor","params":{"threshold":-20,"ratio":3,"attack":5,"release":80}},
          {"id":"d","type":"audio.denoise","params":{"strength":0.5}},
          {"id":"x","type":"audio.echo","params":{"delay":120,"feedback":0.4,"mix":0.3}},
          {"id":"n","type":"audio.noisegate","params":{"threshold":-30,"reduction":-20,"attack":2,"release":100}},
          {"id":"l","type":"audio.limiter","params":{"ceiling":-3,"release":50}}])";
  QByteArray first;
  // The sound has 144000 frames: 1 is the smallest block, 256 leaves a last block of 128 frames,
  // and 4800 fits exactly 30 times.
  for (const int block : {1, 256, 4800}) {
    QFile out(throughChain(input, QStringLiteral("blocks"), chain, block));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << block;
    const QByteArray bytes = out.readAll();
    if (first.isEmpty()) {
      first = bytes;
      // More than one second of stereo floats, 8 bytes a frame, so that empty or cut-off outputs
      // cannot count as equal.
      ASSERT_GT(first.size(), 48000 * 8);
    } else {
      // A plain true or false keeps more than a megabyte of bytes out of the failure message.
      EXPECT_TRUE(bytes == first) << "block " << block;
    }
  }
}

TEST(AudioChainTool, MatchesFfmpegsFilters) {
  // Linear effects have to agree at each sample. For the dynamics effects only the level reached
  // in the end is compared, so the course of attack and release may differ.
  enum Compare { SampleBySample, Settled };
  struct Case {
    const char* name;
    QString input;
    QByteArray chain;
    QString filters;
    Compare compare;
    double tolerance;  // per sample, or in dB of the last second's level
  };
  const QString tone = music();
  const QString loud = square(QStringLiteral("square-loud"), 0.5);
  const QString quiet = square(QStringLiteral("square-quiet"), 0.1);
  ASSERT_FALSE(tone.isEmpty() || loud.isEmpty() || quiet.isEmpty());
  // The settled levels can be worked out. The loud square is at -6 dB, 12 dB over the compressor's
  // threshold; a ratio of 4 leaves 3 dB, so -15 dB, and the makeup gives -12 dB. The limiter
  // brings it to -9 dB. The quiet square at -20 dB is under the gate's threshold and drops by 20
  // dB to -40 dB. knee=1 gives ffmpeg's filters a hard corner. With no feedback the echo is a
  // single repeat, like aecho's one delay.
  const Case cases[] = {
      {"gain", tone, R"([{"id":"g","type":"audio.gain","params":{"gainDb":-6}}])",
       QStringLiteral("volume=volume=-6dB:precision=float"), SampleBySample, 0.0},
      {"eq3", tone,
       R"([{"id":"e","type":"audio.eq3","params":{"lowDb":4,"lowFreq":150,"midDb":-5,"midFreq":1200,"midQ":1.2,
           "highDb":3,"highFreq":5000}}])",
       QStringLiteral("lowshelf=f=150:g=4:t=s:w=1,equalizer=f=1200:t=q:w=1.2:g=-5,highshelf=f=5000:g=3:t=s:w=1"),
       SampleBySample, 1e-5},
      {"highpass", tone, R"([{"id":"h","type":"audio.highpass","params":{"freq":300}}])",
       QStringLiteral("highpass=f=300:p=2:t=q:w=0.7071"), SampleBySample, 1e-5},
      {"echo", tone, R"([{"id":"x","type":"audio.echo","params":{"delay":250,"feedback":0,"mix":0.4,"mode":0}}])",
       QStringLiteral("aecho=1:1:250:0.4"), SampleBySample, 1e-6},
      {"compressor", loud,
       R"([{"id":"c","type":"audio.compressor","params":{"threshold":-18,"ratio":4,"attack":5,"release":100,
           "makeup":3}}])",
       QStringLiteral("acompressor=threshold=-18dB:ratio=4:attack=5:release=100:makeup=3dB:knee=1:detection=peak:"
                      "link=maximum"),
       Settled, 0.1},
      {"limiter", loud, R"([{"id":"l","type":"audio.limiter","params":{"ceiling":-9,"release":80}}])",
       QStringLiteral("alimiter=limit=-9dB:release=80:level=disabled"), Settled, 0.1},
      {"gate", quiet,
       R"([{"id":"n","type":"audio.noisegate","params":{"threshold":-10,"reduction":-20,"attack":2,"release":150}}])",
       QStringLiteral("agate=threshold=-10dB:range=-20dB:ratio=9000:attack=2:release=150:knee=1:detection=peak:"
                      "link=maximum"),
       Settled, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> ours = readFloatWav(throughChain(c.input, QLatin1String(c.name), c.chain));
    const std::vector<float> theirs = readFloatWav(throughFfmpeg(c.input, QLatin1String(c.name), c.filters));
    // Three seconds of stereo, 288000 samples. A failed run also ends here, since an empty path
    // reads as no samples.
    ASSERT_EQ(ours.size(), size_t(3 * 48000 * 2));
    // aecho adds its tail after the input's end; the rest has the input's length.
    ASSERT_GE(theirs.size(), ours.size());
    if (c.compare == SampleBySample) {
      double worst = 0.0;
      for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::fabs(double(ours[i]) - theirs[i]));
      EXPECT_LE(worst, c.tolerance);
      // A filter that changed nothing would pass too: it must have changed the sound.
      EXPECT_GT(std::fabs(rmsDb(ours, 0) - rmsDb(readFloatWav(c.input), 0)), 0.1);
    } else {
      // Sample 192000, two seconds in, long after attack and release times of at most 150 ms.
      const size_t lastSecond = ours.size() - 48000 * 2;
      // ffmpeg's output is cut to our length, so both levels cover the same stretch of sound.
      EXPECT_NEAR(rmsDb(ours, lastSecond), rmsDb(std::vector<float>(theirs.begin(), theirs.begin() + qsizetype(ours.size())),
                                                 lastSecond),
                  c.tolerance);
    }
  }
}

// One value after a label in a tool's report, e.g. "true peak" in kd-loudness's or "I:" in ebur128's.
double valueAfter(const QString& text, const QString& pattern) {
  // Takes the first match and its first group, so a pattern needs one pair of brackets around the
  // number. A missing label gives NAN, which fails EXPECT_NEAR at any tolerance.
  const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
  return match.hasMatch() ? match.captured(1).toDouble() : NAN;
}

// The decoder spreads mono over both sides at -3 dB; measured as one channel, speech reads the loudness
// and the true peak that ebur128 reads.
TEST(LoudnessTool, MonoSpeechReadsAsEbur128Does) {
  const QString speech = scratch(QStringLiteral("speech.wav"));
  ASSERT_TRUE(test::runFfmpeg(
      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
       QStringLiteral("flite=text='The quick brown fox jumps over the lazy dog. A meter reads the peaks between "
                      "the samples too.'"),
       QStringLiteral("-af"), QStringLiteral("volume=-4dB"), QStringLiteral("-ar"), QStringLiteral("48000"),
       QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), speech}));
  const ToolRun ours = runProgram(QStringLiteral(KD_LOUDNESS_TOOL), {speech});
  ASSERT_EQ(ours.exitCode, 0) << ours.output.toStdString();
  // The null output only makes ffmpeg run the filter, and -nostats keeps progress lines out of the
  // report.
  const ToolRun theirs = runProgram(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
                                                           QStringLiteral("-i"), speech, QStringLiteral("-af"),
                                                           QStringLiteral("ebur128=peak=true"), QStringLiteral("-f"),
                                                           QStringLiteral("null"), QStringLiteral("-")});
  ASSERT_EQ(theirs.exitCode, 0);
  const double truePeak = valueAfter(ours.output, QStringLiteral("true peak (-?[0-9.]+) dBTP"));
  const double integrated = valueAfter(ours.output, QStringLiteral("integrated (-?[0-9.]+) LUFS"));
  // The heading is part of the pattern because ebur128 also logs running values while it measures;
  // only the summary has the headings. \s+ reaches across the line break after them.
  const double theirPeak = valueAfter(theirs.output, QStringLiteral("True peak:\\s+Peak:\\s+(-?[0-9.]+) dBFS"));
  const double theirLoudness = valueAfter(theirs.output, QStringLiteral("Integrated loudness:\\s+I:\\s+(-?[0-9.]+) LUFS"));
  // Checked first, so that an ffmpeg report that could not be read is not taken for a wrong
  // reading of the tool.
  ASSERT_TRUE(std::isfinite(theirPeak) && std::isfinite(theirLoudness)) << theirs.output.toStdString();
  // Spreading at -3 dB leaves the summed power as it was but puts each side's peak 3 dB lower, so
  // a peak taken from one side would miss this tolerance by far.
  EXPECT_NEAR(truePeak, theirPeak, 0.3) << ours.output.toStdString();
  EXPECT_NEAR(integrated, theirLoudness, 0.3) << ours.output.toStdString();
}

}  // namespace
}  // namespace kd
