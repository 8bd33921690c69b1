/* The test plugins, one source built as several variants (tests/plugins/CMakeLists.txt):
 *   KD_VARIANT_V1      interface 1, two effects (56-byte effect records)
 *   KD_VARIANT_V2      interface 2, one effect with processEx only
 *   KD_VARIANT_V3      "test.fx" ("Test FX"): effects invert and gain, the transition wipe, the letter
 *                      animation sparkle and the title hi; KD_PLUGIN_NAME and KD_PLUGIN_VERSION may differ
 *   KD_VARIANT_FAIL    "test.fx" ("Test FX") whose functions all report failure
 *   KD_VARIANT_NOSYM   no kadrelino_plugin_info at all
 * Every constructor leaves the file $KD_PLUGIN_PROBE/<KD_PROBE_NAME>, so a test sees whether a library
 * was ever opened. Built as C++ (test_plugin_cpp.cpp) it also holds an inline function's static, which
 * glibc keeps mapped after dlclose. */

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "plugins/kadrelino_plugin.h"

#ifndef KD_PROBE_NAME
#define KD_PROBE_NAME "plugin"
#endif
#ifndef KD_PLUGIN_NAME
#define KD_PLUGIN_NAME "Test FX"
#endif
#ifndef KD_PLUGIN_VERSION
#define KD_PLUGIN_VERSION "1.0"
#endif
#ifndef KD_PLUGIN_ID
#define KD_PLUGIN_ID "test.fx"
#endif

__attribute__((constructor)) static void markLoaded(void) {
  const char* folder = getenv("KD_PLUGIN_PROBE");
  char path[4096];
  if (!folder || strlen(folder) + sizeof(KD_PROBE_NAME) + 2 > sizeof path) return;
  strcpy(path, folder);
  strcat(path, "/");
  strcat(path, KD_PROBE_NAME);
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) close(fd);
}

#ifndef KD_VARIANT_NOSYM

/* Each variant uses some of these. */
#define KD_UNUSED __attribute__((unused))

KD_UNUSED static unsigned int* pixelAt(KadrelinoPluginImage* image, int x, int y) {
  return (unsigned int*)(image->bits + (size_t)y * (size_t)image->bytesPerLine) + x;
}

/* Premultiplied inversion: each colour channel c becomes alpha - c. */
KD_UNUSED static int invert(KadrelinoPluginImage* image, const double* values, int count, double scale) {
  (void)values;
  (void)count;
  (void)scale;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      unsigned int* p = pixelAt(image, x, y);
      const unsigned int a = *p >> 24;
      const unsigned int r = a - ((*p >> 16) & 0xFF), g = a - ((*p >> 8) & 0xFF), b = a - (*p & 0xFF);
      *p = (a << 24) | (r << 16) | (g << 8) | b;
    }
  return 0;
}

KD_UNUSED static unsigned int scaled(unsigned int channel, double gain, unsigned int alpha) {
  double v = channel * gain;
  if (v < 0) v = 0;
  if (v > alpha) v = alpha;
  return (unsigned int)(v + 0.5);
}

/* Multiplies the colour by the "gain" value; the first pixel's blue keeps the frame number. */
KD_UNUSED static int gain(KadrelinoPluginImage* image, const double* values, int count, const KadrelinoPluginTime* time) {
  const double factor = count > 0 ? values[0] : 1.0;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      unsigned int* p = pixelAt(image, x, y);
      const unsigned int a = *p >> 24;
      *p = (a << 24) | (scaled((*p >> 16) & 0xFF, factor, a) << 16) | (scaled((*p >> 8) & 0xFF, factor, a) << 8) |
           scaled(*p & 0xFF, factor, a);
    }
  (void)time;
  return 0;
}

/* The part before progress * width shows `to`, the rest `from`. */
KD_UNUSED static int wipe(const KadrelinoPluginImage* from, const KadrelinoPluginImage* to, KadrelinoPluginImage* out,
                const double* values, int count, const KadrelinoPluginTransitionInfo* info) {
  (void)values;
  (void)count;
  const int edge = (int)(info->progress * out->width);
  for (int y = 0; y < out->height; ++y)
    for (int x = 0; x < out->width; ++x)
      *pixelAt(out, x, y) = *pixelAt((KadrelinoPluginImage*)(x < edge ? to : from), x, y);
  return 0;
}

KD_UNUSED static int sparkle(int index, int count, KadrelinoPluginLetterPose* pose, double progress, double time) {
  (void)index;
  (void)count;
  (void)time;
  pose->scale = 2.0 - progress * 0.5;
  pose->glow = 0.8;
  pose->hueShift = 120;
  return 0;
}

KD_UNUSED static int failingEffect(KadrelinoPluginImage* image, const double* values, int count, double scale) {
  (void)image;
  (void)values;
  (void)count;
  (void)scale;
  return -5;
}

KD_UNUSED static int failingTransition(const KadrelinoPluginImage* from, const KadrelinoPluginImage* to,
                             KadrelinoPluginImage* out, const double* values, int count,
                             const KadrelinoPluginTransitionInfo* info) {
  (void)from;
  (void)to;
  (void)out;
  (void)values;
  (void)count;
  (void)info;
  return 1;
}

KD_UNUSED static int failingPose(int index, int count, KadrelinoPluginLetterPose* pose, double progress, double time) {
  (void)index;
  (void)count;
  (void)progress;
  (void)time;
  pose->scale = 5;
  return 1;
}

#if defined(KD_VARIANT_V1)
/* A version-1 effect record ends after process. */
typedef struct {
  const char* id;
  const char* name;
  const char* category;
  const char* description;
  const KadrelinoPluginParam* params;
  int paramCount;
  int padding0;
  KadrelinoPluginEffectProcess process;
} EffectV1;

static const EffectV1 kEffects[2] = {
    {"invert", "Invert", "Colour", "Inverts the colours.", 0, 0, 0, invert},
    {"dim", "Dim", "", "", 0, 0, 0, invert},
};
static const KadrelinoPluginInfo kInfo = {1, 0, KD_PLUGIN_ID, KD_PLUGIN_NAME, KD_PLUGIN_VERSION, "Tests", "",
                                          (const KadrelinoPluginEffect*)kEffects, 2};
#elif defined(KD_VARIANT_V2)
static const KadrelinoPluginParam kGainParams[1] = {{"gain", "Gain", 0.0, 4.0, 1.0, 0.01, "x"}};
static const KadrelinoPluginEffect kEffects[1] = {
    {"gain", "Gain", "", "", kGainParams, 1, 0, 0, KADRELINO_EFFECT_ANIMATED, 0, gain}};
static const KadrelinoPluginInfo kInfo = {2, 0, KD_PLUGIN_ID, KD_PLUGIN_NAME, KD_PLUGIN_VERSION, "Tests", "",
                                          kEffects, 1};
#else
#if defined(KD_VARIANT_FAIL)
#define KD_EFFECT_FN failingEffect
#define KD_TRANSITION_FN failingTransition
#define KD_POSE_FN failingPose
#else
#define KD_EFFECT_FN invert
#define KD_TRANSITION_FN wipe
#define KD_POSE_FN sparkle
#endif
static const KadrelinoPluginParam kGainParams[1] = {{"gain", "Gain", 0.0, 4.0, 1.0, 0.01, "x"}};
static const KadrelinoPluginParam kWipeParams[1] = {{"softness", "", 0.0, 1.0, 0.0, 0.01, ""}};
static const KadrelinoPluginEffect kEffects[] = {
    {"invert", "Invert", "Colour", "Turns every colour into its opposite.", 0, 0, 0, KD_EFFECT_FN, 0, 0, 0},
    {"gain", "Gain", "Light", "", kGainParams, 1, 0, 0, KADRELINO_EFFECT_ANIMATED, 0, gain},
#ifdef KD_VARIANT_NEWER
    {"negative", "Negative", "Colour", "", 0, 0, 0, invert, 0, 0, 0},
#endif
};
static const KadrelinoPluginTransition kTransitions[1] = {
    {"wipe", "Wipe", "", "A plain wipe.", kWipeParams, 1, 3, 0x336699u, 0, KD_TRANSITION_FN}};
static const KadrelinoPluginLetterAnimation kLetters[1] = {
    {"sparkle", "Sparkle", "Letters sparkle in.", 0, 0, KD_POSE_FN}};
static const KadrelinoPluginTitle kTitles[1] = {
    {"hi", "Hi", "", "Says hi.", "{\"text\":{\"text\":\"Hi\",\"letterAnim\":\"sparkle\"}}"}};
static const KadrelinoPluginInfo kInfo = {3,          0,          KD_PLUGIN_ID, KD_PLUGIN_NAME, KD_PLUGIN_VERSION,
                                          "Kadrelino tests", "Effects for tests.", kEffects,
                                          (int)(sizeof kEffects / sizeof kEffects[0]), 0,
                                          kTransitions, 1, 0, kLetters, 1, 0, kTitles, 1, 0};
#endif

#ifdef __cplusplus
/* glibc marks a library holding such a static (a unique symbol) as never unloaded. */
__attribute__((visibility("default"))) inline int& kd_test_plugin_calls() {
  static int calls = 0;
  return calls;
}
extern "C" __attribute__((visibility("default"))) const KadrelinoPluginInfo* kadrelino_plugin_info(void) {
  ++kd_test_plugin_calls();
  return &kInfo;
}
#else
__attribute__((visibility("default"))) const KadrelinoPluginInfo* kadrelino_plugin_info(void) {
  return &kInfo;
}
#endif

#endif /* KD_VARIANT_NOSYM */
