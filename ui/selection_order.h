#pragma once

// The selection's ids in one fixed order, so that "the first selected clip" and the order in which
// commands visit the selection are the same on every run over the same set (a QSet has no order).

#include <QSet>
#include <QString>
#include <QStringList>

namespace kd {

inline QStringList orderedIds(const QSet<QString>& ids) {
  QStringList list(ids.begin(), ids.end());
  list.sort();
  return list;
}

}  // namespace kd
