/* The binary interface between Kadrelino and a plugin library, for plugin authors.
 *
 * A plugin is a Linux shared library (".so") that exports one C function, kadrelino_plugin_info, which
 * returns a description of what the plugin adds: effects and, from interface version 3 on,
 * transitions, letter animations and titles. The editor reads the records and calls the plugin's
 * functions; it hands the plugin no functions of its own. Layouts are those of the x86-64 Linux C ABI
 * and are fixed: the static assertions below hold every size and offset.
 *
 * Texts are UTF-8 and zero-terminated; a null text pointer counts as empty. A function returns 0 on
 * success and any other value on failure; a failure never stops rendering (an effect leaves the image
 * unchanged, a transition shows a crossfade, a letter animation shows the letter at rest). The editor
 * may call the functions from several threads at once: they must be reentrant.
 *
 * Pixels are 32-bit ARGB with premultiplied alpha in native byte order (0xAARRGGBB as an integer). */

#ifndef KADRELINO_PLUGIN_H
#define KADRELINO_PLUGIN_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KADRELINO_PLUGIN_API_VERSION 3

/* Bit 0 of KadrelinoPluginEffect.flags: the effect changes over time. */
#define KADRELINO_EFFECT_ANIMATED 1
/* Bits of KadrelinoPluginTransition.flags. */
#define KADRELINO_TRANSITION_HAS_DIRECTION 1
#define KADRELINO_TRANSITION_USES_COLOUR 2
/* Bit 0 of KadrelinoPluginLetterAnimation.flags: the animation keeps moving for the whole clip. */
#define KADRELINO_LETTER_CONTINUOUS 1

typedef struct KadrelinoPluginImage {
  unsigned char* bits; /* first byte of the top row */
  int width;
  int height;
  int bytesPerLine; /* may exceed width * 4 */
  int padding0;
} KadrelinoPluginImage;

typedef struct KadrelinoPluginTime {
  double scale;   /* output scale: 1 at full size, 0.5 for a half-size preview */
  double seconds; /* frame / fps */
  double frame;   /* effect-local time in timeline frames (may be fractional) */
  double fps;     /* the sequence frame rate; 30 when unknown */
} KadrelinoPluginTime;

typedef struct KadrelinoPluginTransitionInfo {
  double progress;      /* strictly between 0 and 1 */
  int direction;        /* 0 left to right, 1 right to left, 2 top to bottom, 3 bottom to top */
  unsigned int colour;  /* 0xAARRGGBB of the placed transition's colour, else the record's colour */
} KadrelinoPluginTransitionInfo;

typedef struct KadrelinoPluginLetterPose {
  double offsetX;  /* -50..50, in units of the drawn font size */
  double offsetY;  /* -50..50, positive is down */
  double scale;    /* 0..20; at 0.001 or below the letter is not drawn */
  double rotation; /* -3600..3600 degrees */
  double turn;     /* -90..90 degrees about the letter's vertical axis */
  double opacity;  /* 0..1 */
  double glow;     /* 0..1 */
  double hueShift; /* -3600..3600 degrees */
  double blur;     /* 0..2, in units of the drawn font size */
  int character;   /* code point drawn instead of the letter; 0 = the letter itself */
  int clip;        /* non-zero: clip the letter at the bottom of its line */
} KadrelinoPluginLetterPose;

typedef int (*KadrelinoPluginEffectProcess)(KadrelinoPluginImage* image, const double* values, int count,
                                            double scale);
typedef int (*KadrelinoPluginEffectProcessEx)(KadrelinoPluginImage* image, const double* values, int count,
                                              const KadrelinoPluginTime* time);
typedef int (*KadrelinoPluginTransitionProcess)(const KadrelinoPluginImage* from, const KadrelinoPluginImage* to,
                                                KadrelinoPluginImage* out, const double* values, int count,
                                                const KadrelinoPluginTransitionInfo* info);
typedef int (*KadrelinoPluginPoseFunction)(int index, int count, KadrelinoPluginLetterPose* pose,
                                           double progress, double time);

typedef struct KadrelinoPluginParam {
  const char* key;   /* [a-z0-9_]{1,64}, unique within its item */
  const char* label; /* empty gives the key */
  double min;
  double max;          /* greater than min */
  double defaultValue; /* min <= defaultValue <= max */
  double step;         /* greater than 0 */
  const char* unit;
} KadrelinoPluginParam;

/* 56 bytes in version 1 (up to and with process), 72 bytes from version 2 on. */
typedef struct KadrelinoPluginEffect {
  const char* id; /* [a-z0-9_]{1,64}, unique among the plugin's effects */
  const char* name;
  const char* category; /* empty gives "Plugins" */
  const char* description;
  const KadrelinoPluginParam* params;
  int paramCount; /* 0..64 */
  int padding0;
  KadrelinoPluginEffectProcess process; /* may be null from version 2 on when processEx is set */
  int flags;                            /* version 2 on: KADRELINO_EFFECT_ANIMATED */
  int padding1;
  KadrelinoPluginEffectProcessEx processEx; /* version 2 on; preferred when set */
} KadrelinoPluginEffect;

typedef struct KadrelinoPluginTransition {
  const char* id;
  const char* name;
  const char* category; /* empty gives "Basic" */
  const char* description;
  const KadrelinoPluginParam* params;
  int paramCount;
  int flags;           /* KADRELINO_TRANSITION_HAS_DIRECTION, KADRELINO_TRANSITION_USES_COLOUR */
  unsigned int colour; /* default colour 0xRRGGBB */
  int padding0;
  KadrelinoPluginTransitionProcess process; /* required */
} KadrelinoPluginTransition;

typedef struct KadrelinoPluginLetterAnimation {
  const char* id;
  const char* name;
  const char* description;
  int flags; /* KADRELINO_LETTER_CONTINUOUS */
  int padding0;
  KadrelinoPluginPoseFunction pose; /* required */
} KadrelinoPluginLetterAnimation;

typedef struct KadrelinoPluginTitle {
  const char* id;
  const char* name;
  const char* category; /* empty gives "Titles" */
  const char* description;
  const char* look; /* JSON: an object whose member "text" is an object holding a title text style */
} KadrelinoPluginTitle;

/* 64 bytes for versions 1 and 2 (up to and with effectCount), 112 bytes for version 3. */
typedef struct KadrelinoPluginInfo {
  int apiVersion; /* 1, 2 or 3 */
  int padding0;
  const char* id; /* [A-Za-z0-9_.-]{3,100} */
  const char* name;
  const char* version;
  const char* author;
  const char* description;
  const KadrelinoPluginEffect* effects; /* stride 56 for version 1, 72 otherwise */
  int effectCount;                      /* 0..256 */
  int padding1;
  const KadrelinoPluginTransition* transitions; /* version 3 only */
  int transitionCount;
  int padding2;
  const KadrelinoPluginLetterAnimation* letterAnimations;
  int letterAnimationCount;
  int padding3;
  const KadrelinoPluginTitle* titles;
  int titleCount;
  int padding4;
} KadrelinoPluginInfo;

/* The one symbol a plugin exports. The record and everything it points to must stay valid while the
 * library is loaded; the function pointers must stay callable until the process ends. */
typedef const KadrelinoPluginInfo* (*KadrelinoPluginInfoFunction)(void);

#define KADRELINO_PLUGIN_INFO_V12_SIZE 64
#define KADRELINO_PLUGIN_EFFECT_V1_SIZE 56

#ifdef __cplusplus
#define KADRELINO_STATIC_ASSERT static_assert
#else
#define KADRELINO_STATIC_ASSERT _Static_assert
#endif

KADRELINO_STATIC_ASSERT(sizeof(void*) == 8 && sizeof(int) == 4 && sizeof(double) == 8, "x86-64 C ABI");
KADRELINO_STATIC_ASSERT(sizeof(KadrelinoPluginInfo) == 112, "info");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginInfo, id) == 8, "info.id");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginInfo, name) == 16, "info.name");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginInfo, version) == 24, "info.version");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginInfo, author) == 32, "info.author");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginInfo, description) == 40, "info.description");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginInfo, effects) == 48, "info.effects");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginInfo, effectCount) == 56, "info.effectCount");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginInfo, transitions) == 64, "info.transitions");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginInfo, transitionCount) == 72, "info.transitionCount");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginInfo, letterAnimations) == 80, "info.letterAnimations");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginInfo, letterAnimationCount) == 88, "info.letterAnimationCount");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginInfo, titles) == 96, "info.titles");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginInfo, titleCount) == 104, "info.titleCount");

KADRELINO_STATIC_ASSERT(sizeof(KadrelinoPluginEffect) == 72, "effect");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginEffect, name) == 8, "effect.name");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginEffect, category) == 16, "effect.category");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginEffect, description) == 24, "effect.description");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginEffect, params) == 32, "effect.params");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginEffect, paramCount) == 40, "effect.paramCount");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginEffect, process) == 48, "effect.process");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginEffect, flags) == 56, "effect.flags");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginEffect, processEx) == 64, "effect.processEx");

KADRELINO_STATIC_ASSERT(sizeof(KadrelinoPluginParam) == 56, "param");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginParam, label) == 8, "param.label");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginParam, min) == 16, "param.min");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginParam, max) == 24, "param.max");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginParam, defaultValue) == 32, "param.defaultValue");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginParam, step) == 40, "param.step");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginParam, unit) == 48, "param.unit");

KADRELINO_STATIC_ASSERT(sizeof(KadrelinoPluginTransition) == 64, "transition");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginTransition, params) == 32, "transition.params");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginTransition, paramCount) == 40, "transition.paramCount");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginTransition, flags) == 44, "transition.flags");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginTransition, colour) == 48, "transition.colour");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginTransition, process) == 56, "transition.process");

KADRELINO_STATIC_ASSERT(sizeof(KadrelinoPluginLetterAnimation) == 40, "letter animation");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginLetterAnimation, description) == 16, "letter.description");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginLetterAnimation, flags) == 24, "letter.flags");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginLetterAnimation, pose) == 32, "letter.pose");

KADRELINO_STATIC_ASSERT(sizeof(KadrelinoPluginTitle) == 40, "title");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginTitle, category) == 16, "title.category");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginTitle, look) == 32, "title.look");

KADRELINO_STATIC_ASSERT(sizeof(KadrelinoPluginImage) == 24, "image");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginImage, width) == 8, "image.width");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginImage, height) == 12, "image.height");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginImage, bytesPerLine) == 16, "image.bytesPerLine");

KADRELINO_STATIC_ASSERT(sizeof(KadrelinoPluginTime) == 32, "time");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginTime, seconds) == 8, "time.seconds");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginTime, frame) == 16, "time.frame");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginTime, fps) == 24, "time.fps");

KADRELINO_STATIC_ASSERT(sizeof(KadrelinoPluginTransitionInfo) == 16, "transition info");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginTransitionInfo, direction) == 8, "info.direction");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginTransitionInfo, colour) == 12, "info.colour");

KADRELINO_STATIC_ASSERT(sizeof(KadrelinoPluginLetterPose) == 80, "letter pose");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginLetterPose, turn) == 32, "pose.turn");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginLetterPose, opacity) == 40, "pose.opacity");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginLetterPose, blur) == 64, "pose.blur");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginLetterPose, character) == 72, "pose.character");
KADRELINO_STATIC_ASSERT(offsetof(KadrelinoPluginLetterPose, clip) == 76, "pose.clip");

#undef KADRELINO_STATIC_ASSERT

#ifdef __cplusplus
}
#endif

#endif /* KADRELINO_PLUGIN_H */
