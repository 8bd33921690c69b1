// The element catalogue's gaming HUD rows.

#include "render/titles/element_catalogue.h"
#include "render/titles/element_catalogue_parts.h"

namespace kd {

void appendElementsPart4(std::vector<ElementDefinition>& /*catalogue*/) {}

}  // namespace kd
