/*
 * Draws every id from Qt's random UUID generator and keeps no state.
 */
#include "model/new_id.h"

#include <QUuid>

namespace kd {

QString newId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace kd
