// The interface language chosen at start: Russian when the system offers Russian, else English.
#pragma once

#include <QStringList>

#include <cstdint>

namespace pictora {

// The names the system gives its installed languages, each in its own language ("Русский", ...).
QStringList InstalledLanguageNames();

// 0 (Russian) when a language named exactly "Русский" is among them, else 1 (English).
uint8_t ChooseLanguage(const QStringList& installedLanguageNames);

} // namespace pictora
