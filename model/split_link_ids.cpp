/*
 * Hands out link ids from the caller's map, where a new pair starts as an empty text that triggers
 * newId.
 */
#include "model/split_link_ids.h"

#include "model/new_id.h"

namespace kd::ops {

QString linkIdForSplit(SplitLinkIds& map, const QString& oldLinkId, qint64 key) {
  if (oldLinkId.isEmpty()) return QString();
  QString& value = map[{oldLinkId, key}];
  if (value.isEmpty()) value = newId();
  return value;
}

}  // namespace kd::ops
