#include "ai/key_persistence.h"

namespace kd::ai {

// There is no system key store behind the secret table on this platform, and keys are never written
// to the settings files in the clear.
bool keysPersist() {
  return false;
}

}  // namespace kd::ai
