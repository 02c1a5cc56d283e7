/*
 * Decides which files and folders may be opened and records the user's choice. The dialog hands
 * its selection to acceptChoice, which puts each URL through isURLEnabled and then the delegate's
 * validation. The choice is stored only when all pass.
 */
#include "platform/ui/panel/OpenPanel.h"

#include "platform/core/LocalizedString.h"
#include "platform/ui/panel/SavePanelDelegate.h"

#include <QFileInfo>

namespace platform {

OpenPanel::OpenPanel() { setCanCreateDirectories(false); }

bool OpenPanel::isURLEnabled(const QUrl& url)
{
    const QFileInfo info(url.toLocalFile());
    if (info.isDir() && !m_canChooseDirectories)
        return false;
    // Folders skip the type filter. Only the last suffix counts, in either case: archive.tar.GZ
    // matches gz but not tar.gz.
    if (!info.isDir()) {
        if (!m_canChooseFiles)
            return false;
        if (!allowedFileTypes().isEmpty() && !allowedFileTypes().contains(info.suffix(), Qt::CaseInsensitive))
            return false;
    }
    // The delegate comes last and can only narrow the choice, not allow what the panel's own
    // settings refuse.
    return !delegate() || delegate()->panelShouldEnableURL(this, url);
}

bool OpenPanel::acceptChoice(const QList<QUrl>& urls, Error* error)
{
    const auto refuse = [&](const QString& text) {
        setError(error, Error::make(QStringLiteral("NSCocoaErrorDomain"), 4, localizedString(text)));
        return false;
    };
    if (urls.isEmpty())
        return refuse(QStringLiteral("Choose a file."));
    if (urls.size() > 1 && !m_allowsMultipleSelection)
        return refuse(QStringLiteral("Choose only one file."));
    for (const QUrl& url : urls) {
        if (!url.isLocalFile() || !QFileInfo::exists(url.toLocalFile()))
            return refuse(QStringLiteral("The file does not exist."));
        if (!isURLEnabled(url))
            return refuse(QStringLiteral("The file cannot be chosen."));
        // No message is added here; an error the delegate leaves empty makes the dialog stay open
        // silently.
        if (delegate() && !delegate()->panelValidateURL(this, url, error))
            return false;
    }
    // Reached only after the whole loop: if the third of three files is refused, none is stored.
    setChosenURLs(urls);
    return true;
}

} // namespace platform
