// The element catalogue's Arrows & Shapes and Emoji & Icons rows.

#include "render/titles/element_catalogue.h"
#include "render/titles/element_catalogue_parts.h"

namespace kd {

void addShapeAndEmojiElements(std::vector<ElementDefinition>& /*catalogue*/) {}

}  // namespace kd
