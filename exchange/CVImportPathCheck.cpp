/*
 * Decides whether a path may be imported, given where the library folder lies, and words the
 * refusal for the log and for the user. The one-argument refusalForPath supplies the open
 * library's folder to the two-argument one, which does the comparing.
 */
#include "exchange/CVImportPathCheck.h"

#include "model/CVLibraryManager.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "util/StringExtensions.h"

#include <QFileInfo>

using platform::localizedString;

CVImportPathCheck::Refusal CVImportPathCheck::refusalForPath(const QString& path, const QString& libraryFolder)
{
    if (path.isEmpty() || libraryFolder.isEmpty())
        return Refusal::None;
    // The library folder itself counts as a folder holding it.
    if (HSExtensions::isPathInsideFolder(libraryFolder, path))
        return Refusal::HoldsLibraryFolder;
    // Tested second, because the library folder itself would match both ways. With the library at
    // /home/a/Lib, /home/a holds it, /home/a/Lib/x.pdf lies inside it, and /home/b is accepted.
    if (HSExtensions::isPathInsideFolder(path, libraryFolder))
        return Refusal::InsideLibraryFolder;
    return Refusal::None;
}

CVImportPathCheck::Refusal CVImportPathCheck::refusalForPath(const QString& path)
{
    const CVLibraryManager& manager = CVLibraryManager::sharedManager();
    if (!manager.library())
        return Refusal::None;
    return refusalForPath(path, manager.libraryFolderPath());
}

QString CVImportPathCheck::logReason(Refusal refusal)
{
    switch (refusal) {
    case Refusal::InsideLibraryFolder:
        return QStringLiteral("it lies inside the library folder");
    case Refusal::HoldsLibraryFolder:
        return QStringLiteral("it holds the library folder");
    case Refusal::None:
        break;
    }
    return {};
}

QString CVImportPathCheck::message(Refusal refusal, const QString& path)
{
    // Only the last component is shown: "/home/a/Books" appears as “Books”.
    const QString name = QStringLiteral("\u201c%1\u201d").arg(QFileInfo(path).fileName());
    switch (refusal) {
    case Refusal::InsideLibraryFolder:
        return platform::formatString(localizedString("%@ lies inside the library folder and cannot be imported."), name);
    case Refusal::HoldsLibraryFolder:
        return platform::formatString(
            localizedString("The folder %@ contains the current library folder and cannot be imported."), name);
    case Refusal::None:
        break;
    }
    // None has no text, so test the refusal before showing a message.
    return {};
}
