#pragma once

// Reading a plugin's description record (plugins/kadrelino_plugin.h) safely: the record of interface
// versions 1 and 2 is only 64 bytes long and its effects have a 56-byte stride in version 1, so every
// reader goes through copies made here, which never read past what the plugin's version declares.
//
// Thread: the loading thread (GUI thread at start-up, or the plugins window). No state.

#include <QJsonObject>
#include <QRegularExpression>
#include <QString>

#include <vector>

#include "plugins/kadrelino_plugin.h"

namespace kd {

// A full 112-byte copy of the record: the version-3 fields are zero unless apiVersion is 3.
KadrelinoPluginInfo copyPluginInfo(const KadrelinoPluginInfo& info);

// The first problem of the record as a translated message, or an empty text when it is acceptable.
// Reads the record only; calls no plugin function.
QString validatePluginInfo(const KadrelinoPluginInfo* info);

// effectCount records copied with the stride of apiVersion; version-1 records get flags 0 and no
// processEx. The count must be valid (0..256).
std::vector<KadrelinoPluginEffect> normalizePluginEffects(const KadrelinoPluginInfo& info);

// ^[a-z0-9_]{1,64}$, compiled once.
const QRegularExpression& pluginItemIdPattern();
// ^[A-Za-z0-9_.-]{3,100}$, compiled once.
const QRegularExpression& pluginIdPattern();

// The whole top-level JSON object when its member "text" is an object, else an empty object.
QJsonObject parsePluginTitleLook(const char* text);

// UTF-8 decoding; null gives an empty text.
QString fromPluginText(const char* text);

}  // namespace kd
