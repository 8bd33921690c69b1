#pragma once

// The Assistant's mode choice: "Off" (item data "off") and one entry per analyser, remembered under
// the setting "assist/mode" (default "local"). The panel implements the host so that the handler can
// stop a running analysis and empty the list; GUI thread.

#include <atomic>
#include <memory>
#include <vector>

#include "smart/suggestions.h"

class QComboBox;

namespace kd {

inline constexpr char kAssistModeKey[] = "assist/mode";

class AssistModeHost {
 public:
  virtual ~AssistModeHost() = default;
  virtual bool isOn() const = 0;
  virtual void clearSuggestions() = 0;
  virtual void updateControls() = 0;
  // The running analysis' cancel flag; null when none runs.
  virtual std::atomic_bool* runningCancelFlag() = 0;
};

// "Off", then each provider's name with its id as item data.
void fillAssistModeChoice(QComboBox& choice, const std::vector<std::shared_ptr<AssistProvider>>& providers);
// The entry the stored mode names; "Off" for a value that matches no entry.
int initialAssistModeIndex(const QComboBox& choice);
// Stores the chosen entry; turning the assistant off stops a running analysis and empties the list.
void handleAssistModeChoice(const QComboBox& choice, AssistModeHost& host);

}  // namespace kd
