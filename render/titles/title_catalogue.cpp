#include "render/titles/title_catalogue.h"

#include "app/core/translation.h"

namespace kd {
namespace {

std::vector<TitleTemplate> buildTitleCatalogue() {
  std::vector<TitleTemplate> rows;
  TitleTemplate title;
  title.id = QStringLiteral("title");
  title.name = QStringLiteral("Title");
  title.description = QStringLiteral("Large centred title with a soft shadow.");
  // The default words become the user's clip text, so they are translated once, here.
  title.style.text = kd::tr("Your Title");
  title.style.shadow = true;
  rows.push_back(std::move(title));
  return rows;
}

}  // namespace

const std::vector<TitleTemplate>& titleCatalogue() {
  static const std::vector<TitleTemplate> rows = buildTitleCatalogue();
  return rows;
}

const TitleTemplate* findTitleStyle(const QString& id) {
  for (const TitleTemplate& row : titleCatalogue())
    if (row.id == id) return &row;
  return nullptr;
}

}  // namespace kd
