// The spatial rows (blurs, kernels, planes, warps) give the bytes recorded from their plain
// per-pixel forms, on noisy opaque and premultiplied semi-transparent pictures of even and odd
// sizes, at their defaults and with every parameter moved, at preview and full scale. The fast
// paths are held to these bytes: a wrong band edge, a plane kept at the wrong scale or a rounding
// that drifts changes a digest. A failure prints the digest the row gives now.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QThread>
#include <sched.h>

#include <map>
#include <thread>
#include <vector>

#include "effect_fixtures.h"
#include "render/effects/hash32.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {
namespace {

// testsrc2 with a hashed noise of +-24 on each channel: no two neighbours alike, as in a real frame.
QImage noisy(QImage picture, std::uint32_t salt) {
  // The conversion comes first because the loop reads each row as 32-bit pixels whose colours are
  // already multiplied by alpha. With another pixel layout the cast below would misread the bytes.
  toPremultipliedArgb(picture);
  for (int y = 0; y < picture.height(); ++y) {
    // The picture came in by value, and the non-const scanLine detaches pixel data still shared
    // with another QImage. The writes below therefore never reach the caller's image.
    auto* line = reinterpret_cast<quint32*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      const quint32 p = line[x];
      // The step of 7919 per row is larger than the widest picture here, 960, so no two pixels of
      // one picture share a hash input: pixel x = 5, y = 2 gives 15843 before the salt is mixed
      // in. The largest input, 539 * 7919 + 959 = 4269300, fits an int easily. Only position and
      // salt go in, so each run makes the same noise, which the recorded digests depend on.
      const std::uint32_t h = hash32(std::uint32_t(y * 7919 + x) ^ salt);
      const int a = pixelAlpha(p);
      // Each channel reads its own byte of the hash: k = 0 takes the lowest byte for red, 1 the
      // next for green, 2 the third for blue. The mask 0x2F leaves bit 4 out, so the masked value
      // is 0 to 15 or 32 to 47, and the shift is -24 to -9 or 8 to 23. Changing the mask or the
      // offset changes the input pictures and with them the digests.
      const auto shifted = [&](int c, int k) {
        // The upper limit is the pixel's alpha, not 255, because a premultiplied colour must not
        // exceed its alpha. With alpha 128, a channel of 120 and a masked value of 47 the sum is
        // 120 + 47 - 24 = 143, which is held to 128. A fully transparent pixel has the range 0 to
        // 0 and so stays black and transparent.
        return std::clamp(c + int((h >> (8 * k)) & 0x2F) - 24, 0, a);
      };
      // Alpha is carried over unchanged, so the noise alters colour but not coverage: opaque
      // pixels stay opaque and see-through ones keep their strength.
      line[x] = makePixel(a, shifted(pixelRed(p), 0), shifted(pixelGreen(p), 1), shifted(pixelBlue(p), 2));
    }
  }
  return picture;
}

// One input of the recorded runs. Calls hold pointers to these, so the same image is used again
// for every row and setting and must stay as it was built.
struct Picture {
  // Forms the middle part of a call's key, so renaming a picture orphans its recorded digests.
  const char* name;
  QImage image;
  // Handed to the effect's context by digestOf; 0.5 stands for the preview runs and 1.0 for the
  // full-scale ones. The image itself is not resized by it.
  double scale;
};

const std::vector<Picture>& pictures() {
  // The table is built on the first call and never changed afterwards, so its elements keep their
  // addresses until the program ends. callsOf relies on this when it stores pointers to them. The
  // set-up of a local static is also guarded by the language against several threads arriving at
  // once.
  static const std::vector<Picture> table = [] {
    std::vector<Picture> t;
    t.push_back({"noisy960", noisy(test::testsrc2Frame(QSize(960, 540)), 0x51u), 0.5});
    // An odd width and an odd height, so halving either leaves a remainder: 213 / 2 is 106.5 and
    // 119 / 2 is 59.5.
    t.push_back({"alpha213", noisy(test::semiTransparentBox(QSize(213, 119)), 0x52u), 0.5});
    // The same size and source as the entry before, but with another salt. The two differ in noise
    // as well as in scale, so their digests say nothing when compared with each other.
    t.push_back({"alpha213full", noisy(test::semiTransparentBox(QSize(213, 119)), 0x53u), 1.0});
    t.push_back({"noisy97", noisy(test::testsrc2Frame(QSize(97, 61)), 0x54u), 1.0});
    return t;
  }();
  return table;
}

// The defaults, and every parameter moved: numbers to three quarters of their range, choices to
// their last entry.
std::vector<EffectValues> settingsOf(const QString& id) {
  // The second setting begins as a copy of the first, so a parameter that is neither a number nor
  // a choice with entries keeps the value it had. An id that matches no definition leaves both
  // settings alike.
  EffectValues moved = test::valuesOf(id);
  for (const EffectDefinition& d : test::builtInEffects()) {
    if (d.id != id) continue;
    for (const EffectParameter& p : d.parameters) {
      // The value is measured from the lower end of the range, so ranges that do not begin at zero
      // work too: -1 to 1 gives -1 + 0.75 * 2 = 0.5, and 0 to 1 gives 0.75. A change to a
      // parameter's limits therefore changes the moved setting and its digests, even when the
      // effect's own arithmetic stays the same.
      if (p.kind == EffectParameter::Number) moved.numbers[p.id] = p.min + 0.75 * (p.max - p.min);
      // A choice is stored among the numbers as the index of its entry, so three entries give 2.
      // The check for an empty list keeps the index from becoming -1. Adding an entry at the end
      // of a list moves this setting to the new entry, and the row's digest with it.
      if (p.kind == EffectParameter::Choice && !p.choices.isEmpty())
        moved.numbers[p.id] = p.choices.size() - 1;
    }
  }
  // The order matters: the position in this list becomes the last part of the key, so 0 is the
  // untouched setting and 1 the moved one.
  return {test::valuesOf(id), moved};
}

// Turns a picture into a short text that changes when a pixel does. Only pixel bytes are hashed,
// in their order in memory; width, height and format are not, so the picture part of the key has
// to tell the sizes apart.
QString digest(const QImage& image) {
  QCryptographicHash hash(QCryptographicHash::Sha1);
  // Rows are hashed one at a time over width * 4 bytes, so padding that an image may carry at the
  // end of its rows stays out of the digest. The factor 4 expects 32-bit pixels, and constScanLine
  // reads them without detaching the image.
  for (int y = 0; y < image.height(); ++y) {
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4));
  }
  // Sixteen hex digits are the first 8 of SHA-1's 20 bytes. That is ample for noticing a change
  // and keeps the table readable; the recorded side has to be cut to the same length.
  return QString::fromLatin1(hash.result().toHex().left(16));
}

// Each name is both a catalogue id and the first part of a key. The 39 names with four pictures
// and two settings make 312 runs, and each run needs its entry in recorded(). A name added here
// without entries fails the tests until they are put in.
const char* const kRows[] = {
    "sharpen",       "denoise",        "view360",    "tilt_shift",
    "glow",          "fisheye",        "zoom_blur",  "twirl",
    "emboss",        "cartoon",        "neon_edges", "frost",
    "topo_lines",    "paper_cutout",   "led_dots",   "chromatic_aberration",
    "xray",          "camcorder",      "low_hp",     "digicam_flash",
    "liquid_chrome", "holo_foil",      "lens_dirt",  "god_rays",
    "halftone",      "cracked_screen", "vhs",        "blur",
    "hdr_pop",       "esports_vivid",  "sketch",     "lightning",
    "bokeh",         "kaleidoscope",   "crt",        "security_cam",
    "underwater",    "border",         "tiny_planet",
};

// Recorded from the plain forms: "<row>/<picture>/<setting>" to the first 16 hex digits of the
// SHA-1 of the pixel rows.
const std::map<QString, QString>& recorded() {
  // Entries have the same form as the lines SpatialRowsGiveTheRecordedBytes prints on a mismatch,
  // so a printed line can be pasted in here. The map sorts by key, so the order of the lines is
  // free, but each key should stand once: of two entries with one key only a single digest is
  // kept. The table is filled on first use and only read after that, which lets several threads
  // look things up without a lock.
  static const std::map<QString, QString> table = {
      {QStringLiteral("sharpen/noisy960/0"), QStringLiteral("a7415a22c7a93dc7")},
      {QStringLiteral("sharpen/noisy960/1"), QStringLiteral("a74144fd05fc1be8")},
      {QStringLiteral("sharpen/alpha213/0"), QStringLiteral("f1cd3e4e7747cb88")},
      {QStringLiteral("sharpen/alpha213/1"), QStringLiteral("38b8144e3a94d087")},
      {QStringLiteral("sharpen/alpha213full/0"), QStringLiteral("845030a7eee0ca91")},
      {QStringLiteral("sharpen/alpha213full/1"), QStringLiteral("eaf7c6e4bcd56446")},
      {QStringLiteral("sharpen/noisy97/0"), QStringLiteral("c05da9d7bb46066d")},
      {QStringLiteral("sharpen/noisy97/1"), QStringLiteral("899fa7b978038eec")},
      {QStringLiteral("denoise/noisy960/0"), QStringLiteral("a04e006f56f4557a")},
      {QStringLiteral("denoise/noisy960/1"), QStringLiteral("a787c0d16f7d9992")},
      {QStringLiteral("denoise/alpha213/0"), QStringLiteral("a431cfc11fb72881")},
      {QStringLiteral("denoise/alpha213/1"), QStringLiteral("d8bdad4e6c27429d")},
      {QStringLiteral("denoise/alpha213full/0"), QStringLiteral("b810725743557d22")},
      {QStringLiteral("denoise/alpha213full/1"), QStringLiteral("5b436e72136e1ff5")},
      {QStringLiteral("denoise/noisy97/0"), QStringLiteral("97c8d81caaf47222")},
      {QStringLiteral("denoise/noisy97/1"), QStringLiteral("d7b02242f1b61081")},
      {QStringLiteral("view360/noisy960/0"), QStringLiteral("81b41a0bb3622090")},
      {QStringLiteral("view360/noisy960/1"), QStringLiteral("6c10e1fe66418190")},
      {QStringLiteral("view360/alpha213/0"), QStringLiteral("d1dfefee1ff60aea")},
      {QStringLiteral("view360/alpha213/1"), QStringLiteral("205bdcdca6d3f897")},
      {QStringLiteral("view360/alpha213full/0"), QStringLiteral("a42a178c17b520ee")},
      {QStringLiteral("view360/alpha213full/1"), QStringLiteral("753c493461ce47ec")},
      {QStringLiteral("view360/noisy97/0"), QStringLiteral("203eeb34717ed311")},
      {QStringLiteral("view360/noisy97/1"), QStringLiteral("45f6c7e8d31c8566")},
      {QStringLiteral("tilt_shift/noisy960/0"), QStringLiteral("cb037f9625abef5c")},
      {QStringLiteral("tilt_shift/noisy960/1"), QStringLiteral("66be1147c0438f86")},
      {QStringLiteral("tilt_shift/alpha213/0"), QStringLiteral("2f1178ca7e03f870")},
      {QStringLiteral("tilt_shift/alpha213/1"), QStringLiteral("4d73f3dd1e1fa696")},
      {QStringLiteral("tilt_shift/alpha213full/0"), QStringLiteral("5ce3a031641119c6")},
      {QStringLiteral("tilt_shift/alpha213full/1"), QStringLiteral("e31be033fdd9c6b2")},
      {QStringLiteral("tilt_shift/noisy97/0"), QStringLiteral("8434601d371814b0")},
      {QStringLiteral("tilt_shift/noisy97/1"), QStringLiteral("8a5b9f7fb928802f")},
      {QStringLiteral("glow/noisy960/0"), QStringLiteral("51ec6f78e422c744")},
      {QStringLiteral("glow/noisy960/1"), QStringLiteral("df81eb904ec3ed6f")},
      {QStringLiteral("glow/alpha213/0"), QStringLiteral("691b949f59d75467")},
      {QStringLiteral("glow/alpha213/1"), QStringLiteral("2dcace57e7f3fa6a")},
      {QStringLiteral("glow/alpha213full/0"), QStringLiteral("ee0a8a232059881a")},
      {QStringLiteral("glow/alpha213full/1"), QStringLiteral("4492dbbbc86e5967")},
      {QStringLiteral("glow/noisy97/0"), QStringLiteral("765531aea0b32b45")},
      {QStringLiteral("glow/noisy97/1"), QStringLiteral("e4c2a8822b7011a1")},
      {QStringLiteral("fisheye/noisy960/0"), QStringLiteral("71ef3f719d5cb546")},
      {QStringLiteral("fisheye/noisy960/1"), QStringLiteral("aac97acda1859255")},
      {QStringLiteral("fisheye/alpha213/0"), QStringLiteral("35f6e4bcc5f567b7")},
      {QStringLiteral("fisheye/alpha213/1"), QStringLiteral("8505e1be6a8c0c8a")},
      {QStringLiteral("fisheye/alpha213full/0"), QStringLiteral("8525a89e1d152e85")},
      {QStringLiteral("fisheye/alpha213full/1"), QStringLiteral("e00eb9aee6125038")},
      {QStringLiteral("fisheye/noisy97/0"), QStringLiteral("05f4942832c8f9d1")},
      {QStringLiteral("fisheye/noisy97/1"), QStringLiteral("f83c9d1ba85921d5")},
      {QStringLiteral("zoom_blur/noisy960/0"), QStringLiteral("3fc5e9ffb9b53955")},
      {QStringLiteral("zoom_blur/noisy960/1"), QStringLiteral("e651b9fe44bcfe6b")},
      {QStringLiteral("zoom_blur/alpha213/0"), QStringLiteral("9624645ec8a67c0e")},
      {QStringLiteral("zoom_blur/alpha213/1"), QStringLiteral("3b195434074ac235")},
      {QStringLiteral("zoom_blur/alpha213full/0"), QStringLiteral("6f82c16507a90a2e")},
      {QStringLiteral("zoom_blur/alpha213full/1"), QStringLiteral("4b910d289efbe026")},
      {QStringLiteral("zoom_blur/noisy97/0"), QStringLiteral("e50d0b2034444383")},
      {QStringLiteral("zoom_blur/noisy97/1"), QStringLiteral("214a1cd62573d9ab")},
      {QStringLiteral("twirl/noisy960/0"), QStringLiteral("8088b115d45f6e54")},
      {QStringLiteral("twirl/noisy960/1"), QStringLiteral("4b78364cb95b4f54")},
      {QStringLiteral("twirl/alpha213/0"), QStringLiteral("d8e8054e0744a05b")},
      {QStringLiteral("twirl/alpha213/1"), QStringLiteral("fe77cfaea7a6f5b4")},
      {QStringLiteral("twirl/alpha213full/0"), QStringLiteral("c9ea9af81e9ac647")},
      {QStringLiteral("twirl/alpha213full/1"), QStringLiteral("beb21ee67c4027c3")},
      {QStringLiteral("twirl/noisy97/0"), QStringLiteral("75eab7be3dc35fd2")},
      {QStringLiteral("twirl/noisy97/1"), QStringLiteral("c92675d12fee58b4")},
      {QStringLiteral("emboss/noisy960/0"), QStringLiteral("3f7f53fe1e530601")},
      {QStringLiteral("emboss/noisy960/1"), QStringLiteral("5f9e9432d6aaa957")},
      {QStringLiteral("emboss/alpha213/0"), QStringLiteral("ac18773a45f40c2a")},
      {QStringLiteral("emboss/alpha213/1"), QStringLiteral("17fea0cb1e524002")},
      {QStringLiteral("emboss/alpha213full/0"), QStringLiteral("9e7a74c015ce7fda")},
      {QStringLiteral("emboss/alpha213full/1"), QStringLiteral("7583269cff08ae67")},
      {QStringLiteral("emboss/noisy97/0"), QStringLiteral("8fdfa40f3791f48b")},
      {QStringLiteral("emboss/noisy97/1"), QStringLiteral("8e24b44790fbe223")},
      {QStringLiteral("cartoon/noisy960/0"), QStringLiteral("ed6898890cfe71cc")},
      {QStringLiteral("cartoon/noisy960/1"), QStringLiteral("adc7813df1deaa7d")},
      {QStringLiteral("cartoon/alpha213/0"), QStringLiteral("9035061c5cd4a128")},
      {QStringLiteral("cartoon/alpha213/1"), QStringLiteral("1ed8755d2d97b137")},
      {QStringLiteral("cartoon/alpha213full/0"), QStringLiteral("1ed9d7f6075d5287")},
      {QStringLiteral("cartoon/alpha213full/1"), QStringLiteral("a587d54edae1c7eb")},
      {QStringLiteral("cartoon/noisy97/0"), QStringLiteral("ac21615f631496bf")},
      {QStringLiteral("cartoon/noisy97/1"), QStringLiteral("26304f99a489b72c")},
      {QStringLiteral("neon_edges/noisy960/0"), QStringLiteral("025a420fb305fa59")},
      {QStringLiteral("neon_edges/noisy960/1"), QStringLiteral("17745871288edb65")},
      {QStringLiteral("neon_edges/alpha213/0"), QStringLiteral("fe8c777a4a90022a")},
      {QStringLiteral("neon_edges/alpha213/1"), QStringLiteral("74fac3c3ef606319")},
      {QStringLiteral("neon_edges/alpha213full/0"), QStringLiteral("774418745dc00168")},
      {QStringLiteral("neon_edges/alpha213full/1"), QStringLiteral("405fc5d63836eaa0")},
      {QStringLiteral("neon_edges/noisy97/0"), QStringLiteral("1dc433f7ddea2b54")},
      {QStringLiteral("neon_edges/noisy97/1"), QStringLiteral("b68094307e6f08b8")},
      {QStringLiteral("frost/noisy960/0"), QStringLiteral("29fa86c43bb07530")},
      {QStringLiteral("frost/noisy960/1"), QStringLiteral("cf744218264d509c")},
      {QStringLiteral("frost/alpha213/0"), QStringLiteral("9ebc79f4d12a7ec6")},
      {QStringLiteral("frost/alpha213/1"), QStringLiteral("08ab77a7385c44e3")},
      {QStringLiteral("frost/alpha213full/0"), QStringLiteral("619b716949c958d6")},
      {QStringLiteral("frost/alpha213full/1"), QStringLiteral("eeab41b397cedbc6")},
      {QStringLiteral("frost/noisy97/0"), QStringLiteral("a1f80fd8fd34b296")},
      {QStringLiteral("frost/noisy97/1"), QStringLiteral("24efcc549f4f9ec8")},
      {QStringLiteral("topo_lines/noisy960/0"), QStringLiteral("ceb6a737fcd61e8b")},
      {QStringLiteral("topo_lines/noisy960/1"), QStringLiteral("6103fd4abd93a99c")},
      {QStringLiteral("topo_lines/alpha213/0"), QStringLiteral("7856b8f9a31c58b0")},
      {QStringLiteral("topo_lines/alpha213/1"), QStringLiteral("bfe5a73f749192a7")},
      {QStringLiteral("topo_lines/alpha213full/0"), QStringLiteral("5374906118ba9ef4")},
      {QStringLiteral("topo_lines/alpha213full/1"), QStringLiteral("e49141a77a37702a")},
      {QStringLiteral("topo_lines/noisy97/0"), QStringLiteral("4973bdf2e4d79bd5")},
      {QStringLiteral("topo_lines/noisy97/1"), QStringLiteral("bc8cbfca3d774fe5")},
      {QStringLiteral("paper_cutout/noisy960/0"), QStringLiteral("65671f2849b25acc")},
      {QStringLiteral("paper_cutout/noisy960/1"), QStringLiteral("fa611a1f146f2a18")},
      {QStringLiteral("paper_cutout/alpha213/0"), QStringLiteral("df729b706d72d639")},
      {QStringLiteral("paper_cutout/alpha213/1"), QStringLiteral("4b3a215eeb108d4e")},
      {QStringLiteral("paper_cutout/alpha213full/0"), QStringLiteral("554660815c7e8879")},
      {QStringLiteral("paper_cutout/alpha213full/1"), QStringLiteral("50a781f71a9692e0")},
      {QStringLiteral("paper_cutout/noisy97/0"), QStringLiteral("afe44736d93db5f6")},
      {QStringLiteral("paper_cutout/noisy97/1"), QStringLiteral("3386ccdbe78078c9")},
      {QStringLiteral("led_dots/noisy960/0"), QStringLiteral("584795f49a996877")},
      {QStringLiteral("led_dots/noisy960/1"), QStringLiteral("e0d2ee2c4c0e816a")},
      {QStringLiteral("led_dots/alpha213/0"), QStringLiteral("18b7b1cf97470642")},
      {QStringLiteral("led_dots/alpha213/1"), QStringLiteral("0a583629a3ea6084")},
      {QStringLiteral("led_dots/alpha213full/0"), QStringLiteral("d30ba041a7cedfe3")},
      {QStringLiteral("led_dots/alpha213full/1"), QStringLiteral("3e4080153a69fbd4")},
      {QStringLiteral("led_dots/noisy97/0"), QStringLiteral("e04402dc5b8ed818")},
      {QStringLiteral("led_dots/noisy97/1"), QStringLiteral("b2917a88a0d5e28e")},
      {QStringLiteral("chromatic_aberration/noisy960/0"), QStringLiteral("8174bdb7f54ae7aa")},
      {QStringLiteral("chromatic_aberration/noisy960/1"), QStringLiteral("2170ea4eac72c08d")},
      {QStringLiteral("chromatic_aberration/alpha213/0"), QStringLiteral("ee9b942396913663")},
      {QStringLiteral("chromatic_aberration/alpha213/1"), QStringLiteral("04cbe7c38fcdad58")},
      {QStringLiteral("chromatic_aberration/alpha213full/0"), QStringLiteral("091c0d5b58f69652")},
      {QStringLiteral("chromatic_aberration/alpha213full/1"), QStringLiteral("d190b4445b3f4796")},
      {QStringLiteral("chromatic_aberration/noisy97/0"), QStringLiteral("67b60340b14720e4")},
      {QStringLiteral("chromatic_aberration/noisy97/1"), QStringLiteral("15fadd1629819b8b")},
      {QStringLiteral("xray/noisy960/0"), QStringLiteral("1b118b56d8a3c9c3")},
      {QStringLiteral("xray/noisy960/1"), QStringLiteral("8d3abe25f1c4c1bf")},
      {QStringLiteral("xray/alpha213/0"), QStringLiteral("1c06fd2428514b31")},
      {QStringLiteral("xray/alpha213/1"), QStringLiteral("96c60c45b299b4f9")},
      {QStringLiteral("xray/alpha213full/0"), QStringLiteral("d4b9b17732fa4022")},
      {QStringLiteral("xray/alpha213full/1"), QStringLiteral("02ce5b86c044b4b4")},
      {QStringLiteral("xray/noisy97/0"), QStringLiteral("722e6d3c6af8c1a8")},
      {QStringLiteral("xray/noisy97/1"), QStringLiteral("e2defe7ea086b271")},
      {QStringLiteral("camcorder/noisy960/0"), QStringLiteral("83efb0c8a74b2e07")},
      {QStringLiteral("camcorder/noisy960/1"), QStringLiteral("a80aa93b1a7b0bcc")},
      {QStringLiteral("camcorder/alpha213/0"), QStringLiteral("d95ee8f0ff0311f5")},
      {QStringLiteral("camcorder/alpha213/1"), QStringLiteral("ad250df5be7250f0")},
      {QStringLiteral("camcorder/alpha213full/0"), QStringLiteral("abaa60fc09e3e0de")},
      {QStringLiteral("camcorder/alpha213full/1"), QStringLiteral("c62788f192b2e029")},
      {QStringLiteral("camcorder/noisy97/0"), QStringLiteral("e0a024878d303db7")},
      {QStringLiteral("camcorder/noisy97/1"), QStringLiteral("3f59c77f70ad0e21")},
      {QStringLiteral("low_hp/noisy960/0"), QStringLiteral("d201ee13d1eb0bf0")},
      {QStringLiteral("low_hp/noisy960/1"), QStringLiteral("455ccbeed7b3f94f")},
      {QStringLiteral("low_hp/alpha213/0"), QStringLiteral("78ff3fe6cb3e8eb2")},
      {QStringLiteral("low_hp/alpha213/1"), QStringLiteral("543a28e10413359e")},
      {QStringLiteral("low_hp/alpha213full/0"), QStringLiteral("b5fd74e51e30b478")},
      {QStringLiteral("low_hp/alpha213full/1"), QStringLiteral("860bd5bdb6086624")},
      {QStringLiteral("low_hp/noisy97/0"), QStringLiteral("8553ae1808aaa039")},
      {QStringLiteral("low_hp/noisy97/1"), QStringLiteral("05d194e1944e9c81")},
      {QStringLiteral("digicam_flash/noisy960/0"), QStringLiteral("6a3ca308ec59d748")},
      {QStringLiteral("digicam_flash/noisy960/1"), QStringLiteral("ba98c4d3ed612f4f")},
      {QStringLiteral("digicam_flash/alpha213/0"), QStringLiteral("a1bbce2b7cb54c69")},
      {QStringLiteral("digicam_flash/alpha213/1"), QStringLiteral("9f3427cdead3d233")},
      {QStringLiteral("digicam_flash/alpha213full/0"), QStringLiteral("c8c858d5dc7dd12c")},
      {QStringLiteral("digicam_flash/alpha213full/1"), QStringLiteral("9368274f7a096e46")},
      {QStringLiteral("digicam_flash/noisy97/0"), QStringLiteral("52c7a1bd46201d22")},
      {QStringLiteral("digicam_flash/noisy97/1"), QStringLiteral("71eb5fe1b58b12bb")},
      {QStringLiteral("liquid_chrome/noisy960/0"), QStringLiteral("7dbdbb792dcde719")},
      {QStringLiteral("liquid_chrome/noisy960/1"), QStringLiteral("d60281ad45a9a69f")},
      {QStringLiteral("liquid_chrome/alpha213/0"), QStringLiteral("183c509fcb803aa5")},
      {QStringLiteral("liquid_chrome/alpha213/1"), QStringLiteral("d91b2c3387d63358")},
      {QStringLiteral("liquid_chrome/alpha213full/0"), QStringLiteral("38c1e02356769a48")},
      {QStringLiteral("liquid_chrome/alpha213full/1"), QStringLiteral("420772b4b33ad8fb")},
      {QStringLiteral("liquid_chrome/noisy97/0"), QStringLiteral("3b5c472727793109")},
      {QStringLiteral("liquid_chrome/noisy97/1"), QStringLiteral("c956b4da30887414")},
      {QStringLiteral("holo_foil/noisy960/0"), QStringLiteral("a81d931f90a114d3")},
      {QStringLiteral("holo_foil/noisy960/1"), QStringLiteral("189db8e0622356d0")},
      {QStringLiteral("holo_foil/alpha213/0"), QStringLiteral("ab0c2c04a65d30e7")},
      {QStringLiteral("holo_foil/alpha213/1"), QStringLiteral("6cd55e5a68828c4a")},
      {QStringLiteral("holo_foil/alpha213full/0"), QStringLiteral("9335b7c4b45279f4")},
      {QStringLiteral("holo_foil/alpha213full/1"), QStringLiteral("027cea4aafe0c6fc")},
      {QStringLiteral("holo_foil/noisy97/0"), QStringLiteral("33e9603bdee1910e")},
      {QStringLiteral("holo_foil/noisy97/1"), QStringLiteral("ba300d8cd827c2a4")},
      {QStringLiteral("lens_dirt/noisy960/0"), QStringLiteral("8959ea7db2f32e75")},
      {QStringLiteral("lens_dirt/noisy960/1"), QStringLiteral("6c8920f4d3848d53")},
      {QStringLiteral("lens_dirt/alpha213/0"), QStringLiteral("9ec71c1b7c025c74")},
      {QStringLiteral("lens_dirt/alpha213/1"), QStringLiteral("f36c7aafedf8ee36")},
      {QStringLiteral("lens_dirt/alpha213full/0"), QStringLiteral("fc866e55d56d3f56")},
      {QStringLiteral("lens_dirt/alpha213full/1"), QStringLiteral("c3d24b4445b73369")},
      {QStringLiteral("lens_dirt/noisy97/0"), QStringLiteral("23da7502c104a7ce")},
      {QStringLiteral("lens_dirt/noisy97/1"), QStringLiteral("ad607b111a8ba2dd")},
      {QStringLiteral("god_rays/noisy960/0"), QStringLiteral("77294737d4887ef2")},
      {QStringLiteral("god_rays/noisy960/1"), QStringLiteral("41851cf3b159ab64")},
      {QStringLiteral("god_rays/alpha213/0"), QStringLiteral("d6a2212ce3358131")},
      {QStringLiteral("god_rays/alpha213/1"), QStringLiteral("e290913a9b31cfdb")},
      {QStringLiteral("god_rays/alpha213full/0"), QStringLiteral("c63c64e7c93ee2f8")},
      {QStringLiteral("god_rays/alpha213full/1"), QStringLiteral("743967e6c6214c77")},
      {QStringLiteral("god_rays/noisy97/0"), QStringLiteral("81aa4147ba89d088")},
      {QStringLiteral("god_rays/noisy97/1"), QStringLiteral("1205b872eebc425d")},
      {QStringLiteral("halftone/noisy960/0"), QStringLiteral("ba9303c85241ba87")},
      {QStringLiteral("halftone/noisy960/1"), QStringLiteral("c45a95f0c4986185")},
      {QStringLiteral("halftone/alpha213/0"), QStringLiteral("dfead5f62f94a388")},
      {QStringLiteral("halftone/alpha213/1"), QStringLiteral("11c6b444263145bf")},
      {QStringLiteral("halftone/alpha213full/0"), QStringLiteral("b057dd6651e01ed5")},
      {QStringLiteral("halftone/alpha213full/1"), QStringLiteral("3abef7ed970b0804")},
      {QStringLiteral("halftone/noisy97/0"), QStringLiteral("654139f3eab16d28")},
      {QStringLiteral("halftone/noisy97/1"), QStringLiteral("537e478dc5bde068")},
      {QStringLiteral("cracked_screen/noisy960/0"), QStringLiteral("46267bac8cd88056")},
      {QStringLiteral("cracked_screen/noisy960/1"), QStringLiteral("511237438e60ce47")},
      {QStringLiteral("cracked_screen/alpha213/0"), QStringLiteral("702117964e06c6f1")},
      {QStringLiteral("cracked_screen/alpha213/1"), QStringLiteral("93ff37c3dd28fac4")},
      {QStringLiteral("cracked_screen/alpha213full/0"), QStringLiteral("68f494076b6e67b5")},
      {QStringLiteral("cracked_screen/alpha213full/1"), QStringLiteral("416c765d6ca7a805")},
      {QStringLiteral("cracked_screen/noisy97/0"), QStringLiteral("5fb142fa5f8504a7")},
      {QStringLiteral("cracked_screen/noisy97/1"), QStringLiteral("b96a859f43ded485")},
      {QStringLiteral("vhs/noisy960/0"), QStringLiteral("39300f359b76e54d")},
      {QStringLiteral("vhs/noisy960/1"), QStringLiteral("1398e8bab876b5c1")},
      {QStringLiteral("vhs/alpha213/0"), QStringLiteral("846648afef0b6fcd")},
      {QStringLiteral("vhs/alpha213/1"), QStringLiteral("f16b978ea1fbabb8")},
      {QStringLiteral("vhs/alpha213full/0"), QStringLiteral("5b6beffd7c4cb4e3")},
      {QStringLiteral("vhs/alpha213full/1"), QStringLiteral("f830ee463c983b2b")},
      {QStringLiteral("vhs/noisy97/0"), QStringLiteral("4e69c826076512e1")},
      {QStringLiteral("vhs/noisy97/1"), QStringLiteral("8ad8a70a2323e774")},
      {QStringLiteral("blur/noisy960/0"), QStringLiteral("205aaa09d7c634a8")},
      {QStringLiteral("blur/noisy960/1"), QStringLiteral("94a7d13bfda5915e")},
      {QStringLiteral("blur/alpha213/0"), QStringLiteral("fc292803bf74c892")},
      {QStringLiteral("blur/alpha213/1"), QStringLiteral("d4817c826808b547")},
      {QStringLiteral("blur/alpha213full/0"), QStringLiteral("c4e4ee3feb50b389")},
      {QStringLiteral("blur/alpha213full/1"), QStringLiteral("5e29fc2365c915e3")},
      {QStringLiteral("blur/noisy97/0"), QStringLiteral("1ae8ad48fc28c9b6")},
      {QStringLiteral("blur/noisy97/1"), QStringLiteral("f6e8f43e8afbbdc5")},
      {QStringLiteral("hdr_pop/noisy960/0"), QStringLiteral("b4609cd89a7953d0")},
      {QStringLiteral("hdr_pop/noisy960/1"), QStringLiteral("aa4da168d88a6d14")},
      {QStringLiteral("hdr_pop/alpha213/0"), QStringLiteral("18b64fd8c5439277")},
      {QStringLiteral("hdr_pop/alpha213/1"), QStringLiteral("2753d4f340c98b5d")},
      {QStringLiteral("hdr_pop/alpha213full/0"), QStringLiteral("2f62bac7db640b6a")},
      {QStringLiteral("hdr_pop/alpha213full/1"), QStringLiteral("dba8cbb98933ffb5")},
      {QStringLiteral("hdr_pop/noisy97/0"), QStringLiteral("4e7cd54364ab82b8")},
      {QStringLiteral("hdr_pop/noisy97/1"), QStringLiteral("032aeb0669ddf857")},
      {QStringLiteral("esports_vivid/noisy960/0"), QStringLiteral("6b26dfd5a27a6b33")},
      {QStringLiteral("esports_vivid/noisy960/1"), QStringLiteral("e0dc68d53b4d5f16")},
      {QStringLiteral("esports_vivid/alpha213/0"), QStringLiteral("fbe982e2f11c80ba")},
      {QStringLiteral("esports_vivid/alpha213/1"), QStringLiteral("58c81d82941be92b")},
      {QStringLiteral("esports_vivid/alpha213full/0"), QStringLiteral("4e6b3e4c9adbe043")},
      {QStringLiteral("esports_vivid/alpha213full/1"), QStringLiteral("287dfccfb28a71be")},
      {QStringLiteral("esports_vivid/noisy97/0"), QStringLiteral("751aba176b90b7ca")},
      {QStringLiteral("esports_vivid/noisy97/1"), QStringLiteral("480c84df70027dfa")},
      {QStringLiteral("sketch/noisy960/0"), QStringLiteral("b28fe091a64aa31b")},
      {QStringLiteral("sketch/noisy960/1"), QStringLiteral("6266869be3ba6d5a")},
      {QStringLiteral("sketch/alpha213/0"), QStringLiteral("618c3da4a7a20fd4")},
      {QStringLiteral("sketch/alpha213/1"), QStringLiteral("2c36155150f1dd04")},
      {QStringLiteral("sketch/alpha213full/0"), QStringLiteral("6d3a956d5b1a3c56")},
      {QStringLiteral("sketch/alpha213full/1"), QStringLiteral("b732b34705b6e94a")},
      {QStringLiteral("sketch/noisy97/0"), QStringLiteral("ee81027728930c12")},
      {QStringLiteral("sketch/noisy97/1"), QStringLiteral("ba548f0b727f13ce")},
      {QStringLiteral("lightning/noisy960/0"), QStringLiteral("fd30092029078c6c")},
      {QStringLiteral("lightning/noisy960/1"), QStringLiteral("05d446e53d40d7a2")},
      {QStringLiteral("lightning/alpha213/0"), QStringLiteral("5cbc6ed2e0b6dd9a")},
      {QStringLiteral("lightning/alpha213/1"), QStringLiteral("e26d165a41f440a1")},
      {QStringLiteral("lightning/alpha213full/0"), QStringLiteral("c7dec1184e0c0565")},
      {QStringLiteral("lightning/alpha213full/1"), QStringLiteral("71317137dab7338c")},
      {QStringLiteral("lightning/noisy97/0"), QStringLiteral("c0522ffe29016ae6")},
      {QStringLiteral("lightning/noisy97/1"), QStringLiteral("3281ecfdf9d0aab0")},
      {QStringLiteral("bokeh/noisy960/0"), QStringLiteral("be461339cec315fa")},
      {QStringLiteral("bokeh/noisy960/1"), QStringLiteral("47a66e5093b03276")},
      {QStringLiteral("bokeh/alpha213/0"), QStringLiteral("c670725a7b32cd07")},
      {QStringLiteral("bokeh/alpha213/1"), QStringLiteral("29f48900934a0c13")},
      {QStringLiteral("bokeh/alpha213full/0"), QStringLiteral("4d9183acf2afed58")},
      {QStringLiteral("bokeh/alpha213full/1"), QStringLiteral("53a0bfe624c550a4")},
      {QStringLiteral("bokeh/noisy97/0"), QStringLiteral("163de9c7e20600cc")},
      {QStringLiteral("bokeh/noisy97/1"), QStringLiteral("e73485ee180dee43")},
      {QStringLiteral("kaleidoscope/noisy960/0"), QStringLiteral("49221e65d6a149fe")},
      {QStringLiteral("kaleidoscope/noisy960/1"), QStringLiteral("62e8d6a0f87ff025")},
      {QStringLiteral("kaleidoscope/alpha213/0"), QStringLiteral("41f0d635b11d445e")},
      {QStringLiteral("kaleidoscope/alpha213/1"), QStringLiteral("ceaa90930b733a32")},
      {QStringLiteral("kaleidoscope/alpha213full/0"), QStringLiteral("f1a4aedcaac85b23")},
      {QStringLiteral("kaleidoscope/alpha213full/1"), QStringLiteral("0c47fd26eeaf232d")},
      {QStringLiteral("kaleidoscope/noisy97/0"), QStringLiteral("2f34148c9b92e2b1")},
      {QStringLiteral("kaleidoscope/noisy97/1"), QStringLiteral("38226f5b45140739")},
      {QStringLiteral("crt/noisy960/0"), QStringLiteral("16162e44270fcf5f")},
      {QStringLiteral("crt/noisy960/1"), QStringLiteral("632b9798dfb63c62")},
      {QStringLiteral("crt/alpha213/0"), QStringLiteral("384f504bdc777a3a")},
      {QStringLiteral("crt/alpha213/1"), QStringLiteral("f07575660debbbb6")},
      {QStringLiteral("crt/alpha213full/0"), QStringLiteral("eb1a849f85bd6fc3")},
      {QStringLiteral("crt/alpha213full/1"), QStringLiteral("7f0c99487b6b2357")},
      {QStringLiteral("crt/noisy97/0"), QStringLiteral("4ea33764f71dd5de")},
      {QStringLiteral("crt/noisy97/1"), QStringLiteral("54afd2a350e1e5dc")},
      {QStringLiteral("security_cam/noisy960/0"), QStringLiteral("09a8272d95520ab2")},
      {QStringLiteral("security_cam/noisy960/1"), QStringLiteral("04b18cf3e8fd215f")},
      {QStringLiteral("security_cam/alpha213/0"), QStringLiteral("7e891f9f278c6c95")},
      {QStringLiteral("security_cam/alpha213/1"), QStringLiteral("1e7c7ea1481e9b01")},
      {QStringLiteral("security_cam/alpha213full/0"), QStringLiteral("67826b879ca31185")},
      {QStringLiteral("security_cam/alpha213full/1"), QStringLiteral("f80c5649177bda82")},
      {QStringLiteral("security_cam/noisy97/0"), QStringLiteral("97e6f077389bc219")},
      {QStringLiteral("security_cam/noisy97/1"), QStringLiteral("a924b38f87b4d2dc")},
      {QStringLiteral("underwater/noisy960/0"), QStringLiteral("23164a9266906ba1")},
      {QStringLiteral("underwater/noisy960/1"), QStringLiteral("bdbfa034087cabf7")},
      {QStringLiteral("underwater/alpha213/0"), QStringLiteral("91a5608ea533dac5")},
      {QStringLiteral("underwater/alpha213/1"), QStringLiteral("42c453a097438c2f")},
      {QStringLiteral("underwater/alpha213full/0"), QStringLiteral("3b9fd3358f72d51a")},
      {QStringLiteral("underwater/alpha213full/1"), QStringLiteral("27e38ba2fcdb772f")},
      {QStringLiteral("underwater/noisy97/0"), QStringLiteral("3b35157f848c67e3")},
      {QStringLiteral("underwater/noisy97/1"), QStringLiteral("56416edb23c4a0de")},
      {QStringLiteral("border/noisy960/0"), QStringLiteral("8680843cf15c8562")},
      {QStringLiteral("border/noisy960/1"), QStringLiteral("48bc55b8063c41b0")},
      {QStringLiteral("border/alpha213/0"), QStringLiteral("29941d36110c1014")},
      {QStringLiteral("border/alpha213/1"), QStringLiteral("cb557b42412fd56d")},
      {QStringLiteral("border/alpha213full/0"), QStringLiteral("88e4a4324e275527")},
      {QStringLiteral("border/alpha213full/1"), QStringLiteral("2f66970bfb4a5600")},
      {QStringLiteral("border/noisy97/0"), QStringLiteral("e4c57edc0ede902c")},
      {QStringLiteral("border/noisy97/1"), QStringLiteral("38c39aa0a91fd914")},
      {QStringLiteral("tiny_planet/noisy960/0"), QStringLiteral("24250341a48efb87")},
      {QStringLiteral("tiny_planet/noisy960/1"), QStringLiteral("fd0cefef0c6abe91")},
      {QStringLiteral("tiny_planet/alpha213/0"), QStringLiteral("66d485e7e5bd3e76")},
      {QStringLiteral("tiny_planet/alpha213/1"), QStringLiteral("8bfc912259443ed7")},
      {QStringLiteral("tiny_planet/alpha213full/0"), QStringLiteral("372af025d45b0182")},
      {QStringLiteral("tiny_planet/alpha213full/1"), QStringLiteral("aafc7583eb82e770")},
      {QStringLiteral("tiny_planet/noisy97/0"), QStringLiteral("9ac37d9bf0bd816a")},
      {QStringLiteral("tiny_planet/noisy97/1"), QStringLiteral("a45f18ffe0c21476")},
  };
  return table;
}

// Runs the calling thread on its first `count` allowed processors while it lives, so that the
// kernels cut their passes into that many bands (the band count follows the thread's affinity).
class Processors {
 public:
  // Reads the thread's present mask, picks processors from it and sets the smaller mask. Nothing
  // is thrown when a step fails: the object then leaves the affinity alone and pinned() tells the
  // caller. With processors 2, 3 and 5 allowed, a count of 2 gives 2 and 3.
  explicit Processors(int count) {
    CPU_ZERO(&before_);
    // The first argument 0 means the calling thread. Leaving here keeps pinned_ false, so the
    // destructor will not write back a mask that was never read.
    if (sched_getaffinity(0, sizeof(before_), &before_) != 0) return;
    cpu_set_t some;
    // A local cpu_set_t starts with undefined bits, so it has to be cleared before single
    // processors are added.
    CPU_ZERO(&some);
    int taken = 0;
    // The loop ends at the size of the mask or once enough processors are found, whichever comes
    // first. Only processors in the thread's own mask are considered, because a container or a
    // parent process may have kept some back.
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
      if (CPU_ISSET(cpu, &before_)) {
        CPU_SET(cpu, &some);
        ++taken;
      }
    }
    // The count is tested first, so with too few processors the system call is not made and the
    // mask stays as it was. Pinning to fewer than asked would run the test under a wrong label.
    pinned_ = taken == count && sched_setaffinity(0, sizeof(some), &some) == 0;
  }
  // Gives the thread its earlier mask back. The object has to end on the thread that made it,
  // since 0 names whichever thread is calling.
  ~Processors() {
    if (pinned_) sched_setaffinity(0, sizeof(before_), &before_);
  }
  // Callers must ask this before trusting the processor count, as the constructor has no other way
  // to report a failure.
  bool pinned() const { return pinned_; }

 private:
  // The mask as it was before the change; both the source of the chosen processors and what the
  // destructor restores.
  cpu_set_t before_;
  // True only after the smaller mask was really set, so it also says whether there is anything to
  // undo.
  bool pinned_ = false;
};

// One run of a row: "<row>/<picture>/<setting>", the picture and the values.
struct Call {
  // Used twice: whole, to look up the recorded digest, and up to its first slash, as the id of the
  // row to run.
  QString key;
  // Points into the static table of pictures() and is not owned, so calls can be copied without
  // copying images and stay valid for the whole program.
  const Picture* picture;
  EffectValues values;
};

// Expands a list of rows into every combination with the pictures and settings. Taking the array
// by reference lets the compiler supply its length, so kRows and kKeepingRows both fit without a
// separate count. The order is row, then picture, then setting, which puts the untouched setting
// at even positions and the moved one at odd positions.
template <std::size_t N>
std::vector<Call> callsOf(const char* const (&rows)[N]) {
  std::vector<Call> calls;
  for (const char* id : rows) {
    const QString row = QString::fromLatin1(id);
    // Worked out once per row, since the settings do not depend on the picture.
    const std::vector<EffectValues> settings = settingsOf(row);
    for (const Picture& picture : pictures()) {
      // The first arg call fills the row and the picture together, and the second fills the
      // remaining marker with the setting's index, giving for example "blur/noisy97/1". This must
      // match the keys of recorded() letter for letter.
      for (std::size_t s = 0; s < settings.size(); ++s)
        calls.push_back({QStringLiteral("%1/%2/%3").arg(row, QString::fromLatin1(picture.name)).arg(s), &picture,
                         settings[s]});
    }
  }
  return calls;
}

// Runs the row anew on each call and keeps no result. The tests that ask for one call repeatedly
// depend on that, because a stored digest would hide a wrong second rendering.
QString digestOf(const Call& call) {
  // Section 0 to 0 of the key is the text before the first slash, so "blur/noisy97/1" runs "blur".
  // The picture is reached through a pointer to const and so serves later calls unchanged. The 2.5
  // is the same for all runs, and the recorded digests hold for that value only.
  return digest(test::applied(call.key.section(QLatin1Char('/'), 0, 0), call.picture->image, call.values,
                              test::contextAt(call.picture->scale, 2.5)));
}

// Gives a plain yes or no without touching the test framework, so worker threads can call it and
// leave the reporting to the main thread.
bool givesTheRecordedBytes(const Call& call) {
  const auto known = recorded().find(call.key);
  // A key without a recorded digest counts as a failure, not as a pass. It is checked first, which
  // also avoids reading through the end iterator and rendering for nothing.
  return known != recorded().end() && known->second == digestOf(call);
}

// Runs the complete list under the thread's normal affinity. It does the lookup itself instead of
// calling givesTheRecordedBytes, because its message needs the new digest.
TEST(RecordedBytes, SpatialRowsGiveTheRecordedBytes) {
  for (const Call& call : callsOf(kRows)) {
    // Worked out before the lookup, so that a row with no entry yet still prints a digest that can
    // be recorded.
    const QString got = digestOf(call);
    const auto known = recorded().find(call.key);
    // EXPECT lets the loop go on after a mismatch, so a single run lists all the lines that
    // differ. A printed line shows what the row gives now, not that it is right: it belongs in the
    // table only when the change of the picture is intended.
    EXPECT_TRUE(known != recorded().end() && known->second == got)
        << "{QStringLiteral(\"" << call.key.toStdString() << "\"), QStringLiteral(\"" << got.toStdString() << "\")},";
  }
}

// The same bytes when the passes run in one band and in two as with every processor: a band edge
// that changes a sample, a noise cell or a painted row shows here.
TEST(RecordedBytes, OneAndTwoBandsGiveTheRecordedBytes) {
  // Both counts go through all 312 runs and are compared with the same digests as the unrestricted
  // test, so the table needs no entries of its own for a band count.
  for (const int count : {1, 2}) {
    // Lives for one turn of the loop. Its destructor restores the full mask before the next turn;
    // otherwise the turn for two processors would find just the one left by the turn before.
    const Processors processors(count);
    // Besides a successful pinning, the count that Qt reports has to agree. Without this check the
    // runs could use the usual number of bands and pass without having tested anything new.
    if (!processors.pinned() || QThread::idealThreadCount() != count) {
      ADD_FAILURE() << "could not run on " << count << " processors";
      // The failure is noted and the other count still gets its turn. A machine that allows only
      // one processor thus fails for 2 but is still tested for 1; the case is not skipped
      // silently.
      continue;
    }
    for (const Call& call : callsOf(kRows))
      EXPECT_TRUE(givesTheRecordedBytes(call)) << call.key.toStdString() << " on " << count << " processors";
  }
}

// The rows that keep fields between frames (crack maps, dirt masks, ice, paper grain, edges, reads)
// give the recorded bytes when a field is found again, after it was pushed out by others, and with
// several threads asking for the same and for other fields at once.
const char* const kKeepingRows[] = {"cracked_screen", "lens_dirt", "frost", "paper_cutout", "low_hp",
                                     "chromatic_aberration", "tiny_planet", "digicam_flash"};

// Goes from simple to hard: each call twice in succession, then the whole list once more, then
// four threads at once. The first two stages report the key that failed, while the threads only
// count their failures.
TEST(RecordedBytes, KeptFieldsGiveTheRecordedBytesAgain) {
  // Eight rows with four pictures and two settings make 64 calls. The list is built before the
  // threads start and is only read by them, so they can share it without a lock.
  const std::vector<Call> calls = callsOf(kKeepingRows);
  // Each twice in a row (found again), then the whole list again (pushed out and made anew).
  for (const Call& call : calls) {
    // The first of two equal runs. If this one fails the row is wrong in itself, whereas a failure
    // of the second alone points to the field that was kept.
    EXPECT_TRUE(givesTheRecordedBytes(call)) << call.key.toStdString() << " first";
    // Nothing runs between the two, so the second asks for the same field while it is the latest
    // one used.
    EXPECT_TRUE(givesTheRecordedBytes(call)) << call.key.toStdString() << " found again";
  }
  // By now 63 other calls lie between two runs of the same key, in contrast to the loop above
  // where there were none.
  for (const Call& call : calls) EXPECT_TRUE(givesTheRecordedBytes(call)) << call.key.toStdString() << " made anew";
  // One counter for each thread, and the vector's length also sets the number of threads. A thread
  // writes to its own element only and the vector is not resized meanwhile, so the counters need
  // neither a lock nor atomics.
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < wrong.size(); ++t) {
    // The thread number is captured by value because the loop goes on changing its variable while
    // the threads run. The rest is captured by reference, which holds because the threads are
    // joined before these locals end.
    threads.emplace_back([&, t] {
      // Each thread makes 128 runs with its own start and step through the 64 calls. Thread 0 goes
      // 0, 1, 2 and so on, thread 1 goes 1, 3, 5, thread 2 goes 2, 5, 8 and thread 3 goes 3, 7,
      // 11. Threads 0 and 2 cover the whole list twice; threads 1 and 3 return more often to 32
      // and 16 of the calls. The paths also cross: with i = 63 each formula gives call 63.
      for (std::size_t i = 0; i < 2 * calls.size(); ++i)
        if (!givesTheRecordedBytes(calls[(i * (t + 1) + t) % calls.size()])) ++wrong[t];
    });
  }
  // Joining has to come before the counters are read, as it makes the threads' writes visible
  // here. It is also required by std::thread, whose destructor ends the program if the thread is
  // still joinable.
  for (std::thread& thread : threads) thread.join();
  // Checked on the main thread, one counter at a time, so a failure names the thread and shows how
  // many of its 128 runs went wrong.
  for (std::size_t t = 0; t < wrong.size(); ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace kd
