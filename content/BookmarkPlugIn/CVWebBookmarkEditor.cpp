/*
 * Edits one bookmark's name and URL and shows its page in a web view. The bookmark is read from
 * the item's file, edited through the form, and written back by saveItem; other editors of the
 * same item are followed through notifications. Loads start in showPreview or reload, and the web
 * view reports back through the delegate methods, which switch between page and error page.
 * m_webViewDidFullyLoad says whether the current page needs loading again, m_isReload marks a load
 * asked for by the user, and m_updatingFields tells the editor's own field updates from the
 * user's.
 */
#include "content/BookmarkPlugIn/CVWebBookmarkEditor.h"

#include "content/HTMLPlugIn/CVWebErrorPage.h"
#include "model/CVItem.h"
#include "model/CVItemContentService.h"
#include "platform/core/Clock.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/web/WebFrame.h"
#include "platform/web/WebPreferences.h"
#include "util/DateExtensions.h"
#include "util/StringExtensions.h"
#include "util/ui/WebViewExtensions.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

using platform::WebPolicyDecision;

CVWebBookmarkEditor::CVWebBookmarkEditor(CVItem* item, CVPlugIn* plugIn)
    : CVPlugInEditor(item, plugIn)
{
    // The fields do not exist yet, so showBookmark returns at once here; loadView calls it again
    // when they do.
    readBookmark();
    observeItem(item);
}

CVWebBookmarkEditor::~CVWebBookmarkEditor()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // The web view holds this editor as its delegate. Clearing the pointers keeps a view that
    // outlives the editor from calling into a destroyed object.
    if (m_webView) {
        m_webView->setFrameLoadDelegate(nullptr);
        m_webView->setPolicyDelegate(nullptr);
        m_webView->setUIDelegate(nullptr);
    }
    if (m_errorWebView)
        m_errorWebView->setFrameLoadDelegate(nullptr);
}

// Moves the registration from the previously observed item to the given one. Removing the old one
// first means that calling it twice with one item, as revertToSaved does, leaves a single
// observer.
void CVWebBookmarkEditor::observeItem(CVItem* item)
{
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    if (m_observedItem)
        center.removeObserver(this, CVPlugInEditorDidChangeItemContentNotification, m_observedItem);
    m_observedItem = item;
    if (!item)
        return;
    center.addObserver(this, CVPlugInEditorDidChangeItemContentNotification, item,
                       [this](const platform::Notification& notification) {
                           itemDidChange(notification.userInfo.value(CVPlugInEditorKey));
                       });
}

// Replaces the bookmark with what the item's file holds, or with a blank one when there is no
// item. Edits not yet saved are lost. The new object has no undo manager of its own, so it gets
// the shared one before it can be edited.
void CVWebBookmarkEditor::readBookmark()
{
    CVItem* current = item();
    m_bookmark = current ? CVWebBookmarkFile::bookmarkWithFile(current->absoluteFilename())
                         : std::make_unique<CVWebBookmarkFile>();
    m_bookmark->setUndoManager(sharedUndoManager());
    // The page in the web view may belong to the former bookmark, so the next showPreview must
    // load again.
    m_webViewDidFullyLoad = false;
    showBookmark();
}

void CVWebBookmarkEditor::setItem(CVItem* item)
{
    // The base class takes the item first because readBookmark gets it through item().
    CVPlugInEditor::setItem(item);
    if (!item)
        return;
    readBookmark();
    observeItem(item);
    // Undo actions recorded so far concern the former bookmark, so they are dropped and the new
    // item starts out unedited.
    if (platform::UndoManager* undo = undoManager())
        undo->removeAllActions();
    setChangeCount(0);
}

void CVWebBookmarkEditor::setUndoManager(std::shared_ptr<platform::UndoManager> undoManager)
{
    // The base class gets a copy of the pointer, which leaves the argument intact to be moved into
    // the bookmark below.
    CVPlugInEditor::setUndoManager(undoManager);
    if (m_bookmark)
        m_bookmark->setUndoManager(std::move(undoManager));
}

// Builds the bar and two nested stacks. The inner one, m_contentView, switches between the form
// and the page; the outer one, m_contentBox, switches between that pair and the error page. An
// error can thus cover the page without changing the chosen display mode. No page is loaded here:
// that waits for beginDisplay.
QWidget* CVWebBookmarkEditor::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(nibName());
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 4, 6, 4);
    m_reloadButton = new QPushButton(platform::localizedString(QStringLiteral("Reload")), root);
    // One button serves as both Reload and Stop. The web view's state decides what a click does,
    // not the button's text.
    connect(m_reloadButton, &QPushButton::clicked, this, [this] {
        if (m_webView && m_webView->isLoading())
            stopLoading(nullptr);
        else
            reload(nullptr);
    });
    m_urlField = new CVURLTextField(root);
    m_urlField->setObjectName(QStringLiteral("urlField"));
    m_previewButton = new QPushButton(platform::localizedString(QStringLiteral("Preview")), root);
    m_previewButton->setCheckable(true);
    // showBookmark sets the button's state too, which emits the same signal; the flag keeps that
    // from being taken as a click.
    connect(m_previewButton, &QPushButton::toggled, this, [this](bool on) {
        if (!m_updatingFields)
            setDisplayMode(on ? 1 : 0);
    });
    bar->addWidget(m_reloadButton);
    bar->addWidget(m_urlField, 1);
    bar->addWidget(m_previewButton);
    column->addLayout(bar);

    m_contentBox = new QStackedWidget(root);
    m_contentView = new QStackedWidget(m_contentBox);
    auto* contentStack = static_cast<QStackedWidget*>(m_contentView.data());
    m_editView = new QWidget(contentStack);
    auto* form = new QFormLayout(m_editView);
    form->setContentsMargins(20, 20, 20, 20);
    m_nameField = new QLineEdit(m_editView);
    m_nameField->setObjectName(QStringLiteral("nameField"));
    form->addRow(platform::localizedString(QStringLiteral("Name:")), m_nameField);
    m_webView = new platform::WebView(contentStack);
    m_webView->setObjectName(QStringLiteral("webView"));
    contentStack->addWidget(m_editView);
    contentStack->addWidget(m_webView);
    m_errorWebView = new platform::WebView(m_contentBox);
    m_errorWebView->setObjectName(QStringLiteral("errorWebView"));
    m_contentBox->addWidget(m_contentView);
    m_contentBox->addWidget(m_errorWebView);
    column->addWidget(m_contentBox, 1);

    m_webView->setPreferences(HSExtensions::webPreferencesWithIdentifier(QStringLiteral("Corvale")));
    // The shortcut acts only while the focus is in the web view or one of its children, so it
    // leaves the form's fields alone.
    auto* find = new QShortcut(QKeySequence::Find, m_webView, this, &CVWebBookmarkEditor::performFindPanelAction,
                               Qt::WidgetWithChildrenShortcut);
    find->setObjectName(QStringLiteral("findShortcut"));
    m_webView->setFrameLoadDelegate(this);
    m_webView->setPolicyDelegate(this);
    m_webView->setUIDelegate(this);
    connect(m_webView, &platform::WebView::estimatedProgressChanged, m_urlField, &CVURLTextField::setEstimatedProgress);

    // The form edits the bookmark; a change of either field is an undoable change of the item.
    connect(m_nameField, &QLineEdit::editingFinished, this, [this] { commitEditing(); });
    connect(m_urlField, &QLineEdit::editingFinished, this, [this] { commitEditing(); });

    // The default mode is used only for bookmarks that can be previewed; others keep the mode the
    // editor already has.
    if (m_bookmark && m_bookmark->canPreviewBookmark())
        m_displayMode = int(platform::UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("DefaultBookmarkDisplayMode")));
    showBookmark();
    return root;
}

// Copies the bookmark and the display mode into the controls. It is called after every change of
// either, and does nothing before the view is built.
void CVWebBookmarkEditor::showBookmark()
{
    if (!m_nameField || !m_bookmark)
        return;
    m_updatingFields = true;
    m_nameField->setText(m_bookmark->name());
    m_urlField->setText(m_bookmark->URL().toString());
    m_urlField->setTitle(m_bookmark->name());
    m_previewButton->setChecked(m_displayMode == 1);
    m_previewButton->setEnabled(m_bookmark->canPreviewBookmark());
    m_updatingFields = false;
}

// Takes the text of both fields into the bookmark. It runs when a field loses focus or Return is
// pressed, and again from saveItem, so unchanged values must not count as edits. It returns true
// even when a value is refused.
bool CVWebBookmarkEditor::commitEditing()
{
    if (!m_nameField || !m_bookmark || m_updatingFields)
        return true;
    bool changed = false;
    QVariant name = m_nameField->text();
    if (name.toString() != m_bookmark->name()) {
        if (!m_bookmark->validateName(name, nullptr)) {
            // A refused name is replaced in the field by the one the bookmark still has.
            m_updatingFields = true;
            m_nameField->setText(m_bookmark->name());
            m_updatingFields = false;
        } else {
            m_bookmark->setName(name.toString());
            changed = true;
        }
    }
    QVariant url = m_urlField->text().trimmed();
    // An emptied URL field is not a change: the bookmark keeps its URL.
    if (QUrl(url.toString()) != m_bookmark->URL() && !url.toString().isEmpty()) {
        if (m_bookmark->validateURL(url, nullptr)) {
            // After validation the variant may hold either a QUrl or a string, and both are
            // accepted.
            m_bookmark->setURL(url.typeId() == QMetaType::QUrl ? url.toUrl() : QUrl(url.toString()));
            changed = true;
            // The page on show no longer matches the bookmark. Nothing is loaded here; the next
            // showPreview or reload does that.
            m_webViewDidFullyLoad = false;
        }
    }
    if (changed) {
        // A call that changes both name and URL still counts as one change.
        setChangeCount(changeCount() + 1);
        showBookmark();
    }
    return true;
}

// Applies the mode chosen in loadView or by setDisplayAttributes. For mode 1 this is where the
// first load starts.
void CVWebBookmarkEditor::beginDisplay()
{
    CVPlugInEditor::beginDisplay();
    if (m_displayMode == 1)
        showPreview();
    else
        hidePreview();
}

QWidget* CVWebBookmarkEditor::initialFirstResponder() const { return m_nameField; }

// Writes the bookmark, under a new file name if the user wants files named after their bookmarks.
// The pending field text is committed first, since it may be what makes the item edited. On
// failure the change count stays, so the item still counts as edited.
bool CVWebBookmarkEditor::saveItem()
{
    if (!commitEditing())
        return false;
    if (!isItemEdited())
        return true;
    CVItem* current = item();
    if (!current || !m_bookmark)
        return false;
    const QString path = current->absoluteFilename();
    QString target = path;
    if (platform::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("AutoRenameBookmarks"))) {
        const QString folder = QFileInfo(path).path();
        QString name = m_bookmark->suggestedFilename();
        // A ".url" file stays a ".url" file: it is written back in its own form.
        if (QFileInfo(path).suffix() == CVURLFileExtension)
            name = QFileInfo(name).completeBaseName() + QStringLiteral(".") + CVURLFileExtension;
        // The comparison comes before the name is made unique. Otherwise the item's own file would
        // count as a clash, and each save would give it another name.
        if (!name.isEmpty() && name != QFileInfo(path).fileName())
            target = folder + QLatin1Char('/') + HSExtensions::makeFilenameUniqueInDirectory(name, folder);
    }
    if (!m_bookmark->writeToFile(target))
        return false;
    if (target != path) {
        platform::Error error;
        // The new file must exist before the item is pointed at it, which is why the write comes
        // first.
        if (!current->changeOriginalFileTo(target, &error)) {
            platform::Application::sharedApplication().presentError(error);
            return false;
        }
    }
    setChangeCount(0);
    current->updateIconImage();
    return CVPlugInEditor::saveItem();
}

QVariant CVWebBookmarkEditor::unsavedContent() const
{
    if (!m_bookmark)
        return QVariant();
    // Name and URL only: the receiver makes its own bookmark of them.
    return QVariantMap{{CVWebBookmarkFile::NameKey, m_bookmark->storedName().value_or(QString())},
                       {CVWebBookmarkFile::URLKey, m_bookmark->URL()}};
}

// Takes over the unsaved name and URL of another editor showing the same item, so that both show
// the same state. The change count is left alone.
void CVWebBookmarkEditor::itemDidChange(const QVariant& poster)
{
    auto* other = dynamic_cast<CVPlugInEditor*>(platform::toObject(poster));
    // The editor also hears notifications that it caused itself; taking those would replace its
    // bookmark with a copy. A poster that is not an editor gives null from the cast.
    if (other == this || !item() || !other)
        return;
    const QVariantMap content = other->unsavedContent().toMap();
    // An editor without a bookmark returns an invalid variant, which becomes an empty map. A blank
    // bookmark still sends both keys and is taken over.
    if (content.isEmpty())
        return;
    m_bookmark = CVWebBookmarkFile::bookmarkWithName(content.value(CVWebBookmarkFile::NameKey).toString(),
                                                     content.value(CVWebBookmarkFile::URLKey).toUrl());
    m_bookmark->setUndoManager(sharedUndoManager());
    showBookmark();
}

bool CVWebBookmarkEditor::revertToSaved()
{
    readBookmark();
    observeItem(item());
    // The recorded actions belong to the bookmark just discarded and must not be replayed on the
    // new one.
    if (platform::UndoManager* undo = undoManager())
        undo->removeAllActions();
    setChangeCount(0);
    return CVPlugInEditor::revertToSaved();
}

QVariantMap CVWebBookmarkEditor::displayAttributes() const { return {{CVBookmarkDisplayModeKey, m_displayMode}}; }

void CVWebBookmarkEditor::setDisplayAttributes(const QVariantMap& attributes)
{
    // Attributes without the key leave the mode as it is, rather than setting it to 0.
    if (attributes.contains(CVBookmarkDisplayModeKey))
        setDisplayMode(attributes.value(CVBookmarkDisplayModeKey).toInt());
}

// Switches between form (0) and page (1). Any other number is stored but switches nothing. Before
// the view exists only the number is kept, and showing or hiding does nothing.
void CVWebBookmarkEditor::setDisplayMode(int mode)
{
    if (mode == m_displayMode)
        return;
    // Brings the content back in front if the error page was covering it.
    if (m_contentBox)
        m_contentBox->setCurrentWidget(m_contentView);
    m_displayMode = mode;
    if (mode == 0)
        hidePreview();
    else if (mode == 1)
        showPreview();
    // Checks or unchecks the Preview button to match, for modes set from elsewhere than the
    // button. It reads m_displayMode, so that must be set first.
    showBookmark();
}

// Tells what the inner stack has chosen, so it stays true while the error page covers the preview.
bool CVWebBookmarkEditor::isPreviewShown() const
{
    auto* stack = qobject_cast<QStackedWidget*>(m_contentView.data());
    return stack && stack->currentWidget() == m_webView;
}

bool CVWebBookmarkEditor::isShowingError() const
{
    return m_contentBox && m_contentBox->currentWidget() == m_errorWebView;
}

void CVWebBookmarkEditor::hidePreview()
{
    if (auto* stack = qobject_cast<QStackedWidget*>(m_contentView.data()))
        stack->setCurrentWidget(m_editView);
}

void CVWebBookmarkEditor::showPreview()
{
    auto* stack = qobject_cast<QStackedWidget*>(m_contentView.data());
    if (!stack || !m_bookmark)
        return;
    // The web view comes to the front even if the bookmark cannot be previewed; only the load is
    // left out.
    stack->setCurrentWidget(m_webView);
    // Only web pages are previewed.
    if (!m_bookmark->canPreviewBookmark())
        return;
    // Going back and forth between form and page does not load again, as long as the page loaded
    // fully and its address is still the bookmark's.
    if (m_webViewDidFullyLoad && m_webView->mainFrameURL() == m_bookmark->URL())
        return;
    m_webViewDidFullyLoad = false;
    m_webView->mainFrame()->loadRequest(m_bookmark->URL());
}

void CVWebBookmarkEditor::didStartProvisionalLoad(platform::WebView* view, platform::WebFrame*)
{
    if (view != m_webView)
        return;
    // A new attempt to load takes the error page of an earlier one away.
    if (m_contentBox)
        m_contentBox->setCurrentWidget(m_contentView);
    if (m_reloadButton)
        m_reloadButton->setText(platform::localizedString(QStringLiteral("Stop")));
}

// Runs the work that follows a complete load. Subframes report here too, and the main frame may
// finish while the view is still loading, so both cases are passed over.
void CVWebBookmarkEditor::didFinishLoad(platform::WebView* view, platform::WebFrame* frame)
{
    if (view != m_webView || !frame->isMainFrame() || view->isLoading())
        return;
    if (m_reloadButton)
        m_reloadButton->setText(platform::localizedString(QStringLiteral("Reload")));
    // Further reports for the same page stop here, so highlighting and thumbnail check run once
    // until something resets the flag.
    if (m_webViewDidFullyLoad)
        return;
    m_webViewDidFullyLoad = true;
    highlightSearchStringIfNeeded();
    thumbnailCheck();
    // Cleared last because thumbnailCheck reads it to force a new thumbnail after a reload.
    m_isReload = false;
}

// Refreshes the item's icon at most once a day unless the user reloads or no icon is cached. With
// a last time of yesterday 18:00 and a visit today at 9:00, the last time lies before today's
// midnight and the icon is made anew; a second visit at 10:00 finds 9:00 and leaves it.
void CVWebBookmarkEditor::thumbnailCheck()
{
    CVItem* current = item();
    if (!current || !platform::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("GenerateWebThumbnails")))
        return;
    QVariantMap userData = current->userDataDictionary();
    const QDateTime last = userData.value(CVBookmarkLastTimeIconUpdatedKey).toDateTime();
    const QDateTime now = platform::Clock::current().now();
    if (m_isReload || !last.isValid() || CVItemContentService::shared().cachedIconImageForItem(current).isNull()
        || last <= HSExtensions::startOfDay(now))
        current->updateIconImage();
    // The time is stored even if the icon was kept. That does not delay the next refresh, because
    // only the day matters.
    userData.insert(CVBookmarkLastTimeIconUpdatedKey, now);
    current->setUserDataDictionary(userData);
}

void CVWebBookmarkEditor::didReceiveIcon(platform::WebView* view, const QIcon& icon, platform::WebFrame*)
{
    if (view != m_webView)
        return;
    m_favicon = icon;
    if (m_urlField)
        m_urlField->setIconImage(icon);
}

void CVWebBookmarkEditor::didFailProvisionalLoad(platform::WebView* view, const platform::Error& error, platform::WebFrame*)
{
    if (view == m_webView)
        handleWebViewError(error);
}

void CVWebBookmarkEditor::didFailLoad(platform::WebView* view, const platform::Error& error, platform::WebFrame*)
{
    if (view == m_webView)
        handleWebViewError(error);
}

// Handles failures from before and after the page begins to arrive, and the editor's own refusal
// of a content type. The button goes back to Reload in every case, even for errors that are not
// shown.
void CVWebBookmarkEditor::handleWebViewError(const platform::Error& error)
{
    if (m_reloadButton)
        m_reloadButton->setText(platform::localizedString(QStringLiteral("Reload")));
    // Stopping a load, or a policy method answering Ignore, also arrives as an error. Neither is a
    // failure to tell the user about.
    if (error.code() == platform::WebErrorCancelled || error.code() == platform::WebErrorFrameLoadInterruptedByPolicyChange)
        return;
    m_webViewDidFullyLoad = false;
    if (!m_errorWebView)
        return;
    // The message goes into a web view of its own, so the main web view keeps its address, which
    // reload compares with the bookmark's.
    m_errorWebView->mainFrame()->loadAlternateHTMLString(
        CVWebErrorPage::htmlForError(platform::localizedString(QStringLiteral("An error occurred trying to load the web page.")),
                                     error.localizedDescription()),
        QUrl(), m_bookmark ? m_bookmark->URL() : QUrl());
    if (m_contentBox)
        m_contentBox->setCurrentWidget(m_errorWebView);
}

WebPolicyDecision CVWebBookmarkEditor::decidePolicyForMIMEType(platform::WebView* view, const QString& mimeType,
                                                               const QUrl& url, platform::WebFrame*)
{
    // Only the bookmark's own address leads to the error page. Other content, such as that of a
    // subframe, is let through here.
    if (m_bookmark && url == m_bookmark->URL() && !platform::WebView::canShowMIMEType(mimeType)) {
        // The load is stopped before the error is shown. A cancellation reported for it is ignored
        // by handleWebViewError and does not replace the message.
        view->stopLoading();
        handleWebViewError(platform::Error::make(CVWebBookmarkEditorErrorDomain, 10001,
                                                 platform::localizedString(QStringLiteral("URL is not viewable."))));
        return WebPolicyDecision::Ignore;
    }
    return WebPolicyDecision::Use;
}

// Keeps the preview on the bookmarked page: links within the page are followed, other clicked
// links are opened outside, and back, forward and form navigation is refused.
WebPolicyDecision CVWebBookmarkEditor::decidePolicyForNavigationAction(platform::WebView* view,
                                                                       const platform::WebNavigationAction& action,
                                                                       platform::WebFrame*)
{
    if (action.type == platform::WebNavigationType::Other)
        return WebPolicyDecision::Use;
    // The Reload control's own load.
    if (action.type == platform::WebNavigationType::Reload && m_isReload)
        return WebPolicyDecision::Use;
    if (action.type != platform::WebNavigationType::LinkClicked)
        return WebPolicyDecision::Ignore;
    // A link within the page differs only after the "#". With the view at "page#one", the address
    // is cut to "page"; "page#two" begins with "page#" and is followed, while "page2" is not.
    QString page = view->mainFrameURL().toString();
    const qsizetype hash = page.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        page.truncate(hash);
    if (!page.isEmpty() && action.url.toString().startsWith(page + QLatin1Char('#')))
        return WebPolicyDecision::Use;
    // A click not made by the user opens nothing and shows no alert. In all cases the answer is
    // Ignore, so the preview stays where it is.
    if (action.userInitiated && !view->openExternally(action.url, true)) {
        platform::Application::sharedApplication().beep();
        platform::Alert alert;
        alert.setMessageText(platform::localizedString(QStringLiteral("Cannot Open Link")));
        alert.setInformativeText(platform::localizedString(QStringLiteral("There was a problem opening the link %1."))
                                     .arg(action.url.toString()));
        alert.addButtonWithTitle(platform::localizedString(QStringLiteral("OK")));
        alert.runModal();
    }
    return WebPolicyDecision::Ignore;
}

WebPolicyDecision CVWebBookmarkEditor::decidePolicyForNewWindowAction(platform::WebView*, const platform::WebNavigationAction&,
                                                                      const QString&)
{
    // No window is made for a page's request.
    return WebPolicyDecision::Ignore;
}

// Offers the editor's own command, followed by those default items that copy text or a link; all
// other default items are left out. The two own actions are made once, stay owned by the editor
// and are used again for each menu.
QList<QAction*> CVWebBookmarkEditor::contextMenuItemsForElement(platform::WebView*, const QList<QAction*>& defaultItems)
{
    if (!m_setNameAction) {
        m_setNameAction = std::make_unique<QAction>(platform::localizedString(QStringLiteral("Set Name to Selected Text")));
        connect(m_setNameAction.get(), &QAction::triggered, this, [this] {
            platform::Application::sharedApplication().sendAction(QStringLiteral("setNameToSelectedText:"), nullptr, this);
        });
        m_separator = std::make_unique<QAction>();
        m_separator->setSeparator(true);
    }
    QList<QAction*> items{m_setNameAction.get()};
    for (QAction* action : defaultItems) {
        const int tag = action->data().toInt();
        if (tag != platform::WebMenuItemTagCopyLinkToClipboard && tag != platform::WebMenuItemTagCopy)
            continue;
        // The separator is added before the first default item that is kept, so a menu without any
        // does not end in a separator.
        if (items.size() == 1)
            items.append(m_separator.get());
        items.append(action);
    }
    return items;
}

// Allows highlighting only if the web view sits somewhere inside a CVPreviewView. The class is
// looked up by name, so renaming it would turn highlighting off without a compile error.
bool CVWebBookmarkEditor::shouldHighlightSearchString() const
{
    for (QWidget* widget = m_webView; widget; widget = widget->parentWidget()) {
        if (widget->inherits("CVPreviewView"))
            return CVPlugInEditor::shouldHighlightSearchString();
    }
    return false;
}

void CVWebBookmarkEditor::highlightOccurrencesOfSearchString(const QString& string)
{
    // isVisible() is also false when the form or the error page is in front, so a page the user
    // cannot see is not searched.
    if (m_webView && m_webView->isVisible())
        HSExtensions::highlightString(m_webView, string);
}

void CVWebBookmarkEditor::unhighlightSearchString()
{
    if (m_webView && m_webView->isVisible())
        m_webView->clearSelection();
}

QString CVWebBookmarkEditor::selectedText() const
{
    return m_webView && m_webView->isVisible() ? m_webView->selectedText() : QString();
}

void CVWebBookmarkEditor::zoomPreviewActualSize()
{
    if (m_webView)
        m_webView->makeTextStandardSize();
}

void CVWebBookmarkEditor::zoomPreviewIn()
{
    if (m_webView)
        m_webView->makeTextLarger();
}

void CVWebBookmarkEditor::zoomPreviewOut()
{
    if (m_webView)
        m_webView->makeTextSmaller();
}

// The three checks require a visible page, while the zoom methods themselves require only that the
// web view exists.
bool CVWebBookmarkEditor::canZoomPreviewActualSize() const
{
    return m_webView && m_webView->isVisible() && m_webView->canMakeTextStandardSize();
}

bool CVWebBookmarkEditor::canZoomPreviewIn() const
{
    return m_webView && m_webView->isVisible() && m_webView->canMakeTextLarger();
}

bool CVWebBookmarkEditor::canZoomPreviewOut() const
{
    return m_webView && m_webView->isVisible() && m_webView->canMakeTextSmaller();
}

void CVWebBookmarkEditor::reload(QObject*)
{
    if (!m_webView)
        return;
    // Both flags must be set before the load starts: the navigation policy lets a reload through
    // only with m_isReload, and didFinishLoad skips its work if the page still counts as loaded.
    m_isReload = true;
    m_webViewDidFullyLoad = false;
    // After an edit of the URL, the web view still has the old address. Reloading would bring back
    // the old page, so the bookmark's address is requested instead.
    if (m_webView->mainFrameURL() == m_bookmark->URL())
        m_webView->reload();
    else if (m_bookmark->canPreviewBookmark())
        m_webView->mainFrame()->loadRequest(m_bookmark->URL());
}

void CVWebBookmarkEditor::stopLoading(QObject*)
{
    // A page stopped halfway does not count as loaded, so the next showPreview requests it again.
    m_webViewDidFullyLoad = false;
    if (m_webView)
        m_webView->stopLoading();
}

void CVWebBookmarkEditor::copyURL(QObject*)
{
    if (!m_bookmark || m_bookmark->URL().isEmpty())
        return;
    using namespace platform;
    Pasteboard& pasteboard = Pasteboard::generalPasteboard();
    // The types are declared before any data is set, as the pasteboard expects. The same address
    // is offered in three forms, so that receivers can take the richest they know.
    pasteboard.declareTypes({CVWebURLsWithTitlesPboardType, PasteboardType::Url, PasteboardType::String}, nullptr);
    const QString address = m_bookmark->URL().toString();
    // Two parallel lists, addresses first and titles second; an address and its title have the
    // same position.
    pasteboard.setPropertyList(QVariantList{QVariantList{address}, QVariantList{m_bookmark->name()}},
                               CVWebURLsWithTitlesPboardType);
    pasteboard.setUrl(m_bookmark->URL());
    pasteboard.setString(address, PasteboardType::String);
}

void CVWebBookmarkEditor::openURL(QObject*)
{
    if (m_webView && m_bookmark && !m_bookmark->URL().isEmpty())
        m_webView->openExternally(m_bookmark->URL(), true);
}

bool CVWebBookmarkEditor::validateMenuItem(platform::MenuItem* menuItem)
{
    const QString action = menuItem->action();
    // The same condition guards copyURL and openURL, so the menu does not offer a command that
    // would do nothing.
    if (action == QLatin1String("copyURL:") || action == QLatin1String("openURL:"))
        return m_bookmark && !m_bookmark->URL().isEmpty();
    return true;
}

bool CVWebBookmarkEditor::findNextOccurrenceOfString(const QString& string)
{
    return m_webView && m_webView->findNext(string);
}

bool CVWebBookmarkEditor::findPreviousOccurrenceOfString(const QString& string)
{
    return m_webView && m_webView->findPrevious(string);
}

void CVWebBookmarkEditor::endDisplay()
{
    CVPlugInEditor::endDisplay();
    // A preview that leaves the screen is searched no more.
    if (CVFindPanel* panel = CVFindPanel::existingSharedFindPanel())
        panel->close();
}

bool CVWebBookmarkEditor::findPanelFindNextOccurrenceOfString(CVFindPanel*, const QString& string)
{
    return findNextOccurrenceOfString(string);
}

// The editor becomes the panel's delegate, and searches from the panel come back through
// findPanelFindNextOccurrenceOfString.
void CVWebBookmarkEditor::performFindPanelAction() { CVFindPanel::sharedFindPanel().showWindowForDelegate(this); }
