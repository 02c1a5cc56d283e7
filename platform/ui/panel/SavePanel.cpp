/*
 * Runs a panel through the shared presenter and checks the choice the presenter hands back. The
 * presenter calls acceptChoice, which completes the file name, asks the delegate and stores the
 * URL once both checks pass. Both ways of running the panel empty the stored URLs first, so a
 * cancelled run does not show an earlier choice.
 */
#include "platform/ui/panel/SavePanel.h"

#include "platform/core/LocalizedString.h"
#include "platform/ui/panel/Presenter.h"
#include "platform/ui/panel/SavePanelDelegate.h"
#include "platform/ui/window/Window.h"

#include <QFileInfo>
#include <QWidget>

namespace platform {

SavePanel::SavePanel() = default;

SavePanel::~SavePanel() { delete m_accessoryView; }

void SavePanel::setAccessoryView(QWidget* view)
{
    if (view == m_accessoryView)
        return;
    // The member is a QPointer, so a view already destroyed elsewhere reads as null and is not
    // deleted twice.
    delete m_accessoryView;
    m_accessoryView = view;
}

QUrl SavePanel::normalizedURL(const QUrl& url) const
{
    if (m_allowedFileTypes.isEmpty() || !url.isLocalFile())
        return url;
    const QString path = url.toLocalFile();
    const QString suffix = QFileInfo(path).suffix();
    // With the types txt and md, "notes" becomes "notes.txt" and "notes.TXT" stays as it is.
    // "notes.pdf" becomes "notes.pdf.txt", unless other types are allowed.
    if (m_allowedFileTypes.contains(suffix, Qt::CaseInsensitive) || (m_allowsOtherFileTypes && !suffix.isEmpty()))
        return url;
    return QUrl::fromLocalFile(path + QLatin1Char('.') + m_allowedFileTypes.first());
}

bool SavePanel::isURLEnabled(const QUrl& url) { return !m_delegate || m_delegate->panelShouldEnableURL(this, url); }

bool SavePanel::acceptChoice(const QList<QUrl>& urls, Error* error)
{
    if (urls.size() != 1 || !urls.first().isValid()) {
        setError(error, Error::make(QStringLiteral("NSCocoaErrorDomain"), 4,
                                    localizedString(QStringLiteral("Choose one file name."))));
        return false;
    }
    // From here on the delegate judges the completed URL, the same one that is stored, and not the
    // name as typed.
    const QUrl url = normalizedURL(urls.first());
    if (!isURLEnabled(url)) {
        setError(error, Error::make(QStringLiteral("NSCocoaErrorDomain"), 4,
                                    localizedString(QStringLiteral("The file cannot be chosen."))));
        return false;
    }
    if (m_delegate && !m_delegate->panelValidateURL(this, url, error))
        return false;
    setChosenURLs({url});
    return true;
}

qint64 SavePanel::runModal()
{
    m_urls.clear();
    return Presenter::shared().runSavePanel(*this);
}

void SavePanel::beginSheetModalForWindow(Window* window, std::function<void(qint64 result)> handler)
{
    m_urls.clear();
    if (!window) {
        const qint64 result = runModal();
        if (handler)
            handler(result);
        return;
    }
    // The panel may be destroyed while its sheet is up; the guarded pointer is then null and the
    // handler is not called.
    QPointer<SavePanel> self(this);
    Presenter::shared().beginSavePanelSheet(*this, *window, [self, handler = std::move(handler)](qint64 result) {
        if (self && handler)
            handler(result);
    });
}

QWidget* SavePanel::accessoryView() const { return m_accessoryView; }

} // namespace platform
