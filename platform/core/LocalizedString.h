#pragma once

#include <QHash>
#include <QString>

namespace platform {

// The text shown for an English source text. Texts are keyed by their English form; a table registered
// for the running language answers its translation, and a text without one is shown as written.
QString localizedString(const QString& englishText, const QString& table = QString());

// Adds translations for a table (the empty name is the main table). Safe from any thread.
void registerLocalizedStrings(const QString& table, const QHash<QString, QString>& translations);

} // namespace platform
