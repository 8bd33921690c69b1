// Every effect of packs 1 to 4, one frame each on the condition's noisy moving source on the effects
// pool, each followed in the same run by the ffmpeg filters its pack named (minus a format=rgba run)
// on the same frames with as many threads. Goal at A: at most the frame budget and at most the peer;
// at B: at most the peer (the budget for an effect without one).
//
// Run by hand: bench_effect_packs [--condition A|B] [--quick] [--runs N] [id part]: only ids holding
// the text when given. The text overlays need a QGuiApplication (offscreen unless QT_QPA_PLATFORM).

#include <QGuiApplication>
#include <QTemporaryDir>

#include <map>

#include "bench/render/effects/effect_rows.h"
#include "bench/support/bench_row.h"
#include "bench/support/bench_source.h"
#include "render/effect_catalogue.h"
#include "render/effects/built_in_effects.h"
#include "render/effects/packs/effect_pack1.h"
#include "render/effects/packs/effect_pack2.h"
#include "render/effects/packs/effect_pack3.h"
#include "render/effects/packs/effect_pack4.h"

namespace {

// The value part of the table below; the effect's id is the key and is not repeated here. Both
// fields point to string literals, so copying a row copies two pointers.
struct PackRow {
  // Needs a string even when there is no filter: main searches the text for the marker, and an
  // empty one simply has none.
  const char* peer;  // %1 is the bold monospace font file; empty for none
  const char* why;   // where the time goes
};

// Only teal_orange prints this. A per-channel table maps one byte to one byte, which fails once
// luma takes part: with Rec. 709 weights, red 100 has a luma near 21 beside green 0 but near 164
// beside green 200, so the same red needs two results.
const char* const kLookWhy =
    "the look's double arithmetic on all three channels for every pixel, two pixels to a register, unpremultiplied "
    "and premultiplied around it; every channel depends on the luma, so no per-channel table gives its bytes, and "
    "the filters read per-channel 8-bit tables";
// Shared by cyberpunk, golden_hour, pastel, infrared and faded_film, so an edit must stay true for
// all five. Eight 32-bit floats fill one 256-bit AVX2 register, hence the eight pixels a step.
const char* const kEightLookWhy =
    "the look's float arithmetic for every pixel, eight pixels to a register with AVX2, unpremultiplied and "
    "premultiplied around it; every channel depends on the luma, so no per-channel table gives its bytes, and the "
    "filters read per-channel 8-bit tables";
// Used by moody. Square roots can stand in for a general power: one gives the exponent 0.5, a
// second one on its result 0.25, and their product 0.75. For 0.0625 these are 0.25, 0.5 and 0.125.
const char* const kEightPowWhy =
    "the look's float arithmetic for every pixel, eight pixels to a register with AVX2, with a power on each "
    "channel from two square roots; every channel depends on the luma, so no per-channel table gives its bytes, "
    "and the filters read per-channel 8-bit tables";
// Used by matrix, where the power is taken of the luma alone, so one table lookup a pixel replaces
// a power on each channel.
const char* const kEightLumaPowWhy =
    "the look's float arithmetic for every pixel, eight pixels to a register with AVX2, and the luma's power "
    "gathered from a table; the filter reads per-channel 8-bit tables";
// Printed for sodium_night. It differs from the text above in its last part, since the filter
// beside it reads a palette.
const char* const kFloatLookWhy =
    "the look's float arithmetic for every pixel, eight pixels to a register with AVX2, with the luma's power "
    "read from a table; the filter reads an 8-bit palette";
// Printed for esports_vivid. The blur comes first because an unsharp mask needs the neighbours of
// a pixel, so this look cannot be done in one walk over single pixels.
const char* const kSharpenLookWhy =
    "an unsharp mask of the whole frame (a blur of radius 30 at full size) before the float colour pass, eight "
    "pixels to a register with AVX2";
// Printed for frozen. Four floats take 128 bits, half of what the eight-pixel looks handle in a
// step.
const char* const kFrozenWhy =
    "the look's float arithmetic for every pixel, four pixels to a register; the filters read 8-bit tables";
// Printed for horror_green; the vignette distance depends on where the pixel lies, so colour
// tables alone could not give its result.
const char* const kHorrorWhy =
    "the look's float arithmetic for every pixel, eight pixels to a register with AVX2, with a power on each "
    "channel read from tables and a vignette distance; the filters read 8-bit tables";
// Shared by sparkles, confetti, dust and code_rain. Drawing on the calling thread means that more
// pool threads do not shorten this part.
const char* const kDrawnWhy = "shapes and text drawn by QPainter on the calling thread over the whole frame";
// Shared by hdr_pop, impact_frames and fire_edge, which is why it lists the kinds of plane loosely
// instead of naming one look's steps.
const char* const kPlaneWhy = "several full-frame planes (luma, blur, edges or noise) computed and mixed per pixel";
// Printed for tiny_planet only; the other warping effects in the table carry their own breakdown.
const char* const kWarpWhy = "a computed source position and a bilinear sample for every pixel";

// Finds the peer and reason by effect id. The packs decide which effects run, not this table: a
// key that matches no pack effect is never looked up and gives no message, so spell keys exactly
// as the ids.
const std::map<QString, PackRow>& packRows() {
  // Built on the first call and kept until the program ends; that call comes before the row is
  // timed, so building it does not count. A key entered twice compiles but only one entry is kept.
  // Some peers work in steps: for paper_cutout, 130 / 51 floors to 2 and gives 102. In the
  // underwater peer, val/8+124 runs from 124 at black to about 155 at white, a shift of -4 to
  // about 27 around the neutral 128.
  static const std::map<QString, PackRow> rows = {
      // Pack 1.
      {QStringLiteral("teal_orange"), {"colorbalance=rs=-0.15:bs=0.15:rh=0.15:bh=-0.15,eq=contrast=1.12", kLookWhy}},
      {QStringLiteral("cyberpunk"), {"colorbalance=rs=0.16:bs=0.16:gm=-0.06,eq=contrast=1.18", kEightLookWhy}},
      {QStringLiteral("golden_hour"), {"colorbalance=rh=0.1:bh=-0.14,eq=saturation=1.1", kEightLookWhy}},
      {QStringLiteral("moody"), {"curves=all='0/0.06 0.5/0.37 1/0.92',eq=saturation=0.65", kEightPowWhy}},
      {QStringLiteral("pastel"), {"curves=all='0/0.2 1/1',eq=saturation=0.7", kEightLookWhy}},
      {QStringLiteral("matrix"), {"lutrgb=r=val*0.3:g=val:b=val*0.3", kEightLumaPowWhy}},
      {QStringLiteral("infrared"), {"lutrgb=r=255-val:g=val:b=val*0.5", kEightLookWhy}},
      {QStringLiteral("faded_film"), {"curves=all='0/0.1 1/0.9'", kEightLookWhy}},
      {QStringLiteral("crt"),
       {"lenscorrection=k1=0.1:k2=0.05,vignette,noise=alls=12:allf=t",
        "a curved-glass source position in double precision and a scanline and edge shade for every pixel, four to "
        "a register with AVX2, and three reads of each one by one"}},
      {QStringLiteral("led_dots"), {"pixelize=width=16:height=16:mode=avg",
        "a mean of every second pixel of each cell, the painter's coverage of each dot radius drawn once, and every "
        "pixel laid from its cell's coverage with the raster engine's byte arithmetic; the filter averages blocks of "
        "8-bit planes"}},
      {QStringLiteral("chromatic_aberration"),
       {"rgbashift=rh=-6:bh=6:edge=smear",
        "a copy of the frame and two displaced reads for every pixel (where they read from is kept between frames)"}},
      {QStringLiteral("god_rays"),
       {"", "24 taps a pixel of a quarter-size picture summed in double along the ray to the light, then the "
            "layer stretched back and screened in row bands"}},
      {QStringLiteral("sparkles"), {"", kDrawnWhy}},
      {QStringLiteral("fog"), {"", "two layers of value noise evaluated for every pixel"}},
      {QStringLiteral("confetti"), {"", kDrawnWhy}},
      {QStringLiteral("dust"), {"", kDrawnWhy}},
      // Pack 2.
      {QStringLiteral("esports_vivid"), {"unsharp=5:5:0.6,eq=contrast=1.15:saturation=1.3", kSharpenLookWhy}},
      {QStringLiteral("frozen"), {"colorbalance=bs=0.2:gs=-0.1:bh=0.1,eq=saturation=0.7", kFrozenWhy}},
      {QStringLiteral("sodium_night"), {"pseudocolor=preset=magma", kFloatLookWhy}},
      {QStringLiteral("horror_green"), {"colorbalance=gm=0.15:rs=-0.1,vignette", kHorrorWhy}},
      {QStringLiteral("hdr_pop"), {"unsharp=13:13:1.2", kPlaneWhy}},
      {QStringLiteral("digicam_flash"),
       {"pixelize=width=8:height=8,vignette",
        "a smooth scale to the blocks, then the float look four pixels to a register: the blocky colour, the cold "
        "shadows and two S-curves (the flash's factor of every pixel is kept between frames); the filters read "
        "8-bit blocks and a vignette"}},
      {QStringLiteral("camcorder"), {"sobel",
        "a smooth scale to a third and back, an unsharp mask (a blur of radius 4 at full scale), the colour bleed's "
        "running sums (one after another along each row, two rows side by side) with three divisions a pixel eight to a "
        "register, a quarter-size glow blurred and screened in row bands, and the float grade eight pixels to a "
        "register; the filter is one 3x3 kernel on 8-bit planes"}},
      {QStringLiteral("xray"),
       {"negate,lutyuv=u=128:v=160",
        "a luma plane, its edges and their glow blurred (at full quality on a half-size copy grown back in row bands), "
        "then the last pass eight "
        "pixels to a register with AVX2 and a power read from a table for every pixel; the filters are two 8-bit "
        "tables"}},
      {QStringLiteral("low_hp"), {"vignette,hue=s=0.3",
        "a desaturation and a pulsing red edge in float four pixels to a register, with a division and a smooth step "
        "a pixel (the distance-and-noise plane is kept between frames); every channel mixes with the luma, so no "
        "per-channel table gives its bytes, and the filters read 8-bit tables"}},
      // Pack 3.
      {QStringLiteral("impact_frames"), {"negate", kPlaneWhy}},
      {QStringLiteral("liquid_chrome"), {"", "a blurred luma plane, then a reflection ramp and an exp for every pixel"}},
      {QStringLiteral("holo_foil"),
       {"", "a blurred luma plane, then three cosines (four to a register, a byte near its rounding step redone "
            "with the library's) and a hash for every pixel"}},
      {QStringLiteral("topo_lines"), {"", "a blurred luma plane, contour bands and their antialiased edges for every pixel"}},
      {QStringLiteral("paper_cutout"),
       {"lutrgb=r='floor(val/51)*51':g='floor(val/51)*51':b='floor(val/51)*51'",
        "a blur of the whole frame, a luma and a layer plane, then five layer reads and three rounded steps for "
        "every pixel (eight to a register with AVX2, the grain kept between frames); each channel depends on the "
        "luma and the neighbouring layers, so no per-channel table gives its bytes; the filter is one 8-bit table"}},
      {QStringLiteral("replay_cam"),
       {"drawbox=x=48:y=44:w=300:h=72:color=black@0.75:t=fill,drawtext=fontfile=%1:text=REPLAY:x=118:y=58:fontsize=46:fontcolor=white",
        "the look of every pixel in float eight pixels to a register (a division by alpha and the faded warm colour; "
        "every channel mixes with the luma, so no per-channel table gives its bytes), then the tag drawn by QPainter; "
        "the filters draw only the box and the text"}},
      {QStringLiteral("security_cam"),
       {"lenscorrection=k1=0.25:k2=0.05,noise=alls=20:allf=t,drawtext=fontfile=%1:text='CAM 01':x=54:y=54:fontsize=38:fontcolor=white",
        "a computed source position, a bilinear sample and the grey grade for every pixel, eight to a register with "
        "AVX2, then three outlined texts drawn by QPainter; the filters' lens reads 8-bit planes"}},
      {QStringLiteral("code_rain"), {"", kDrawnWhy}},
      // Pack 4.
      {QStringLiteral("lens_rain"), {"", "drops that each refract the picture upside down, drawn by QPainter"}},
      {QStringLiteral("lens_dirt"),
       {"", "a smooth scale to 360 wide, a threshold pass and a blur there, the dirt mask (kept between frames), "
            "and the smooth stretch back added in row bands"}},
      {QStringLiteral("underwater"),
       {"split=3[a][b][c];[b]lutrgb=r=128:g=val/8+124:b=128[x];[c]lutrgb=r=val/8+124:g=128:b=128[y];[a][x][y]displace",
        "eight sines and an exp for every cell of a caustic grid up to 480 wide (computed anew each frame, as it "
        "moves with the time; about half the time at preview size), then a computed source position, a bilinear "
        "sample and a tint for every pixel, eight to a register with AVX2; the filter moves pixels by two 8-bit "
        "tables"}},
      {QStringLiteral("tiny_planet"), {"v360=input=equirect:output=sg:pitch=-90:interp=linear", kWarpWhy}},
      {QStringLiteral("cracked_screen"),
       {"", "a copy of the frame, then a shifted bilinear read, a float shade and an 8-bit blend for every pixel "
            "(the crack map is kept between frames)"}},
      {QStringLiteral("lightning"), {"gblur=sigma=14", "the bolt drawn, then a wide glow blur of the whole frame"}},
      {QStringLiteral("fire_edge"), {"", kPlaneWhy}},
      {QStringLiteral("frost"),
       {"boxblur=8", "a blur of the whole frame (at half size and back) and a float mix with it four pixels to a "
                     "register where the ice lies (the ice grid, noise and veins up to 900 wide, is kept between "
                     "frames); the filter is one box blur"}},
  };
  // The reference stays valid because the map is static, and it is const, so callers can keep
  // iterators into it without a copy.
  return rows;
}

}  // namespace

// Walks the four packs in order and builds one row for each effect whose id passes the filter,
// joining what the pack defines with the table's peer and reason. The source is prepared and the
// effect parts installed before the first row, so neither is part of a measured time.
int main(int argc, char** argv) {
  const kd::bench::BenchOptions options = kd::bench::startBench(argc, argv, "bench_effect_packs");
  QGuiApplication application(argc, argv);
  // Removed with its contents at the end of main, after the source declared below it has been
  // destroyed.
  QTemporaryDir folder;
  kd::bench::SourceFrames source;
  // Evaluated left to right: an invalid folder stops the test before its path is used. Either
  // failure exits with 1 and no rows.
  if (!folder.isValid() || !kd::bench::conditionSource(options, folder.path(), QStringLiteral("testsrc2"), &source))
    return 1;
  kd::installBuiltInEffectParts();
  // Takes the place of the marker in the replay_cam and security_cam peers. It stands unquoted in
  // the filter text, where a colon separates options, so a path with a colon in it would be cut
  // short.
  const QString font = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf");
  // One piece of text, not a list: "rain" selects code_rain and lens_rain, while "fog,frost" would
  // be searched for as a whole, comma included. No argument and an empty one both select
  // everything.
  const QString only = options.rest.isEmpty() ? QString() : options.rest.first();
  // The pointers share one type, so a further pack must also be a function without parameters that
  // returns a catalogue by value. Their order here is the order of the printed rows.
  for (kd::EffectCatalogue (*pack)() : {&kd::effectPack1, &kd::effectPack2, &kd::effectPack3, &kd::effectPack4}) {
    // The catalogue returned by the call is a temporary that the loop keeps alive until its last
    // turn, so the reference to the definition is good inside the body but must not be kept beyond
    // it.
    for (const kd::EffectDefinition& d : pack()) {
      // The search is case-sensitive, and skipped effects cost no timing and no table lookup.
      if (!only.isEmpty() && !d.id.contains(only)) continue;
      // A new specification each time, so a peer or reason from the previous effect cannot leak
      // into one that has no table entry.
      kd::bench::EffectRowSpec spec;
      spec.name = d.id;
      spec.effectId = d.id;
      // A lookup with find leaves the map unchanged and makes an absent id visible as end(); the
      // map is const, so the indexing operator, which inserts, is not available.
      const auto known = packRows().find(d.id);
      if (known != packRows().end()) {
        spec.peer = QString::fromLatin1(known->second.peer);
        // The font is filled in only where the marker occurs, since Qt warns about arg() on a text
        // without one. For replay_cam "fontfile=%1:text=REPLAY" becomes the path followed by
        // ":text=REPLAY".
        if (spec.peer.contains(QStringLiteral("%1"))) spec.peer = spec.peer.arg(font);
        spec.why = QString::fromLatin1(known->second.why);
      } else {
        // An effect missing from the table is still timed, with its peer left empty and this
        // general reason, so a new pack effect shows up in the results before anyone has described
        // it.
        spec.why = QStringLiteral("a pack effect without a measured breakdown yet");
      }
      // Called for listed and unlisted effects alike, after the peer has its font path, because
      // the specification is passed as it stands.
      kd::bench::timeEffectRow(options, source, spec);
    }
  }
  // The bench's own closing call supplies the exit status, so it must stay the last step after the
  // final row.
  return kd::bench::finishBench();
}
