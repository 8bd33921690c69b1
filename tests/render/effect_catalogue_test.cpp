/*
 * Covers how effect definitions enter a catalogue, how they are found and listed, and how a
 * catalogue is assembled from parts. Registration is keyed by id and translates display texts on
 * the way in, so the language table has to be set beforehand. Lists hold pointers into the
 * catalogue they were made from. Most tests use a local catalogue, but the last one installs part
 * functions in process-wide slots and then triggers the single build of the shared catalogue,
 * after which further parts are turned away.
 */
#include <gtest/gtest.h>

#include "app/core/translation.h"
#include "render/effect_catalogue.h"

namespace kd {
namespace {

// Kind 0 is a video effect and the tests use 1 for audio ones. Fields not set here keep their
// defaults, so an entry is visible unless a test hides it.
EffectDefinition definition(const QString& id, const QString& name, const QString& category, int kind = 0) {
  EffectDefinition d;
  d.id = id;
  d.name = name;
  d.category = category;
  d.kind = static_cast<std::uint8_t>(kind);
  return d;
}

// Reduces a list to its ids in the same order, so that one comparison checks both membership and
// sorting.
QStringList ids(const std::vector<const EffectDefinition*>& list) {
  QStringList out;
  for (const EffectDefinition* d : list) out << d->id;
  return out;
}

// A second registration under the same id takes over the whole entry but keeps its position:
// "blur" stays at index 0 with the new name and parameter, and the size stays 2.
TEST(EffectCatalogue, RegistrationReplacesInPlace) {
  EffectCatalogue catalogue;
  registerEffect(catalogue, definition("blur", "Blur", "Blur & Sharpen"));
  registerEffect(catalogue, definition("vignette", "Vignette", "Light"));
  EffectDefinition second = definition("blur", "Soft Blur", "Blur & Sharpen");
  second.parameters.push_back(numberParameter("amount", "Amount", "px", 0, 100, 10));
  registerEffect(catalogue, std::move(second));
  ASSERT_EQ(catalogue.size(), 2u);
  EXPECT_EQ(catalogue[0].id, "blur");
  EXPECT_EQ(catalogue[0].name, "Soft Blur");
  EXPECT_EQ(catalogue[0].parameters.size(), 1u);
  EXPECT_EQ(catalogue[1].id, "vignette");

  // The result points at the catalogue's own entry, not a copy. The search is case-sensitive, and
  // an empty id finds nothing.
  EXPECT_EQ(findEffect(catalogue, "blur"), &catalogue[0]);
  EXPECT_EQ(findEffect(catalogue, "Blur"), nullptr);
  EXPECT_EQ(findEffect(catalogue, ""), nullptr);
}

TEST(EffectCatalogue, RegistrationTranslatesTextsButNotKeys) {
  // The table also translates the category and the unit "px", so the checks below show that
  // registration leaves those two alone rather than lacking a translation.
  ASSERT_TRUE(setLanguageTable("de", R"({"Blur": "Weichzeichnen", "Amount": "Stärke", "Box": "Kasten",
      "Softens the picture.": "Macht das Bild weich.", "Blur & Sharpen": "Unschärfe", "px": "Pixel"})"));
  EffectCatalogue catalogue;
  EffectDefinition blur = definition("blur", "Blur", "Blur & Sharpen");
  blur.description = "Softens the picture.";
  blur.parameters.push_back(numberParameter("amount", "Amount", "px", 0, 100, 10));
  blur.parameters.push_back(choiceParameter("shape", "Shape", {"Box", "Gauss"}));
  blur.parameters.push_back(fileParameter("file", "Amount", "3D LUT (*.cube)"));
  registerEffect(catalogue, std::move(blur));
  // Resetting the language before the checks shows that the translated texts are stored in the
  // entry at registration. It also keeps German out of later tests in the same process.
  setLanguageTable("en", {});

  const EffectDefinition& d = catalogue.at(0);
  EXPECT_EQ(d.name, QString::fromUtf8("Weichzeichnen"));
  EXPECT_EQ(d.description, QString::fromUtf8("Macht das Bild weich."));
  EXPECT_EQ(d.category, "Blur & Sharpen");
  EXPECT_EQ(d.id, "blur");
  EXPECT_EQ(d.parameters[0].label, QString::fromUtf8("Stärke"));
  EXPECT_EQ(d.parameters[0].unit, "px");
  EXPECT_EQ(d.parameters[0].id, "amount");
  EXPECT_EQ(d.parameters[1].label, "Shape");  // no translation: kept
  EXPECT_EQ(d.parameters[1].choices, (QStringList{"Kasten", "Gauss"}));
  EXPECT_EQ(d.parameters[2].fileFilter, "3D LUT (*.cube)");
}

TEST(EffectCatalogue, ParameterBuilders) {
  // The value is kept in its own range of -1 to 1, and the scale of 100 goes with the percent
  // unit: the default 0.5 corresponds to 50 %.
  const EffectParameter number = numberParameter("amount", "Amount", "%", -1, 1, 0.5, 100);
  EXPECT_EQ(number.kind, EffectParameter::Number);
  EXPECT_EQ(number.step, 0.01);
  EXPECT_EQ(number.displayScale, 100);
  EXPECT_TRUE(number.keyframable);
  EXPECT_EQ(numberParameter("size", "Size", "px", 0, 500, 20, 1, 1).step, 1);

  const EffectParameter choice = choiceParameter("mode", "Mode", {"A", "B", "C"});
  EXPECT_EQ(choice.kind, EffectParameter::Choice);
  EXPECT_EQ(choice.min, 0);
  // A choice is stored as an index, so three names give the range 0 to 2 in steps of 1.
  EXPECT_EQ(choice.max, 2);
  EXPECT_EQ(choice.defaultValue, 0);
  EXPECT_EQ(choice.step, 1);
  EXPECT_FALSE(choice.keyframable);

  const EffectParameter file = fileParameter("file", "LUT File", "3D LUT (*.cube)");
  EXPECT_EQ(file.kind, EffectParameter::File);
  EXPECT_FALSE(file.keyframable);
  EXPECT_EQ(file.max, 1);
  EXPECT_EQ(file.step, 0.01);

  const EffectDefinition plain;
  EXPECT_EQ(plain.kind, EffectDefinition::Video);
  EXPECT_EQ(plain.origin, "built-in");
  EXPECT_FALSE(plain.hidden || plain.drawnByCompositor || plain.illustratedCard);
}

// Sorting goes by category and then name, not by id: "no_apply" comes after "tint" because its
// name begins with an accented letter, which sorts behind the plain ones. The two entries named
// "Exposure" stay in the order they were registered.
TEST(EffectCatalogue, ListsSortByCategoryThenName) {
  EffectCatalogue catalogue;
  registerEffect(catalogue, definition("tint", "tint", "Color"));
  registerEffect(catalogue, definition("echo", "Echo", "Audio", 1));
  registerEffect(catalogue, definition("exposure", "Exposure", "Color"));
  registerEffect(catalogue, definition("blur", "Blur", "Blur & Sharpen"));
  registerEffect(catalogue, definition("zoom_blur", "Zoom Blur", "Blur & Sharpen"));
  registerEffect(catalogue, definition("bass", "Bass", "Audio", 1));
  EffectDefinition basics = definition("color_basics", "Basics", "Color");
  basics.hidden = true;
  registerEffect(catalogue, std::move(basics));
  registerEffect(catalogue, definition("twin", "Exposure", "Color"));  // equal keys keep catalogue order
  registerEffect(catalogue, definition("no_apply", "Áccent", "Color"));

  EXPECT_EQ(ids(effectsOfKind(catalogue, 0)),
            (QStringList{"blur", "zoom_blur", "color_basics", "exposure", "twin", "tint", "no_apply"}));
  // Hiding removes an entry from this list alone; "color_basics" still appears in the full one
  // above.
  EXPECT_EQ(ids(visibleEffectsOfKind(catalogue, 0)),
            (QStringList{"blur", "zoom_blur", "exposure", "twin", "tint", "no_apply"}));
  EXPECT_EQ(ids(effectsOfKind(catalogue, 1)), (QStringList{"bass", "echo"}));
  // A kind that no entry has gives an empty list.
  EXPECT_TRUE(effectsOfKind(catalogue, 2).empty());
}

// The parts are functions, not finished catalogues, because a slot stores something to call when a
// catalogue is built.
EffectCatalogue firstPart() {
  EffectCatalogue part;
  part.push_back(definition("blur", "Blur", "Blur & Sharpen"));
  part.push_back(definition("crop", "Crop", "Transform"));
  return part;
}
EffectCatalogue audioPart() {
  return {definition("audio.echo", "Echo", "Audio", 1)};
}
// Shares the id "blur" with the core part, to show which definition wins, and adds "glow" as a new
// entry.
EffectCatalogue packPart() {
  return {definition("blur", "Pack Blur", "Blur & Sharpen"), definition("glow", "Glow", "Light")};
}

TEST(EffectCatalogue, BuiltFromItsPartsInSlotOrder) {
  // Installed out of order; built core, pack, audio. The pack's "blur" wins in the core's place.
  setEffectCataloguePart(EffectCataloguePartSlot::Audio, audioPart);
  setEffectCataloguePart(EffectCataloguePartSlot::Pack2, packPart);
  setEffectCataloguePart(EffectCataloguePartSlot::Core, firstPart);
  EffectCatalogue built;
  // An entry left in the target beforehand must be gone after the build, which starts afresh
  // instead of appending.
  built.push_back(definition("stale", "Stale", "Color"));
  buildEffectCatalogue(built);
  QStringList order;
  for (const EffectDefinition& d : built) order << d.id;
  EXPECT_EQ(order, (QStringList{"blur", "crop", "glow", "audio.echo"}));
  EXPECT_EQ(built[0].name, "Pack Blur");

  // The process-wide catalogue is built once; later parts are refused with a note.
  const EffectCatalogue& process = effectCatalogue();
  EXPECT_EQ(&process, &effectCatalogue());
  // Holds only if nothing in this process asked for the shared catalogue before the parts above
  // were installed, since it is built on first use.
  EXPECT_NE(findEffect(process, "audio.echo"), nullptr);
  EXPECT_FALSE(setEffectCataloguePart(EffectCataloguePartSlot::Looks, audioPart));
  setEffectCataloguePart(EffectCataloguePartSlot::Looks, nullptr);
  setEffectCataloguePart(EffectCataloguePartSlot::Audio, nullptr);
  setEffectCataloguePart(EffectCataloguePartSlot::Pack2, nullptr);
  setEffectCataloguePart(EffectCataloguePartSlot::Core, nullptr);
  EXPECT_FALSE(setEffectCataloguePart(EffectCataloguePartSlot::Count, audioPart));
}

}  // namespace
}  // namespace kd
