#pragma once

// The catalogue of language-model services the AI chat can use, and the settings that go with each:
// the chosen provider, each provider's model and (for a service of the user's own) its address, in
// QSettings; each provider's API key in the in-memory secret table.
//
// Thread: GUI thread. Reads the settings afresh at every call; no failure.

#include <QList>
#include <QString>
#include <QStringList>

namespace kd::ai {

struct ProviderInfo {
  QString id;        // used in settings keys and secret names
  QString name;      // shown in the provider choice
  QString address;   // the service's fixed address; empty when the user enters it
  QStringList models;  // offered model names; the first is the default
  bool needsKey = false;
};

// "anthropic", "openai", "google", "other", in this order.
QList<ProviderInfo> providers();
// The row of id (exact); the first row when there is none.
ProviderInfo findProvider(const QString& id);

// "ai/provider" passed through findProvider (always a catalogue id).
QString currentProvider();
void setCurrentProvider(const QString& id);

// "ai/<id>/<name>".
QString settingsKey(const QString& id, const char* name);

// The stored model (trimmed), by default the row's first model; a stored empty value stays empty.
QString providerModel(const QString& id);
void setProviderModel(const QString& id, const QString& model);
// The row's fixed address, else the stored address (trimmed; empty by default).
QString providerAddress(const QString& id);
void setProviderAddress(const QString& id, const QString& address);
// The key in the secret table under "ai-key-<id>"; setApiKey trims it. Never written to disk.
QString apiKey(const QString& id);
void setApiKey(const QString& id, const QString& key);

// Tests: replaces the fixed address of "anthropic", "openai" or "google" (an empty address restores
// it). The only way those addresses change.
void setProviderAddressForTesting(const QString& id, const QString& address);

}  // namespace kd::ai
