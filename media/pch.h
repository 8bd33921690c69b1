// Precompiled header of kd_media: the FFmpeg headers and the Qt headers nearly every file includes.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include "media/ffmpeg_compat.h"
