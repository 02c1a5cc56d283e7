/*
 * Connects a web view to an editor: it installs the editor as the view's delegate, passes search,
 * selection and zoom requests to the page, and supplies helpers for links and context menus.
 * Subclasses set the view up through setUpWebView, choose the item to follow with observeItem and
 * receive its changes in itemDidChange. Find requests open the shared panel with this editor as
 * delegate, and the panel's searches come back through findPanelFindNextOccurrenceOfString.
 */
#include "content/CVWebViewEditor.h"

#include "model/CVItem.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/web/WebPreferences.h"
#include "util/ui/WebViewExtensions.h"

#include <QAction>
#include <QShortcut>

CVWebViewEditor::CVWebViewEditor(CVItem* item, CVPlugIn* plugIn)
    : CVPlugInEditor(item, plugIn)
{
}

CVWebViewEditor::~CVWebViewEditor()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // The view may outlive the editor, so its delegate pointers are taken back. m_webView is a
    // QPointer and is null if the view went first.
    if (m_webView) {
        m_webView->setFrameLoadDelegate(nullptr);
        m_webView->setPolicyDelegate(nullptr);
        m_webView->setUIDelegate(nullptr);
    }
}

// The view is not stored here. The destructor takes the delegates back only from m_webView, so the
// caller has to keep the view there.
void CVWebViewEditor::setUpWebView(platform::WebView* view)
{
    view->setPreferences(HSExtensions::webPreferencesWithIdentifier(QStringLiteral("Corvale")));
    view->setFrameLoadDelegate(this);
    view->setPolicyDelegate(this);
    view->setUIDelegate(this);
    // The shortcut works while the focus is in the view or one of its children, and as a child of
    // the view it is deleted with it.
    auto* find = new QShortcut(QKeySequence::Find, view, this, &CVWebViewEditor::performFindPanelAction,
                               Qt::WidgetWithChildrenShortcut);
    find->setObjectName(QStringLiteral("findShortcut"));
}

void CVWebViewEditor::observeItem(CVItem* item)
{
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    // One item is followed at a time: the old registration goes before the new one is made, or
    // changes to both items would arrive. A null item just ends the following.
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

void CVWebViewEditor::endDisplay()
{
    CVPlugInEditor::endDisplay();
    // A page that leaves the screen is searched no more.
    if (CVFindPanel* panel = CVFindPanel::existingSharedFindPanel())
        panel->close();
}

bool CVWebViewEditor::shouldHighlightSearchString() const
{
    // Only the preview pane selects the search term; an item tab never does.
    for (QWidget* widget = m_webView; widget; widget = widget->parentWidget()) {
        // The pane is recognised by its class name as a string, so renaming that class would
        // silently turn highlighting off. Without a web view the loop does not run and the answer
        // is false.
        if (widget->inherits("CVPreviewView"))
            return CVPlugInEditor::shouldHighlightSearchString();
    }
    return false;
}

void CVWebViewEditor::highlightOccurrencesOfSearchString(const QString& string)
{
    // The pointer is used unchecked after showsPage, here and in the methods like it, so an
    // override must return false whenever m_webView is null.
    if (showsPage())
        HSExtensions::highlightString(m_webView, string);
}

void CVWebViewEditor::unhighlightSearchString()
{
    if (showsPage())
        m_webView->clearSelection();
}

QString CVWebViewEditor::selectedText() const { return showsPage() ? m_webView->selectedText() : QString(); }

void CVWebViewEditor::zoomPreviewActualSize()
{
    if (m_webView)
        m_webView->makeTextStandardSize();
}

void CVWebViewEditor::zoomPreviewIn()
{
    if (m_webView)
        m_webView->makeTextLarger();
}

void CVWebViewEditor::zoomPreviewOut()
{
    if (m_webView)
        m_webView->makeTextSmaller();
}

bool CVWebViewEditor::canZoomPreviewActualSize() const { return showsPage() && m_webView->canMakeTextStandardSize(); }
bool CVWebViewEditor::canZoomPreviewIn() const { return showsPage() && m_webView->canMakeTextLarger(); }
bool CVWebViewEditor::canZoomPreviewOut() const { return showsPage() && m_webView->canMakeTextSmaller(); }

bool CVWebViewEditor::findNextOccurrenceOfString(const QString& string)
{
    return m_webView && m_webView->findNext(string);
}

bool CVWebViewEditor::findPreviousOccurrenceOfString(const QString& string)
{
    return m_webView && m_webView->findPrevious(string);
}

bool CVWebViewEditor::findPanelFindNextOccurrenceOfString(CVFindPanel*, const QString& string)
{
    return findNextOccurrenceOfString(string);
}

void CVWebViewEditor::performFindPanelAction() { CVFindPanel::sharedFindPanel().showWindowForDelegate(this); }

// The address is taken by value because its own anchor is cut off first. With the page at
// a.html#top, a link to a.html#end matches the prefix a.html# and is inside; a link to plain
// a.html or to b.html#end is not. An empty address matches nothing.
bool CVWebViewEditor::isLinkInsidePage(const QUrl& url, QString pageAddress)
{
    const qsizetype hash = pageAddress.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        pageAddress.truncate(hash);
    return !pageAddress.isEmpty() && url.toString().startsWith(pageAddress + QLatin1Char('#'));
}

void CVWebViewEditor::tellLinkNotOpened(const QUrl& url)
{
    platform::Application::sharedApplication().beep();
    platform::Alert alert;
    alert.setMessageText(platform::localizedString(QStringLiteral("Cannot Open Link")));
    alert.setInformativeText(platform::localizedString(QStringLiteral("There was a problem opening the link %1."))
                                 .arg(url.toString()));
    alert.addButtonWithTitle(platform::localizedString(QStringLiteral("OK")));
    alert.runModal();
}

void CVWebViewEditor::copyURLToPasteboard(const QUrl& url, const QString& title)
{
    using namespace platform;
    Pasteboard& pasteboard = Pasteboard::generalPasteboard();
    pasteboard.declareTypes({PasteboardType::WebUrlsWithTitles, PasteboardType::Url, PasteboardType::String}, nullptr);
    const QString address = url.toString();
    // Addresses and titles are two lists matched by position, here with one entry each.
    pasteboard.setPropertyList(QVariantList{QVariantList{address}, QVariantList{title}}, PasteboardType::WebUrlsWithTitles);
    pasteboard.setUrl(url);
    pasteboard.setString(address, PasteboardType::String);
}

// Made on first use and returned again on later calls. The editor owns the action, so a menu may
// show it but must not delete it.
QAction* CVWebViewEditor::setNameAction()
{
    if (!m_setNameAction) {
        m_setNameAction = std::make_unique<QAction>(platform::localizedString(QStringLiteral("Set Name to Selected Text")));
        connect(m_setNameAction.get(), &QAction::triggered, this, [this] {
            platform::Application::sharedApplication().sendAction(QStringLiteral("setNameToSelectedText:"), nullptr, this);
        });
    }
    return m_setNameAction.get();
}

QAction* CVWebViewEditor::separatorAction()
{
    // The same object comes back on each call, and a menu holds an action only once, so it can
    // serve as one separator per menu.
    if (!m_separator) {
        m_separator = std::make_unique<QAction>();
        m_separator->setSeparator(true);
    }
    return m_separator.get();
}
