/*
 * Registers the two page formats, unloaded placeholder and stored archive, and turns archive data
 * from a pasteboard into a file. The two pasteboard methods accept only CVWebArchivePboardType:
 * one proposes a file name, the other checks the data and writes it to a path it is given. Neither
 * keeps state, so each reads the pasteboard afresh.
 */
#include "content/WebArchivePlugIn/CVWebArchivePlugIn.h"

#include "content/WebArchivePlugIn/CVWebArchiveEditor.h"
#include "content/WebArchivePlugIn/CVWebArchiveURLFile.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/web/WebArchive.h"
#include "util/CVStringExtensions.h"

#include <QSaveFile>

CVWebArchivePlugIn::CVWebArchivePlugIn()
{
    m_formats = {std::make_shared<CVPlugInFormat>(QStringList{CVWebArchiveURLFileExtension},
                                                  platform::localizedString(QStringLiteral("Web Archive (Not Loaded)")),
                                                  classIdentifier(), 7),
                 std::make_shared<CVPlugInFormat>(QStringList{QStringLiteral("webarchive")},
                                                  platform::localizedString(QStringLiteral("Web Archive")),
                                                  classIdentifier(), 7)};
}

CVPlugInEditor* CVWebArchivePlugIn::editorForItem(CVItem* item) { return new CVWebArchiveEditor(item, this); }

QString CVWebArchivePlugIn::suggestedNameForDataOfType(const QString& type, platform::Pasteboard& pasteboard)
{
    if (type != CVWebArchivePboardType)
        return QString();
    if (pasteboard.types().contains(platform::PasteboardType::String)) {
        const QString name = CVExtensions::generateFilename(pasteboard.stringForType(platform::PasteboardType::String));
        if (!name.isEmpty())
            return name + QStringLiteral(".webarchive");
    }
    const platform::WebArchive archive = platform::WebArchive::fromData(pasteboard.dataForType(type));
    const QString host = QUrl(archive.mainResource().url).host();
    return (host.isEmpty() ? platform::localizedString(QStringLiteral("Web Archive")) : host) + QStringLiteral(".webarchive");
}

bool CVWebArchivePlugIn::writeDataOfType(const QString& type, platform::Pasteboard& pasteboard, const QString& path)
{
    if (type != CVWebArchivePboardType)
        return false;
    const QByteArray data = pasteboard.dataForType(type);
    // Checked before the file is opened, so rejected data leaves whatever is at the path
    // untouched.
    if (data.isEmpty() || !platform::WebArchive::fromData(data).isValid())
        return false;
    QSaveFile file(path);
    // Each step runs only if the one before succeeded. After a short write commit is not reached,
    // and QSaveFile discards its temporary file.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}
