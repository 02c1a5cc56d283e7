/*
 * Builds the list of sound types from the MIME database's audio entries, mapped to identifiers,
 * followed by a fixed list of older names.
 */
#include "util/MovieExtensions.h"

#include "platform/data/FileTypes.h"

#include <QMimeDatabase>

namespace HSExtensions {

QStringList soundFileTypes()
{
    QStringList types;
    for (const QMimeType& type : QMimeDatabase().allMimeTypes()) {
        if (!type.name().startsWith(QLatin1String("audio/")))
            continue;
        const QString identifier = platform::FileTypes::identifierForMimeType(type.name());
        // MIME types that share an identifier add it once, at its first place.
        if (!identifier.isEmpty() && !types.contains(identifier))
            types.append(identifier);
    }
    // An older name already listed keeps its earlier place; the comparison is case-sensitive.
    for (const QString& type : olderSoundFileTypes())
        if (!types.contains(type))
            types.append(type);
    return types;
}

QStringList olderSoundFileTypes()
{
    // The quotes and the padding space are part of the string, so "'M4A '" has six characters.
    return {QStringLiteral("aac"),    QStringLiteral("adts"),   QStringLiteral("caf"),    QStringLiteral("caff"),
            QStringLiteral("'MPG3'"), QStringLiteral("'M4A '"), QStringLiteral("'M4B '"), QStringLiteral("'Midi'"),
            QStringLiteral("midi"),   QStringLiteral("mid"),    QStringLiteral("'amr '"), QStringLiteral("cdda"),
            QStringLiteral("'CDDA'"), QStringLiteral("m4b")};
}

} // namespace HSExtensions
