#pragma once

// Chapter lists for a video's description: every marker in the counted range starts a chapter named
// after it, an opening chapter is added at 0:00 when none starts there, and the list is checked
// against the service's rules (three chapters at least, each at least ten seconds long, each named).
//
// Thread: any (pure functions). No failure: broken rules come back as texts.

#include <QString>
#include <QStringList>
#include <vector>

#include "model/frame_rate.h"

namespace kd {

struct Sequence;

struct Chapter {
  qint64 time = 0;  // frames from the start of the counted range
  QString name;     // the marker's name as stored
};

// The markers in [from, to), counted from `from`, in ascending time, with introName at 0 when no
// marker lies at `from`.
std::vector<Chapter> chapterList(const Sequence& sequence, qint64 from, qint64 to, const QString& introName);
// One line per chapter, "m:ss name" (or "h:mm:ss name" on every line when the last one starts at an
// hour or later), joined by line feeds; empty for an empty list.
QString chapterText(const std::vector<Chapter>& chapters, const FrameRate& rate);
// The rules the list breaks, in order; empty when YouTube will show it.
QStringList chapterProblems(const std::vector<Chapter>& chapters, qint64 rangeLength, const FrameRate& rate);
// "m:ss" or "h:mm:ss".
QString formatChapterTime(qint64 seconds, bool withHours);

}  // namespace kd
