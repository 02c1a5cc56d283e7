/*
 * Offers every movie extension the platform reports, apart from sound and PDF types, as its own
 * format of item type 5, and makes the player for an item.
 */
#include "content/MoviePlugIn/CVMoviePlugIn.h"

#include "content/MoviePlugIn/CVMovieEditor.h"
#include "content/SoundPlugIn/CVSoundPlugIn.h"
#include "platform/data/FileTypes.h"
#include "platform/media/Movie.h"
#include "util/FileManagerExtensions.h"

CVMoviePlugIn::CVMoviePlugIn()
{
    const QStringList sounds = CVSoundPlugIn::soundFileTypes();
    const QStringList excluded = {QStringLiteral("pdf"), QStringLiteral("'PDF '"), platform::FileTypes::Pdf};
    for (const QString& type : platform::Movie::movieFileExtensions()) {
        // Entries are compared whole, which is why PDF is listed in three forms.
        if (sounds.contains(type) || excluded.contains(type))
            continue;
        QString name = HSExtensions::kindStringForExtension(type);
        // Without a kind string the extension names itself: "xyz" becomes "XYZ movie".
        if (name.isEmpty())
            name = type.toUpper() + QStringLiteral(" movie");
        m_formats.append(std::make_shared<CVPlugInFormat>(QStringList{type}, name, classIdentifier(), 5));
    }
}

CVPlugInEditor* CVMoviePlugIn::editorForItem(CVItem* item) { return new CVMovieEditor(item, this); }
