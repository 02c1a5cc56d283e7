/*
 * Builds one format per sound extension, in the order soundFileTypes() gives, and opens items in a
 * CVSoundEditor.
 */
#include "content/SoundPlugIn/CVSoundPlugIn.h"

#include "content/SoundPlugIn/CVSoundEditor.h"
#include "platform/media/Movie.h"
#include "util/FileManagerExtensions.h"
#include "util/MovieExtensions.h"

QStringList CVSoundPlugIn::soundFileTypes()
{
    QStringList types = platform::Movie::soundFileExtensions();
    // An extension the platform already lists is skipped, so no older type yields a second format.
    for (const QString& type : HSExtensions::olderSoundFileTypes())
        if (!types.contains(type))
            types.append(type);
    return types;
}

CVSoundPlugIn::CVSoundPlugIn()
{
    for (const QString& type : soundFileTypes()) {
        QString name = HSExtensions::kindStringForExtension(type);
        // An extension without a kind string, say "xyz", is named "XYZ sound".
        if (name.isEmpty())
            name = type.toUpper() + QStringLiteral(" sound");
        m_formats.append(std::make_shared<CVPlugInFormat>(QStringList{type}, name, classIdentifier(), 4));
    }
}

CVPlugInEditor* CVSoundPlugIn::editorForItem(CVItem* item) { return new CVSoundEditor(item, this); }
