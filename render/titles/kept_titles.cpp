/*
 * Searches the list under the mutex, draws with the mutex released so that a slow drawing holds up
 * no other thread, then locks again to store the result. Two threads that miss the same title at
 * once both draw it and both store it; the copy nearer the front is the one found afterwards.
 */
#include "render/titles/kept_titles.h"

#include <QMutex>
#include <QMutexLocker>

#include <list>

#include "model/text_style.h"

namespace kd {

namespace {

constexpr int kKeptPictures = 8;
constexpr qsizetype kMaxKeptBytes = 16 * 1024 * 1024;  // per picture
constexpr qsizetype kMaxKeptTotal = 48 * 1024 * 1024;  // all of them

struct KeptTitle {
  TextStyle style;
  double reveal, scale, fontSize;
  TitleImage picture;
  // Exact comparison, with the cheap numbers first and the style last.
  bool matches(const TextStyle& s, double r, double sc, double f) const {
    return reveal == r && scale == sc && fontSize == f && style == s;
  }
};

struct KeptTitles {
  QMutex mutex;
  std::list<KeptTitle> titles;  // most recently used first; guarded by mutex
};

KeptTitles& keptTitles() {
  static KeptTitles kept;
  return kept;
}

}  // namespace

TitleImage keptStaticTitle(const TextStyle& style, double reveal, double scale, double fontSize,
                           const std::function<TitleImage()>& draw) {
  KeptTitles& kept = keptTitles();
  {
    QMutexLocker lock(&kept.mutex);
    for (auto it = kept.titles.begin(); it != kept.titles.end(); ++it) {
      if (!it->matches(style, reveal, scale, fontSize)) continue;
      // Relinks the node without copying it, which keeps the back of the list the least recently
      // used.
      kept.titles.splice(kept.titles.begin(), kept.titles, it);
      return kept.titles.front().picture;
    }
  }
  TitleImage picture = draw();
  if (picture.image.sizeInBytes() <= kMaxKeptBytes) {
    QMutexLocker lock(&kept.mutex);
    kept.titles.push_front({style, reveal, scale, fontSize, picture});
    qsizetype total = 0;
    for (const KeptTitle& t : kept.titles) total += t.picture.image.sizeInBytes();
    // The new picture at the front survives, as alone it is within both limits.
    while (int(kept.titles.size()) > kKeptPictures || total > kMaxKeptTotal) {
      total -= kept.titles.back().picture.image.sizeInBytes();
      kept.titles.pop_back();
    }
  }
  return picture;
}

}  // namespace kd
