#pragma once

// The item model of a library card browser.
//
// CardModel knows the browser's drag type and turns a dragged card into drag data: exactly one format
// per drag, the first dragged card's id (Qt::UserRole) as UTF-8 under the browser's type, or, for a card
// without an id, its preset id (Qt::UserRole + 1) under kPresetMimeType. The timeline reads these types.
//
// Thread: GUI thread. Ownership: the model owns its items, as QStandardItemModel does.

#include <QStandardItemModel>

namespace kd {

inline constexpr char kEffectMimeType[] = "application/x-kadrelino-effect";
inline constexpr char kTransitionMimeType[] = "application/x-kadrelino-transition";
inline constexpr char kTitleMimeType[] = "application/x-kadrelino-title";
inline constexpr char kElementMimeType[] = "application/x-kadrelino-element";
inline constexpr char kSoundMimeType[] = "application/x-kadrelino-sound";
inline constexpr char kTemplateMimeType[] = "application/x-kadrelino-template";
inline constexpr char kPresetMimeType[] = "application/x-kadrelino-preset";

class CardModel : public QStandardItemModel {
 public:
  // mimeType: a string with static storage (one of the constants above); neither copied nor owned.
  CardModel(const char* mimeType, QObject* parent);
  ~CardModel() override;

  // The browser's type, then kPresetMimeType.
  QStringList mimeTypes() const override;
  // A new QMimeData (the caller owns it) for the first index only; empty for no index or no ids.
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  // Copy only: a drop accepted as a move (Shift held over the timeline) would take the card out of
  // its browser.
  Qt::DropActions supportedDragActions() const override;

  const char* const mimeType;
};

}  // namespace kd
