/*
 * Defines the core effect rows and the functions that render those not handled by the colour code.
 * Each row joins an id, texts and parameters with an apply callable and, for some, a lut callable
 * that describes the same operation as steps. The callables look their values up by parameter id,
 * so an id in a row and in its function must change together. Lengths in pixels are multiplied by
 * the context's scale before use, while fractions and angles go through as they are. Rows drawn by
 * the compositor carry parameters only.
 */
#include "render/effects/core_effects.h"

#include <QPainter>

#include <cmath>

#include "app/core/translation.h"
#include "render/blur.h"
#include "render/denoise.h"
#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/colour_effects.h"
#include "render/effects/colour_steps.h"
#include "render/effects/crop_edges.h"
#include "render/effects/effect_builders.h"
#include "render/effects/lut_file_cache.h"
#include "render/equirectangular_view.h"
#include "render/point_operations.h"
#include "render/vignette.h"

namespace kd {

namespace {

using Parameters = std::vector<EffectParameter>;

double number(const EffectValues& values, const char* id) {
  return values.number(QString::fromLatin1(id));
}

// A finite value, or 0 for NaN and infinities that values assembled outside effectValuesAt may hold.
double finite(double v) {
  return std::isfinite(v) ? v : 0.0;
}

// Limits and default are fractions; the 100 is for display only, so -1 to 1 reads as -100% to 100%
// and callables receive 0.5 for 50%. The label is read as Latin-1 and must be plain ASCII; stepped
// and whole read UTF-8.
EffectParameter percent(const char* id, const char* label, double min, double max, double defaultValue) {
  return numberParameter(QString::fromLatin1(id), QString::fromLatin1(label), QStringLiteral("%"), min, max,
                         defaultValue, 100.0);
}

// A number parameter with another step than 0.01.
EffectParameter stepped(const char* id, const char* label, const char* unit, double min, double max,
                        double defaultValue, double step, double displayScale = 1.0) {
  return numberParameter(QString::fromLatin1(id), QString::fromUtf8(label), QString::fromUtf8(unit), min,
                         max, defaultValue, step, displayScale);
}

// Label and unit are read as UTF-8 because "°" takes two bytes there and would turn into two
// characters as Latin-1.
EffectParameter whole(const char* id, const char* label, const char* unit, double min, double max,
                      double defaultValue) {
  return wholeStepParameter(QString::fromLatin1(id), QString::fromUtf8(label), QString::fromUtf8(unit), min,
                            max, defaultValue);
}

EffectParameter degrees(const char* id, const char* label, double min, double max, double defaultValue) {
  return stepped(id, label, "°", min, max, defaultValue, 0.5);
}

// Gives twelve parameters: a master and R, G, B for each group. The ids, such as "lift" and
// "liftR", are the ones liftGammaGainTables puts together again from the same parts.
Parameters liftGammaGainParameters() {
  Parameters out;
  const char* groups[] = {"lift", "gamma", "gain"};
  for (const char* group : groups) {
    const QString id = QString::fromLatin1(group);
    const QString name = id.left(1).toUpper() + id.mid(1);
    const bool lift = id == QLatin1String("lift");
    // Lift is added, so its neutral value is 0. Gamma and gain are multiplied, so theirs is 1, and
    // their minimum of 0.2 keeps the product of master and channel above 0.
    const double min = lift ? -0.5 : 0.2, max = lift ? 0.5 : 3.0, defaultValue = lift ? 0.0 : 1.0;
    out.push_back(numberParameter(id, name + QStringLiteral(" (master)"), QString(), min, max, defaultValue));
    for (const char* letter : {"R", "G", "B"}) {
      const QString c = QString::fromLatin1(letter);
      out.push_back(numberParameter(id + c, name + QLatin1Char(' ') + c, QString(), min, max, defaultValue));
    }
  }
  return out;
}

// Gives twenty parameters, five points for each of four curves. The prefixes must stay those
// curvesTables hands to channelCurve.
Parameters curvesParameters() {
  Parameters out;
  const char* prefixes[] = {"master", "r", "g", "b"};
  const char* names[] = {"Master", "Red", "Green", "Blue"};
  for (int curve = 0; curve < 4; ++curve) {
    for (int i = 0; i < 5; ++i) {
      // The default 0.25 * i puts the points on the straight line from 0 to 1. For the red curve
      // and i = 1 the id is "r1", the label "Red 25%" and the default 0.25. The last % of the
      // pattern has no digit after it, so arg leaves it in the text.
      out.push_back(numberParameter(QString::fromLatin1(prefixes[curve]) + QString::number(i),
                                    QStringLiteral("%1 %2%").arg(QString::fromLatin1(names[curve])).arg(25 * i),
                                    QString(), 0.0, 1.0, 0.25 * i, 100.0));
    }
  }
  return out;
}

// Scaling the radius keeps the blur equally wide relative to the picture at a reduced render size:
// radius 8 at scale 0.5 blurs with 4 pixels.
void applyBlur(QImage& picture, const EffectValues& values, const EffectContext& context) {
  blurImage(picture, number(values, "radius") * context.scale);
}

std::optional<std::vector<EffectLutRecord>> blurSteps(const EffectValues& values, const EffectContext& context) {
  EffectLutRecord step;
  step.form = ColorStepBlur;
  // The scale has to go in here, because applyColorSteps gets no context and takes the radius as
  // pixels of the picture.
  step.parameters[0] = float(number(values, "radius") * context.scale);
  return std::vector<EffectLutRecord>{step};
}

// Only the radius is a length; the amount is a strength and must not follow the scale.
void applySharpen(QImage& picture, const EffectValues& values, const EffectContext& context) {
  sharpenImage(picture, number(values, "amount"), number(values, "radius") * context.scale);
}

// The last argument has no parameter behind it: a fixed 2.0, scaled as the radii of blur and
// sharpen are.
void applyDenoise(QImage& picture, const EffectValues& values, const EffectContext& context) {
  denoiseImage(picture, number(values, "luma"), number(values, "chroma"), 2.0 * context.scale);
}

// Size and softness are fractions rather than pixels, so no scale is applied.
void applyVignetteRow(QImage& picture, const EffectValues& values, const EffectContext&) {
  applyVignette(picture, number(values, "amount"), number(values, "size"), number(values, "softness"));
}

std::optional<std::vector<EffectLutRecord>> vignetteSteps(const EffectValues& values, const EffectContext&) {
  EffectLutRecord step;
  step.form = ColorStepVignette;
  // The order is fixed by applyColorSteps, which passes parameters 0, 1 and 2 on as amount, size
  // and softness.
  step.parameters = {float(number(values, "amount")), float(number(values, "size")),
                     float(number(values, "softness"))};
  return std::vector<EffectLutRecord>{step};
}

void applyOpacity(QImage& picture, const EffectValues& values, const EffectContext&) {
  scaleOpacity(picture, number(values, "amount"));
}

// The four edges are fractions of the picture's own width and height, so only the feather needs
// the scale. On a picture 1920 wide, left 0.25 puts the line at 480; a feather of 10 pixels then
// ramps from 475 to 485, half on each side of the line.
void applyCrop(QImage& picture, const EffectValues& values, const EffectContext& context) {
  cropEdges(picture, number(values, "left"), number(values, "right"), number(values, "top"),
            number(values, "bottom"), number(values, "feather") * context.scale);
}

void applyView360(QImage& picture, const EffectValues& values, const EffectContext&) {
  if (picture.isNull()) return;
  // The view is made at the size of the source picture, so effects that follow work on unchanged
  // dimensions.
  picture = equirectangularView(picture, picture.size(), number(values, "turn"), number(values, "tilt"),
                                number(values, "roll"), number(values, "fov"));
}

// Draws the picture, scaled and turned about its centre, into a new one of the same size. What
// leaves the frame is cut off and what is left uncovered stays transparent.
void applyTransform(QImage& picture, const EffectValues& values, const EffectContext& context) {
  if (picture.isNull()) return;
  toPremultipliedArgb(picture);
  // A second image is needed because the source is still being read while the result is painted. A
  // new QImage has undefined pixels, hence the fill.
  QImage out(picture.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  const double scale = finite(number(values, "scale"));
  // Scale 0 leaves nothing to draw, and the result is fully transparent. A NaN or infinite scale
  // ends up here too, as finite turns it into 0.
  if (scale != 0.0) {
    const double w = picture.width(), h = picture.height();
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // QPainter applies the last call to the points first: the picture is centred on the origin,
    // scaled, rotated and only then moved. The position is thus not affected by scale or rotation.
    // On a picture 1920 wide, positionX 100 at context scale 0.5 puts the centre at 960 + 50 =
    // 1010.
    painter.translate(w * 0.5 + finite(number(values, "positionX")) * context.scale,
                      h * 0.5 + finite(number(values, "positionY")) * context.scale);
    painter.rotate(finite(number(values, "rotation")));
    painter.scale(scale, scale);
    painter.drawImage(QPointF(-w * 0.5, -h * 0.5), picture);
  }
  // The painter has been destroyed at the end of the block above, so painting on out is finished
  // before it is moved.
  picture = std::move(out);
}

// Appends a row whose look the layer drawing makes from its values: no callable of its own.
void appendDrawnRow(EffectCatalogue& rows, const char* id, const char* name, const char* category,
                    const char* description, Parameters&& parameters) {
  EffectDefinition d = makeDefinition(QString::fromLatin1(id), QString::fromUtf8(name), QString::fromUtf8(category),
                                      QString::fromUtf8(description), std::move(parameters), EffectApply());
  // The flag tells the empty apply callable of this row apart from one that is simply not set.
  d.drawnByCompositor = true;
  rows.push_back(std::move(d));
}

// Leaving lut out gives an empty callable: the row then offers no steps and has only its apply
// callable.
void appendRow(EffectCatalogue& rows, const char* id, const char* name, const char* category,
               const char* description, Parameters&& parameters, EffectApply&& apply, EffectLut&& lut = {}) {
  rows.push_back(makeDefinition(QString::fromLatin1(id), QString::fromUtf8(name), QString::fromUtf8(category),
                                QString::fromUtf8(description), std::move(parameters), std::move(apply)));
  // makeDefinition takes no lut callable, so it is set on the row just added.
  rows.back().lut = std::move(lut);
}

// The id serves as the key for both callables. An id that kRows in the colour code does not list
// still adds a row, but with both callables empty and no error.
void appendColourRow(EffectCatalogue& rows, const char* id, const char* name, const char* description,
                     Parameters&& parameters) {
  const QString key = QString::fromLatin1(id);
  appendRow(rows, id, name, "Color", description, std::move(parameters), colourEffectApply(key),
            colourEffectLut(key));
}

}  // namespace

// The order of the calls matters: the loop after highlights_shadows hides every row added so far.
// A row inserted above it becomes hidden, one added below stays visible.
EffectCatalogue coreEffectsCatalogue() {
  EffectCatalogue rows;
  appendColourRow(rows, "brightness", "Brightness", "Adds or removes light evenly across all tones.",
                  {percent("amount", "Brightness", -1, 1, 0)});
  appendColourRow(rows, "contrast", "Contrast", "Expands or compresses tones around mid grey.",
                  {percent("amount", "Contrast", -1, 1, 0)});
  appendColourRow(rows, "saturation", "Saturation", "Scales colour intensity; -100% is monochrome.",
                  {percent("amount", "Saturation", -1, 1, 0)});
  appendColourRow(rows, "exposure", "Exposure", "Photographic exposure in stops, applied in linear light.",
                  {stepped("stops", "Exposure", "EV", -4, 4, 0, 0.05)});
  appendColourRow(rows, "temperature", "Temperature", "Warms (positive) or cools (negative) the image.",
                  {percent("amount", "Temperature", -1, 1, 0)});
  appendColourRow(rows, "tint", "Tint", "Shifts between green (negative) and magenta (positive).",
                  {percent("amount", "Tint", -1, 1, 0)});
  appendColourRow(rows, "highlights_shadows", "Highlights & Shadows", "Recovers highlights and lifts shadows.",
                  {percent("highlights", "Highlights", -1, 1, 0), percent("shadows", "Shadows", -1, 1, 0)});
  // The single basics live on inside Color Correction; clips that carry them still render them.
  for (EffectDefinition& row : rows) row.hidden = true;

  // The ids are the ones applyColorCorrection and colorCorrectionSteps read. At the defaults all
  // values are 0, so only the exposure and contrast tables run.
  appendColourRow(rows, "color_correction", "Color Correction",
                  "All basic corrections in one effect, applied in a fixed, documented order: exposure, white "
                  "balance, contrast, highlights/shadows, brightness, saturation.",
                  {stepped("exposure", "Exposure", "EV", -4, 4, 0, 0.05),
                   percent("temperature", "Temperature", -1, 1, 0), percent("tint", "Tint", -1, 1, 0),
                   percent("contrast", "Contrast", -1, 1, 0), percent("highlights", "Highlights", -1, 1, 0),
                   percent("shadows", "Shadows", -1, 1, 0), percent("brightness", "Brightness", -1, 1, 0),
                   percent("saturation", "Saturation", -1, 1, 0)});
  appendColourRow(rows, "lift_gamma_gain", "Lift / Gamma / Gain",
                  "Primary colour grading: lift moves shadows, gamma midtones, gain highlights; per channel.",
                  liftGammaGainParameters());
  appendColourRow(rows, "curves", "Curves",
                  "Tone curves through five control points (0, 25, 50, 75, 100%) for master and each channel.",
                  curvesParameters());
  // The hues start at different angles, but all amounts start at 0, so a newly added effect
  // changes nothing until an amount is raised.
  appendColourRow(rows, "color_wheels", "Color Wheels",
                  "Tints shadows, midtones and highlights towards a hue (0° red, 120° green, 240° blue).",
                  {whole("shadowsHue", "Shadows hue", "°", 0, 360, 210),
                   percent("shadowsAmount", "Shadows amount", 0, 1, 0), whole("midHue", "Midtones hue", "°", 0, 360, 30),
                   percent("midAmount", "Midtones amount", 0, 1, 0),
                   whole("highHue", "Highlights hue", "°", 0, 360, 40),
                   percent("highAmount", "Highlights amount", 0, 1, 0)});
  // Despite its id, this row passes no lut callable and so can't be folded as colour steps.
  appendRow(rows, "lut", "LUT", "Color",
            "Applies a 3D .cube lookup table. Kadrelino does not bundle LUTs; import your own.",
            {fileParameter(QStringLiteral("file"), tr("LUT file"), tr("3D LUT (*.cube)")),
             percent("mix", "Mix", 0, 1, 1)},
            &applyLutFileEffect);

  // The lut callable lets a blur stand in a list of steps, where it also ends a run of tables that
  // could be merged.
  appendRow(rows, "blur", "Blur", "Blur & Sharpen", "Gaussian-like blur (three box passes).",
            {stepped("radius", "Radius", "px", 0, 200, 8, 0.5)}, &applyBlur, &blurSteps);
  // The radius starts at 0.5 rather than 0; amount 0 is the lower end of the strength.
  appendRow(rows, "sharpen", "Sharpen", "Blur & Sharpen", "Unsharp mask.",
            {stepped("amount", "Amount", "", 0, 3, 0.8, 0.05), stepped("radius", "Radius", "px", 0.5, 10, 1.5, 0.1)},
            &applySharpen);
  appendRow(rows, "denoise", "Video Denoise", "Blur & Sharpen",
            "Smooths the picture noise of dark or high-ISO footage and keeps edges sharp.",
            {percent("luma", "Strength", 0, 1, 0.4), percent("chroma", "Color Noise", 0, 1, 0.6)}, &applyDenoise);
  appendRow(rows, "vignette", "Vignette", "Stylize", "Darkens (or lightens, when negative) the frame edges.",
            {percent("amount", "Amount", -1, 1, 0.5), percent("size", "Size", 0, 1, 0.5),
             percent("softness", "Softness", 0, 1, 0.5)},
            &applyVignetteRow, &vignetteSteps);
  appendRow(rows, "opacity", "Opacity", "Stylize",
            "Multiplies the clip's opacity (in addition to the clip transform).", {percent("amount", "Opacity", 0, 1, 1)},
            &applyOpacity);

  // For this and the next three rows the parameter ids are the whole link to the drawing code, as
  // no callable here reads them.
  appendDrawnRow(rows, "drop_shadow", "Drop Shadow", "Stylize", "Casts a soft shadow of the clip's shape behind it.",
                 {stepped("distance", "Distance", "px", 0, 200, 12, 0.5), whole("angle", "Angle", "°", 0, 360, 135),
                  stepped("blur", "Softness", "px", 0, 100, 10, 0.5), percent("opacity", "Opacity", 0, 1, 0.6)});
  appendDrawnRow(rows, "blur_fill", "Blurred Background", "Stylize",
                 "Fills the frame behind the clip with a blurred, enlarged copy of it: a landscape video in a "
                 "vertical frame without black bars.",
                 {whole("radius", "Blur", "px", 0, 200, 60), percent("dim", "Darken", 0, 1, 0.2)});
  // Two values for each corner, clockwise from the top left, all 0 by default.
  appendDrawnRow(rows, "corner_pin", "Corner Pin", "Transform",
                 "Moves the clip's four corners one by one: the picture is drawn in perspective between them, for "
                 "example onto a screen or a sign in the video. Each corner can move over time with keyframes.",
                 {whole("tlX", "Top left X", "px", -4000, 4000, 0), whole("tlY", "Top left Y", "px", -4000, 4000, 0),
                  whole("trX", "Top right X", "px", -4000, 4000, 0), whole("trY", "Top right Y", "px", -4000, 4000, 0),
                  whole("brX", "Bottom right X", "px", -4000, 4000, 0),
                  whole("brY", "Bottom right Y", "px", -4000, 4000, 0),
                  whole("blX", "Bottom left X", "px", -4000, 4000, 0),
                  whole("blY", "Bottom left Y", "px", -4000, 4000, 0)});
  appendDrawnRow(rows, "movement_blur", "Blur on Movement", "Blur & Sharpen",
                 "Blurs the clip along its own movement within each frame, as a camera does: keyframes, Auto "
                 "Reframe and zoom pulses look smooth. A clip that stands still stays sharp.",
                 {percent("amount", "Strength", 0, 1, 0.5)});

  // The edges use stepped instead of percent to get a step of half a percent. Display scale 100
  // shows the stored 0.005 as 0.5, which is 9.6 pixels on a picture 1920 wide.
  appendRow(rows, "crop", "Crop", "Transform", "Crops each edge by a percentage of the frame, with optional feathering.",
            {stepped("left", "Left", "%", 0, 1, 0, 0.005, 100), stepped("right", "Right", "%", 0, 1, 0, 0.005, 100),
             stepped("top", "Top", "%", 0, 1, 0, 0.005, 100), stepped("bottom", "Bottom", "%", 0, 1, 0, 0.005, 100),
             stepped("feather", "Feather", "px", 0, 100, 0, 0.5)},
            &applyCrop);
  appendRow(rows, "view360", "360° View", "Transform",
            "Shows a 360° video (equirectangular, as Insta360 and GoPro export it) as a normal picture that "
            "fills the frame; turn, tilt and the field of view can change over the clip with keyframes.",
            {degrees("turn", "Turn", -180, 180, 0), degrees("tilt", "Tilt", -90, 90, 0),
             degrees("roll", "Roll", -180, 180, 0), degrees("fov", "Field of view", 30, 150, 90)},
            &applyView360);
  // Scale may go down to 0, which applyTransform answers with an empty, transparent picture. At
  // the defaults the picture is redrawn in its own place.
  appendRow(rows, "transform", "Transform", "Transform",
            "Moves, scales and rotates the image inside the clip's frame; stacks with other effects.",
            {whole("positionX", "Position X", "px", -4000, 4000, 0), whole("positionY", "Position Y", "px", -4000, 4000, 0),
             percent("scale", "Scale", 0, 5, 1), degrees("rotation", "Rotation", -360, 360, 0)},
            &applyTransform);
  return rows;
}

}  // namespace kd
