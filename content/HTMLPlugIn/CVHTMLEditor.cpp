/*
 * Shows an item's HTML file in a web view, lets the page be edited in place and writes the edited
 * page back to the same file. The editor is the view's frame load, policy and UI delegate, so load
 * results, link clicks and context menus all come back to it. Loading starts from the item's file
 * path; saving goes the other way, from the live document through htmlForSaving to disk. Typing
 * raises the change count, while saving, reverting or switching items sets it to zero. The view
 * exists only once loadView has run, so code that uses it elsewhere checks for null first.
 */
#include "content/HTMLPlugIn/CVHTMLEditor.h"

#include "content/HTMLPlugIn/CVWebErrorPage.h"
#include "model/CVItem.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/data/FileManager.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/panel/Alert.h"
#include "platform/web/WebFrame.h"
#include "platform/web/WebPreferences.h"
#include "platform/web/WebView.h"
#include "util/ui/WebViewExtensions.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QShortcut>
#include <QVBoxLayout>

using platform::WebPolicyDecision;

CVHTMLEditor::CVHTMLEditor(CVItem* item, CVPlugIn* plugIn)
    : CVPlugInEditor(item, plugIn)
{
    observeItem(item);
}

// The view belongs to the widget tree made in loadView, not to the editor, so it may still be
// there when the editor goes. Clearing the delegates and connections keeps it from calling a
// destroyed object; the notification observer is removed for the same reason, as its callback
// captures this.
CVHTMLEditor::~CVHTMLEditor()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_webView) {
        m_webView->setFrameLoadDelegate(nullptr);
        m_webView->setPolicyDelegate(nullptr);
        m_webView->setResourceLoadDelegate(nullptr);
        m_webView->setUIDelegate(nullptr);
        m_webView->disconnect(this);
    }
}

void CVHTMLEditor::setUpWebView(platform::WebView* view)
{
    view->setPreferences(HSExtensions::webPreferencesWithIdentifier(QStringLiteral("Corvale")));
    view->preferences()->setCacheModel(0);
    view->setFrameLoadDelegate(this);
    view->setPolicyDelegate(this);
    view->setUIDelegate(this);
    // With this context the shortcut fires only while the view or one of its children has the
    // focus, so it doesn't take the find key from the rest of the window.
    auto* find = new QShortcut(QKeySequence::Find, view, this, &CVHTMLEditor::performFindPanelAction,
                               Qt::WidgetWithChildrenShortcut);
    find->setObjectName(QStringLiteral("findShortcut"));
    // Typing into an editable page is a change of the item.
    connect(view, &platform::WebView::contentEdited, this, [this] { setChangeCount(changeCount() + 1); });
}

QWidget* CVHTMLEditor::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(nibName());
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    m_webView = new platform::WebView(root);
    m_webView->setObjectName(QStringLiteral("webView"));
    layout->addWidget(m_webView);
    // The delegates have to be in place before loadItemFile starts the load, or its policy
    // questions and results could go unheard.
    setUpWebView(m_webView);
    loadItemFile();
    return root;
}

QWidget* CVHTMLEditor::initialFirstResponder() const { return m_webView; }

void CVHTMLEditor::endDisplay()
{
    CVPlugInEditor::endDisplay();
    // A page that leaves the screen is searched no more.
    if (CVFindPanel* panel = CVFindPanel::existingSharedFindPanel())
        panel->close();
}

// Does nothing while there is no view, no item or no path, so setItem may call it before loadView;
// loadView then makes the first load itself.
void CVHTMLEditor::loadItemFile()
{
    if (m_webView && item() && !item()->absoluteFilename().isEmpty())
        m_webView->mainFrame()->loadRequest(QUrl::fromLocalFile(item()->absoluteFilename()));
}

// Keeps at most one item observed: the former item's registration is dropped before the new one is
// made, otherwise changes to an item no longer shown would still replace this page. A null item
// just ends the observation.
void CVHTMLEditor::observeItem(CVItem* item)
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

// The base class takes the item first because loadItemFile reads it through item(). Undo actions
// recorded for the former page are thrown away, since they would apply to a document that is gone.
void CVHTMLEditor::setItem(CVItem* item)
{
    CVPlugInEditor::setItem(item);
    loadItemFile();
    observeItem(item);
    if (platform::UndoManager* undo = undoManager())
        undo->removeAllActions();
    setChangeCount(0);
}

// Brings this page up to date when another editor of the same item announces a change, using that
// editor's unsaved HTML rather than the file. The editor's own announcement is skipped, as
// reloading would replace the page being typed in. A poster that is no editor, or one with empty
// content, leaves the page as it is.
void CVHTMLEditor::itemDidChange(const QVariant& poster)
{
    auto* other = dynamic_cast<CVPlugInEditor*>(platform::toObject(poster));
    if (other == this || !item() || !m_webView || !other)
        return;
    const QString html = other->unsavedContent().toString();
    if (!html.isEmpty())
        m_webView->mainFrame()->loadHTMLString(html, QUrl());
}

QVariant CVHTMLEditor::unsavedContent() const
{
    return m_webView ? m_webView->mainFrame()->documentElementOuterHTML() : QString();
}

// Turns the engine's serialised page into the bytes to write. The original's declaration is put
// back only when it stands before the html tag and the new text has none: for "<!DOCTYPE html>", a
// newline and "<html>", the match is at 0 and the tag at 16, so the declaration goes in front. An
// empty original adds nothing.
QByteArray CVHTMLEditor::htmlForSaving(const QString& outerHTML, const QByteArray& original)
{
    QString html = outerHTML;
    // The engine's serialisation leaves out the document type declaration: put the file's back.
    static const QRegularExpression doctype(QStringLiteral("<!DOCTYPE[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    // Only the first 4096 bytes are searched, which matches what saveItem reads; a declaration
    // further down is not carried over.
    const QString originalText = QString::fromUtf8(original.left(4096));
    const QRegularExpressionMatch match = doctype.match(originalText);
    const qsizetype htmlStart = originalText.indexOf(QLatin1String("<html"), 0, Qt::CaseInsensitive);
    if (match.hasMatch() && (htmlStart < 0 || match.capturedStart() < htmlStart)
        && !doctype.match(html).hasMatch())
        html = match.captured(0) + QLatin1Char('\n') + html;

    // The declared encoding is the one the file is written in.
    static const QRegularExpression metaCharset(QStringLiteral("(<meta\\b[^>]*\\bcharset\\s*=\\s*[\"']?)([A-Za-z0-9._:-]+)"),
                                                QRegularExpression::CaseInsensitiveOption);
    // Only the encoding name is swapped, the text before it being kept as group 1:
    // charset="iso-8859-1" becomes charset="utf-8". The longer http-equiv form matches as well,
    // since charset may stand anywhere inside the meta tag.
    if (metaCharset.match(html).hasMatch()) {
        html.replace(metaCharset, QStringLiteral("\\1utf-8"));
    } else {
        // The word boundary keeps a header element from being taken for the head. A page without a
        // head tag gets no declaration.
        static const QRegularExpression head(QStringLiteral("<head\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch headMatch = head.match(html);
        if (headMatch.hasMatch())
            html.insert(headMatch.capturedEnd(), QStringLiteral("<meta charset=\"utf-8\">"));
    }
    return html.toUtf8();
}

bool CVHTMLEditor::saveItem()
{
    if (!commitEditing())
        return false;
    if (!isItemEdited())
        return true;
    CVItem* current = item();
    if (!current || !m_webView)
        return false;
    // The path and the hidden-extension flag are read before writing, because the commit puts a
    // new file in the old one's place and the flag has to be set again on that one.
    const QString path = current->absoluteFilename();
    const bool extensionHidden = current->extensionHidden();
    QByteArray original;
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            original = file.read(4096);
    }
    const QByteArray data = htmlForSaving(unsavedContent().toString(), original);
    // QSaveFile writes to a temporary file and replaces the real one only on commit, so a failed
    // write leaves the old content whole. The change count is then left alone too, so the edits
    // still count as unsaved.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        platform::Application::sharedApplication().presentError(platform::FileManager::errorForPosix(EIO, path, true));
        return false;
    }
    setChangeCount(0);
    if (extensionHidden) {
        platform::FileAttributes attributes;
        attributes.extensionHidden = true;
        platform::FileManager::defaultManager().setAttributes(attributes, path);
    }
    return CVPlugInEditor::saveItem();
}

bool CVHTMLEditor::revertToSaved()
{
    loadItemFile();
    if (platform::UndoManager* undo = undoManager())
        undo->removeAllActions();
    setChangeCount(0);
    return CVPlugInEditor::revertToSaved();
}

QVariantMap CVHTMLEditor::displayAttributes() const
{
    return {{CVWebViewEditableKey, m_webView && m_webView->isEditable()}};
}

// Only ever switches editing on; a stored false or a missing key leaves the view as it is.
void CVHTMLEditor::setDisplayAttributes(const QVariantMap& attributes)
{
    if (attributes.value(CVWebViewEditableKey).toBool() && m_webView)
        m_webView->setEditable(true);
}

bool CVHTMLEditor::shouldHighlightSearchString() const
{
    // Only the preview pane selects the search term; an item tab never does.
    for (QWidget* widget = m_webView; widget; widget = widget->parentWidget()) {
        if (widget->inherits("CVPreviewView"))
            return CVPlugInEditor::shouldHighlightSearchString();
    }
    return false;
}

void CVHTMLEditor::highlightOccurrencesOfSearchString(const QString& string)
{
    HSExtensions::highlightString(m_webView, string);
}

void CVHTMLEditor::unhighlightSearchString()
{
    if (m_webView)
        m_webView->clearSelection();
}

QString CVHTMLEditor::selectedText() const { return m_webView ? m_webView->selectedText() : QString(); }

void CVHTMLEditor::zoomPreviewActualSize()
{
    if (m_webView)
        m_webView->makeTextStandardSize();
}

void CVHTMLEditor::zoomPreviewIn()
{
    if (m_webView)
        m_webView->makeTextLarger();
}

void CVHTMLEditor::zoomPreviewOut()
{
    if (m_webView)
        m_webView->makeTextSmaller();
}

bool CVHTMLEditor::canZoomPreviewActualSize() const { return m_webView && m_webView->canMakeTextStandardSize(); }
bool CVHTMLEditor::canZoomPreviewIn() const { return m_webView && m_webView->canMakeTextLarger(); }
bool CVHTMLEditor::canZoomPreviewOut() const { return m_webView && m_webView->canMakeTextSmaller(); }

// Being editable also changes navigation: while it is on, decidePolicyForNavigationAction refuses
// every navigation.
void CVHTMLEditor::toggleEditable(QObject*)
{
    if (m_webView)
        m_webView->setEditable(!m_webView->isEditable());
}

bool CVHTMLEditor::findNextOccurrenceOfString(const QString& string)
{
    return m_webView && m_webView->findNext(string);
}

bool CVHTMLEditor::findPreviousOccurrenceOfString(const QString& string)
{
    return m_webView && m_webView->findPrevious(string);
}

bool CVHTMLEditor::findPanelFindNextOccurrenceOfString(CVFindPanel*, const QString& string)
{
    return findNextOccurrenceOfString(string);
}

void CVHTMLEditor::performFindPanelAction() { CVFindPanel::sharedFindPanel().showWindowForDelegate(this); }

// Frames inside the page also report here; waiting for the main one means the search string is
// highlighted once the whole page is there.
void CVHTMLEditor::didFinishLoad(platform::WebView*, platform::WebFrame* frame)
{
    if (frame && frame->isMainFrame())
        highlightSearchStringIfNeeded();
}

void CVHTMLEditor::didFailProvisionalLoad(platform::WebView*, const platform::Error& error, platform::WebFrame*)
{
    handleWebViewError(error);
}

void CVHTMLEditor::didFailLoad(platform::WebView*, const platform::Error& error, platform::WebFrame*)
{
    handleWebViewError(error);
}

WebPolicyDecision CVHTMLEditor::decidePolicyForMIMEType(platform::WebView* view, const QString& mimeType,
                                                        const QUrl& url, platform::WebFrame*)
{
    // Only the item's own file is judged here; other addresses, such as those of embedded content,
    // are let through whatever their type.
    if (item() && url == QUrl::fromLocalFile(item()->absoluteFilename()) && !platform::WebView::canShowMIMEType(mimeType)) {
        view->stopLoading();
        handleWebViewError(platform::Error::make(CVHTMLEditorErrorDomain, 10001,
                                                 platform::localizedString(QStringLiteral("URL is not viewable."))));
        return WebPolicyDecision::Ignore;
    }
    return WebPolicyDecision::Use;
}

QString CVHTMLEditor::pageAddressForLinks() const
{
    return m_webView ? m_webView->mainFrameURL().toString() : QString();
}

WebPolicyDecision CVHTMLEditor::decidePolicyForNavigationAction(platform::WebView* view,
                                                                const platform::WebNavigationAction& action,
                                                                platform::WebFrame*)
{
    // Tested before the navigation type, so a click on a link in an editable page places the
    // cursor instead of leaving the page and losing the edits.
    if (view->isEditable())
        return WebPolicyDecision::Ignore;
    if (action.type == platform::WebNavigationType::Other)
        return WebPolicyDecision::Use;
    if (action.type != platform::WebNavigationType::LinkClicked)
        return WebPolicyDecision::Ignore;
    // A link within the page stays in the view. Its address is compared without the page's own
    // fragment: on page.html#a, a link to page.html#b begins with "page.html#" and is followed.
    // Any other clicked link goes to openLink. An empty page address is ruled out, as it would
    // make the prefix a bare "#".
    QString page = pageAddressForLinks();
    const qsizetype hash = page.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        page.truncate(hash);
    if (!page.isEmpty() && action.url.toString().startsWith(page + QLatin1Char('#')))
        return WebPolicyDecision::Use;
    openLink(action.url, action.userInitiated);
    return WebPolicyDecision::Ignore;
}

WebPolicyDecision CVHTMLEditor::decidePolicyForNewWindowAction(platform::WebView*, const platform::WebNavigationAction& action,
                                                               const QString&)
{
    // No window is ever made; a link meant for one opens in the browser.
    openLink(action.url, action.userInitiated);
    return WebPolicyDecision::Ignore;
}

// Links the user did not start are dropped silently, so a script can't open anything outside the
// editor. The beep and alert appear only when opening fails.
void CVHTMLEditor::openLink(const QUrl& url, bool userInitiated)
{
    if (!m_webView || url.isEmpty() || !userInitiated)
        return;
    if (m_webView->openExternally(url, userInitiated))
        return;
    platform::Application::sharedApplication().beep();
    platform::Alert alert;
    alert.setMessageText(platform::localizedString(QStringLiteral("Cannot Open Link")));
    alert.setInformativeText(platform::localizedString(QStringLiteral("There was a problem opening the link %1."))
                                 .arg(url.toString()));
    alert.addButtonWithTitle(platform::localizedString(QStringLiteral("OK")));
    alert.runModal();
}

QList<QAction*> CVHTMLEditor::contextMenuItemsForElement(platform::WebView* view, const QList<QAction*>& defaultItems)
{
    // The three actions are made once, on the first menu, and stay owned by the editor; the
    // returned list only borrows them, so whoever shows the menu must not delete them.
    if (!m_setNameAction) {
        m_setNameAction = std::make_unique<QAction>(platform::localizedString(QStringLiteral("Set Name to Selected Text")));
        connect(m_setNameAction.get(), &QAction::triggered, this, [this] {
            platform::Application::sharedApplication().sendAction(QStringLiteral("setNameToSelectedText:"), nullptr, this);
        });
        m_editableAction = std::make_unique<QAction>(platform::localizedString(QStringLiteral("Make Page Editable")));
        m_editableAction->setCheckable(true);
        connect(m_editableAction.get(), &QAction::triggered, this, [this] { toggleEditable(nullptr); });
        m_separator = std::make_unique<QAction>();
        m_separator->setSeparator(true);
    }
    // Set afresh for each menu, since editing can also be switched from elsewhere. setChecked
    // doesn't emit triggered, so this doesn't toggle the page.
    m_editableAction->setChecked(view && view->isEditable());
    QList<QAction*> items{m_setNameAction.get(), m_editableAction.get(), m_separator.get()};
    static const QList<int> left = {platform::WebMenuItemTagOpenLink, platform::WebMenuItemTagOpenLinkInNewWindow,
                                    platform::WebMenuItemTagDownloadLinkToDisk, platform::WebMenuItemTagOpenImageInNewWindow,
                                    platform::WebMenuItemTagDownloadImageToDisk,
                                    platform::WebMenuItemTagOpenWithDefaultApplication};
    // Default items are told apart by the tag in their data; those that open or download links and
    // images are left out, the rest follow the separator in their own order.
    for (QAction* action : defaultItems) {
        if (!left.contains(action->data().toInt()))
            items.append(action);
    }
    return items;
}

QString CVHTMLEditor::errorPageTitle() const
{
    return platform::localizedString(QStringLiteral("An error occurred trying to load the web page."));
}

void CVHTMLEditor::handleWebViewError(const platform::Error& error)
{
    // These two codes follow from a load being stopped or refused, as the policy methods above do
    // on purpose, so the page stays instead of giving way to an error page.
    if (error.code() == platform::WebErrorCancelled || error.code() == platform::WebErrorFrameLoadInterruptedByPolicyChange)
        return;
    if (!m_webView)
        return;
    // The address is taken before the error page loads and handed over as the one that failed, so
    // the error page stands in for it.
    const QUrl failed = m_webView->mainFrameURL();
    m_webView->mainFrame()->loadAlternateHTMLString(
        CVWebErrorPage::htmlForError(errorPageTitle(), error.localizedDescription()), QUrl(), failed);
}
