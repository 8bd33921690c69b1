// The element catalogue's input prompt, social overlay, callout, doodle and VS rows.

#include "render/titles/element_catalogue.h"
#include "render/titles/element_catalogue_parts.h"

namespace kd {

void appendElementsPart5(std::vector<ElementDefinition>& /*catalogue*/) {}

}  // namespace kd
