#pragma once

// What the publishing window tests share: a project of 3,000 frames at 30 fps with markers, and
// video files made by the ffmpeg tool.

#include <QString>
#include <utility>
#include <vector>

namespace kd {
class ProjectDocument;
}

namespace kd::test {

// The document's sequence: 3,000 frames at 30/1 (one placeholder clip on V1) with the markers,
// and optionally an In point with the export counting In to Out.
void setUpChapterProject(ProjectDocument& document, const std::vector<std::pair<qint64, QString>>& markers,
                         qint64 inPoint = -1, bool useInOut = false);
// Three named markers at 30 s, 45 s and 75 s.
std::vector<std::pair<qint64, QString>> threeMarkers();

// A testsrc2 video (H.264, no sound) of that size and length, made once per name.
QString videoClip(const QString& name, int width, int height, double seconds, int rate = 10);
// A sine tone only, in an MP4 file.
QString audioOnlyClip();

}  // namespace kd::test
