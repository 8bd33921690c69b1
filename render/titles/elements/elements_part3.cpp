// The element catalogue's spotlight to sticky rows.

#include "render/titles/element_catalogue.h"
#include "render/titles/element_catalogue_parts.h"

namespace kd {

void appendElementsPart3(std::vector<ElementDefinition>& /*catalogue*/) {}

}  // namespace kd
