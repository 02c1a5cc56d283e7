/*
 * Shows a web archive, or fetches the page a placeholder item points to and turns the item into an
 * archive. setItem takes the original address from the file and loadItemFile starts the load; when
 * the main frame is done, didFinishLoad has writeArchiveFromWeb store the page. m_loadingFromWeb
 * marks a load whose result must be written, and m_isReloading one that may replace the existing
 * archive. Failures end in handleWebViewError, which shows an error page or, after a failed
 * reload, the stored archive again. saveItem is the separate path for the user's own edits.
 */
#include "content/WebArchivePlugIn/CVWebArchiveEditor.h"

#include "content/CVURLTextField.h"
#include "content/HTMLPlugIn/CVWebErrorPage.h"
#include "content/WebArchivePlugIn/CVWebArchiveURLFile.h"
#include "model/CVItem.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/data/FileManager.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/web/WebArchive.h"
#include "platform/web/WebFrame.h"
#include "platform/web/WebView.h"
#include "util/StringExtensions.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QVBoxLayout>

using platform::WebPolicyDecision;

// While the base constructor runs, virtual calls do not reach this class, so the item is set a
// second time here with this class's version named outright.
CVWebArchiveEditor::CVWebArchiveEditor(CVItem* item, CVPlugIn* plugIn)
    : CVHTMLEditor(item, plugIn)
{
    // The base constructor set the item without knowing about placeholders.
    if (item)
        CVWebArchiveEditor::setItem(item);
}

CVWebArchiveEditor::~CVWebArchiveEditor()
{
    // Clears the delegate so that a late callback from the error view cannot reach a destroyed
    // editor.
    if (m_errorWebView)
        m_errorWebView->setFrameLoadDelegate(nullptr);
}

bool CVWebArchiveEditor::isPlaceholder(CVItem* item) const
{
    // Goes by the extension of the item's current file name, so the answer changes once
    // writeArchiveFromWeb has moved the item to its archive. A null item is no placeholder.
    return item && QFileInfo(item->filename()).suffix() == CVWebArchiveURLFileExtension;
}

QWidget* CVWebArchiveEditor::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(nibName());
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* strip = new QWidget(root);
    strip->setObjectName(QStringLiteral("addressStrip"));
    strip->setAutoFillBackground(true);
    QPalette palette = strip->palette();
    QLinearGradient gradient(0, 0, 0, 32);
    gradient.setColorAt(0, QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    gradient.setColorAt(1, QColor::fromRgbF(0.75f, 0.75f, 0.75f));
    palette.setBrush(QPalette::Window, gradient);
    strip->setPalette(palette);
    auto* bar = new QHBoxLayout(strip);
    bar->setContentsMargins(6, 4, 6, 4);
    m_reloadButton = new QPushButton(strip);
    connect(m_reloadButton, &QPushButton::clicked, this, [this] {
        // The button asks the view whether it is loading instead of trusting its own label, so a
        // click does what fits at that moment.
        if (m_webView && m_webView->isLoading())
            stopLoading(nullptr);
        else
            reload(nullptr);
    });
    m_urlField = new CVURLTextField(strip);
    m_urlField->setReadOnly(true);
    m_editableButton = new QPushButton(platform::localizedString(QStringLiteral("Edit")), strip);
    m_editableButton->setCheckable(true);
    connect(m_editableButton, &QPushButton::toggled, this, [this](bool on) {
        // toggled also fires when code changes the button's state. The comparison lets it through
        // only when the view really differs; otherwise the editing mode would be flipped back.
        if (m_webView && m_webView->isEditable() != on)
            toggleEditable(nullptr);
    });
    bar->addWidget(m_reloadButton);
    bar->addWidget(m_urlField, 1);
    bar->addWidget(m_editableButton);
    column->addWidget(strip);

    m_contentBox = new QStackedWidget(root);
    m_webView = new platform::WebView(m_contentBox);
    m_webView->setObjectName(QStringLiteral("webView"));
    m_errorWebView = new platform::WebView(m_contentBox);
    m_errorWebView->setObjectName(QStringLiteral("errorWebView"));
    m_contentBox->addWidget(m_webView);
    m_contentBox->addWidget(m_errorWebView);
    column->addWidget(m_contentBox, 1);
    // Only the page view gets the base class's set-up. The delegate methods compare their view
    // with m_webView, so loads of the error view do not count as page loads.
    setUpWebView(m_webView);
    connect(m_webView, &platform::WebView::estimatedProgressChanged, m_urlField, &CVURLTextField::setEstimatedProgress);
    setReloadButtonStops(false);
    // An item set before the view existed could not be loaded, as loadItemFile returns early
    // without m_webView. The load is made up for here, after the widgets it uses have been
    // created.
    loadItemFile();
    return root;
}

void CVWebArchiveEditor::setReloadButtonStops(bool stops)
{
    if (m_reloadButton)
        m_reloadButton->setText(stops ? platform::localizedString(QStringLiteral("Stop"))
                                      : platform::localizedString(QStringLiteral("Reload")));
}

void CVWebArchiveEditor::showPage()
{
    if (m_contentBox)
        m_contentBox->setCurrentWidget(m_webView);
}

bool CVWebArchiveEditor::isShowingError() const
{
    // False until loadView has created the stack.
    return m_contentBox && m_contentBox->currentWidget() == m_errorWebView;
}

void CVWebArchiveEditor::setItem(CVItem* item)
{
    // Stops the old page first, since didFinishLoad works on the current item and could otherwise
    // store the old page under the new one.
    if (m_webView)
        m_webView->stopLoading();
    // The title later becomes the archive's file name, so one left over from the previous item
    // must not survive.
    m_title.clear();
    m_favicon = QIcon();
    m_isReloading = false;
    if (!item) {
        m_loadingFromWeb = false;
        CVHTMLEditor::setItem(nullptr);
        return;
    }
    // A placeholder bypasses CVHTMLEditor::setItem, so observing the item, resetting the change
    // count and starting the load are done by hand.
    if (isPlaceholder(item)) {
        m_loadingFromWeb = true;
        m_originalURL = CVWebArchiveURLFile::fromFile(item->absoluteFilename()).URL();
        // The base keeps the item; the placeholder's own file is not shown.
        CVPlugInEditor::setItem(item);
        observeItem(item);
        setChangeCount(0);
        loadItemFile();
        return;
    }
    m_loadingFromWeb = false;
    // The original address is kept as the URL of the archive's main resource. It is read before
    // the base class takes the item, so any load started there already finds it.
    const platform::WebArchive archive = platform::WebArchive::fromFile(item->absoluteFilename());
    m_originalURL = QUrl(archive.mainResource().url);
    CVHTMLEditor::setItem(item);
}

void CVWebArchiveEditor::loadItemFile()
{
    if (!m_webView || !item())
        return;
    showPage();
    if (m_urlField)
        m_urlField->setText(m_originalURL.toString());
    if (isPlaceholder(item())) {
        // QUrl gives the scheme in lower case, so two comparisons are enough. An address with
        // another scheme, or an empty one, goes to the error page without a request.
        const QString scheme = m_originalURL.scheme();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            handleWebViewError(platform::Error::make(CVWebArchiveEditorDomain, 10000,
                                                     platform::localizedString(QStringLiteral("URL is not a web page."))));
            return;
        }
        // Nothing is written yet; the placeholder's file stays until didFinishLoad has the whole
        // page.
        m_webView->mainFrame()->loadRequest(m_originalURL);
        return;
    }
    CVHTMLEditor::loadItemFile();
}

QString CVWebArchiveEditor::pageAddressForLinks() const
{
    // Prefers the web address the page came from and leaves the choice to the base class only when
    // there is none.
    const QString original = m_originalURL.toString();
    return original.isEmpty() ? CVHTMLEditor::pageAddressForLinks() : original;
}

// Builds the archive from the live frame, so edits are included, and merges in the cached
// responses. Without a view or a valid archive the result is a null QVariant, which becomes empty
// data that writeCheckedArchive refuses.
QVariant CVWebArchiveEditor::unsavedContent() const
{
    if (!m_webView)
        return QVariant();
    platform::WebFrame* frame = m_webView->mainFrame();
    const platform::WebArchive archive = frame->webArchive();
    if (!archive.isValid())
        return QVariant();
    QVariantMap plist = frame->webArchiveDictionaryWithDictionary(archive.propertyList(), m_cachedResponses);
    if (!m_originalURL.isEmpty()) {
        // Puts the original address back on the main resource, because setItem reads it from there
        // the next time the archive is opened. toMap() returns a copy, so the changed map has to
        // be inserted again.
        QVariantMap main = plist.value(platform::WebArchive::MainResourceKey).toMap();
        main.insert(platform::WebArchive::ResourceURLKey, m_originalURL.toString());
        plist.insert(platform::WebArchive::MainResourceKey, main);
    }
    return platform::WebArchive::fromPropertyList(plist).data();
}

namespace {

// Writes data to path whole or not at all, and only data that reads back as an archive.
bool writeCheckedArchive(const QByteArray& data, const QString& path)
{
    // Checked before the file is opened, so bad data never replaces an existing file.
    if (data.isEmpty() || !platform::WebArchive::fromData(data).isValid())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return false;
    return platform::WebArchive::fromFile(path).isValid();
}

} // namespace

bool CVWebArchiveEditor::saveItem()
{
    // Pending input is committed first so that isItemEdited() takes it into account. An item
    // without changes counts as saved and its file is not touched.
    if (!commitEditing())
        return false;
    if (!isItemEdited())
        return true;
    CVItem* current = item();
    if (!current)
        return false;
    const QString path = current->absoluteFilename();
    // Read before writing because the save puts a new file in the old one's place; the hidden
    // extension is set again on that file below.
    const bool hidden = current->extensionHidden();
    // Whatever made the write fail is shown as a general input/output error. The change count is
    // left alone, so the item still counts as edited.
    if (!writeCheckedArchive(unsavedContent().toByteArray(), path)) {
        platform::Application::sharedApplication().presentError(platform::FileManager::errorForPosix(EIO, path, true));
        return false;
    }
    setChangeCount(0);
    current->updateIconImage();
    if (hidden) {
        platform::FileAttributes attributes;
        attributes.extensionHidden = true;
        platform::FileManager::defaultManager().setAttributes(attributes, path);
    }
    platform::NotificationCenter::defaultCenter().postNotificationName(CVItemContentsDidChangeNotification, current);
    return true;
}

// Needs an item, which didFinishLoad has checked. Returns true only when the archive is on disk
// and the item points to it.
bool CVWebArchiveEditor::writeArchiveFromWeb()
{
    CVItem* current = item();
    const QByteArray data = unsavedContent().toByteArray();
    const QString currentPath = current->absoluteFilename();
    const QString directory = QFileInfo(currentPath).path();
    // Only a reload of a file that already ends in "webarchive" overwrites it. A placeholder
    // always gets a new file beside it.
    const bool inPlace = m_isReloading && QFileInfo(currentPath).suffix() == QLatin1String("webarchive");
    QString target;
    if (inPlace) {
        target = currentPath;
    } else {
        // Takes the address the load ended at, which differs from the requested one after a
        // redirect. The data built above still carries the old address, so a new target is written
        // from a second call of unsavedContent().
        if (m_webView && !m_webView->mainFrameURL().isEmpty())
            m_originalURL = m_webView->mainFrameURL();
        // A page titled "News" becomes "News.webarchive", adjusted if the folder already has that
        // name. Without a usable title the item's own file name is the base.
        QString base = HSExtensions::stringSanitizedForFileName(m_title.trimmed());
        if (base.isEmpty())
            base = current->filename();
        target = directory + QLatin1Char('/')
            + HSExtensions::makeFilenameUniqueInDirectory(base + QStringLiteral(".webarchive"), directory);
    }
    // The item moves over only to an archive that was written whole and reads back.
    if (!writeCheckedArchive(inPlace ? data : unsavedContent().toByteArray(), target)) {
        // A new target that failed is removed again. An in-place target is the item's own file and
        // must not be deleted.
        if (!inPlace)
            QFile::remove(target);
        return false;
    }
    platform::FileAttributes attributes;
    // The creation date comes from the attributes held for the earlier file, so the item keeps its
    // date although the file is new.
    const QDateTime created = fileAttributes().value(QStringLiteral("NSFileCreationDate")).toDateTime();
    if (created.isValid())
        attributes.creationDate = created;
    attributes.extensionHidden = true;
    platform::FileManager::defaultManager().setAttributes(attributes, target);
    if (!inPlace) {
        platform::Error error;
        // If the item cannot move to the new file, the archive is deleted again, so no stray copy
        // is left beside the placeholder.
        if (!current->changeOriginalFileTo(target, &error)) {
            QFile::remove(target);
            return false;
        }
        current->setExtensionHidden(true);
    }
    // Has to follow the move, so that the attributes held are those of the archive. The undo steps
    // belong to content that the load has replaced and are dropped.
    readFileAttributes();
    if (platform::UndoManager* undo = undoManager())
        undo->removeAllActions();

    setChangeCount(0);
    if (m_webView)
        m_webView->setEditable(false);
    platform::NotificationCenter::defaultCenter().postNotificationName(CVWebArchiveDidFinishLoadingNotification, current);
    return true;
}

void CVWebArchiveEditor::didStartProvisionalLoad(platform::WebView* view, platform::WebFrame*)
{
    if (view == m_webView)
        setReloadButtonStops(true);
}

void CVWebArchiveEditor::didReceiveTitle(platform::WebView* view, const QString& title, platform::WebFrame* frame)
{
    // Frames inside the page report titles too; only the main frame's may name the archive.
    if (view != m_webView || !frame->isMainFrame())
        return;
    m_title = title;
    if (m_urlField)
        m_urlField->setTitle(title);
}

void CVWebArchiveEditor::didReceiveIcon(platform::WebView* view, const QIcon& icon, platform::WebFrame*)
{
    if (view != m_webView)
        return;
    m_favicon = icon;
    if (m_urlField)
        m_urlField->setIconImage(icon);
}

void CVWebArchiveEditor::didFinishLoad(platform::WebView* view, platform::WebFrame* frame)
{
    // Waits until the whole view has stopped loading, not just the main frame, so the archive also
    // holds the parts that arrive late.
    if (view != m_webView || !frame->isMainFrame() || view->isLoading())
        return;
    setReloadButtonStops(false);
    if (!item())
        return;
    // m_writing keeps a second finish callback, arriving during the write, from storing the page
    // twice. m_loadingFromWeb is cleared whether or not the write succeeded, so a later load of
    // the stored archive is not taken for a fresh page.
    if (m_loadingFromWeb && !m_writing) {
        m_writing = true;
        const bool written = writeArchiveFromWeb();
        m_writing = false;
        m_loadingFromWeb = false;
        const bool wasReloading = m_isReloading;
        m_isReloading = false;
        if (!written) {
            handleWebViewError(platform::Error::make(CVWebArchiveEditorDomain, 10001,
                                                     platform::localizedString(QStringLiteral("The web archive could not be written."))));
            Q_UNUSED(wasReloading)
            return;
        }
        // The address may have changed through a redirect while the archive was written.
        if (m_urlField)
            m_urlField->setText(m_originalURL.toString());
    }
    highlightSearchStringIfNeeded();
}

WebPolicyDecision CVWebArchiveEditor::decidePolicyForMIMEType(platform::WebView* view, const QString& mimeType,
                                                              const QUrl& url, platform::WebFrame*)
{
    // Only the answer for the page's own address is judged; images, frames and other addresses
    // pass. A type that cannot be shown as HTML ends the load with an error instead of an archive.
    if (url != m_originalURL || platform::WebView::canShowMIMETypeAsHTML(mimeType))
        return WebPolicyDecision::Use;
    view->stopLoading();
    // The item stays as it is: a placeholder stays a placeholder, and nothing goes to the trash.
    handleWebViewError(platform::Error::make(CVWebArchiveEditorDomain, 10000,
                                             platform::localizedString(QStringLiteral("URL is not a web page."))));
    return WebPolicyDecision::Ignore;
}

QString CVWebArchiveEditor::errorPageTitle() const
{
    return platform::localizedString(QStringLiteral("An error occurred trying to load the web archive."));
}

void CVWebArchiveEditor::handleWebViewError(const platform::Error& error)
{
    // These two codes follow from a stopped load or a refused type, which are not failures to
    // report. Passing them on would cover the more exact message already shown.
    if (error.code() == platform::WebErrorCancelled || error.code() == platform::WebErrorFrameLoadInterruptedByPolicyChange)
        return;
    setReloadButtonStops(false);
    if (m_isReloading) {
        // The archive file was not touched: show it again and tell why the reload failed.
        m_isReloading = false;
        // Cleared before the stored archive is loaded again, or didFinishLoad would write it out
        // as a page from the web.
        m_loadingFromWeb = false;
        showPage();
        platform::Alert alert;
        alert.setMessageText(platform::localizedString(QStringLiteral("An error occurred trying to reload the web archive.")));
        alert.setInformativeText(error.localizedDescription());
        alert.addButtonWithTitle(platform::localizedString(QStringLiteral("OK")));
        // The message hangs on the editor's window as a sheet, or runs as a modal alert when the
        // editor is in no window.
        if (window())
            alert.beginSheetModalForWindow(window(), {});
        else
            alert.runModal();
        CVHTMLEditor::loadItemFile();
        return;
    }
    m_loadingFromWeb = false;
    if (!m_errorWebView)
        return;
    // The message goes into a view of its own, so the page view is not overwritten and showPage
    // can bring it back.
    m_errorWebView->mainFrame()->loadAlternateHTMLString(
        CVWebErrorPage::htmlForError(errorPageTitle(), error.localizedDescription()), QUrl(), m_originalURL);
    if (m_contentBox)
        m_contentBox->setCurrentWidget(m_errorWebView);
}

bool CVWebArchiveEditor::confirmReload()
{
    platform::Alert alert;
    alert.setMessageText(platform::localizedString(QStringLiteral("Are you sure you want to reload this web archive?")));
    alert.setInformativeText(platform::localizedString(
        QStringLiteral("The web archive will be reloaded from its original location. This cannot be undone.")));
    alert.addButtonWithTitle(platform::localizedString(QStringLiteral("Reload")));
    alert.addButtonWithTitle(platform::localizedString(QStringLiteral("Cancel")));
    // The buttons are numbered in the order they were added, so Reload must be added first for
    // this test to mean yes.
    return alert.runModal() == platform::Alert::FirstButtonReturn;
}

void CVWebArchiveEditor::reload(QObject*)
{
    if (confirmReload())
        reloadFromWeb();
}

// Starts the reload without asking; reload() puts the question first. Without a view, an item or
// an http or https address it does nothing.
void CVWebArchiveEditor::reloadFromWeb()
{
    const QString scheme = m_originalURL.scheme();
    if (!m_webView || !item() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    // Both flags are set before the request, as the load callbacks rely on them. The archive on
    // disk stays as it is until the new page has arrived.
    m_loadingFromWeb = true;
    m_isReloading = true;
    showPage();
    m_webView->mainFrame()->loadRequest(m_originalURL);
}

void CVWebArchiveEditor::stopLoading(QObject*)
{
    if (m_webView)
        m_webView->stopLoading();
}

void CVWebArchiveEditor::copyURL(QObject*)
{
    if (m_originalURL.isEmpty())
        return;
    using namespace platform;
    Pasteboard& pasteboard = Pasteboard::generalPasteboard();
    // The types are declared before their data is set. The first one holds two parallel lists,
    // addresses and then titles, so entry 0 of one belongs to entry 0 of the other; a page without
    // a title uses its address for both.
    pasteboard.declareTypes({PasteboardType::WebUrlsWithTitles, PasteboardType::Url, PasteboardType::String}, nullptr);
    const QString address = m_originalURL.toString();
    pasteboard.setPropertyList(QVariantList{QVariantList{address}, QVariantList{m_title.isEmpty() ? address : m_title}},
                               PasteboardType::WebUrlsWithTitles);
    pasteboard.setUrl(m_originalURL);
    pasteboard.setString(address, PasteboardType::String);
}

void CVWebArchiveEditor::openURL(QObject*)
{
    if (m_webView && !m_originalURL.isEmpty())
        m_webView->openExternally(m_originalURL, true);
}

bool CVWebArchiveEditor::validateMenuItem(platform::MenuItem* menuItem)
{
    const QString action = menuItem->action();
    // Matches the checks in copyURL and openURL, which do nothing without an address.
    if (action == QLatin1String("copyURL:") || action == QLatin1String("openURL:"))
        return !m_originalURL.isEmpty();
    // Editing cannot be switched during a load, since writeArchiveFromWeb turns it off again once
    // the page is stored.
    if (action == QLatin1String("toggleEditable:"))
        return !m_webView || !m_webView->isLoading();
    return true;
}
