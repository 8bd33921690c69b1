// The element catalogue's callout, gaming, social, frame and background rows.

#include "render/titles/element_catalogue.h"
#include "render/titles/element_catalogue_parts.h"

namespace kd {

void addCalloutElements(std::vector<ElementDefinition>& /*catalogue*/) {}

}  // namespace kd
