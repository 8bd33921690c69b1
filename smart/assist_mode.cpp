/*
 * Fills the mode box, picks its first entry from the settings and reacts to a new choice. The item
 * data ties these together: the id stored here is what a later start looks up, so translated names
 * play no part.
 */
#include "smart/assist_mode.h"

#include <QComboBox>
#include <QSettings>

#include "app/core/translation.h"

namespace kd {

void fillAssistModeChoice(QComboBox& choice, const std::vector<std::shared_ptr<AssistProvider>>& providers) {
  choice.addItem(tr("Off"), QStringLiteral("off"));
  for (const auto& provider : providers) choice.addItem(provider->name(), provider->id());
}

int initialAssistModeIndex(const QComboBox& choice) {
  const QString mode = QSettings().value(QLatin1String(kAssistModeKey), QStringLiteral("local")).toString();
  // Only the choice's own entries count: anything else stored there turns the assistant off.
  const int index = choice.findData(mode);
  // A missing entry gives -1, which max turns into the first index.
  return index >= 0 ? index : std::max(0, choice.findData(QStringLiteral("off")));
}

void handleAssistModeChoice(const QComboBox& choice, AssistModeHost& host) {
  QSettings().setValue(QLatin1String(kAssistModeKey), choice.currentData().toString());
  if (!host.isOn()) {
    // This only requests the stop; nothing here waits for the analysis to end.
    if (std::atomic_bool* cancel = host.runningCancelFlag()) cancel->store(true);
    host.clearSuggestions();
  }
  host.updateControls();
}

}  // namespace kd
