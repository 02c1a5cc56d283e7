#pragma once

#include "content/CVFindPanel.h"
#include "content/CVPlugInEditor.h"
#include "platform/web/WebDelegates.h"
#include "platform/web/WebView.h"

#include <QPointer>

#include <memory>

// What the editors that show a page in a web view have in common: the view's set-up (the program's web
// preferences, this editor as its load, policy and UI delegate, Find searching the page through the
// shared find panel, which closes when the editor leaves the screen), following the other editors of
// the item, the search term selected only in the preview pane, text zoom, and the pieces of their link
// handling and context menus.
class CVWebViewEditor : public CVPlugInEditor, public platform::WebFrameLoadDelegate, public platform::WebPolicyDelegate,
                        public platform::WebUIDelegate, public CVFindPanelDelegate {
    Q_OBJECT

public:
    ~CVWebViewEditor() override;

    void endDisplay() override;

    bool shouldHighlightSearchString() const override;
    void highlightOccurrencesOfSearchString(const QString& string) override;
    void unhighlightSearchString() override;
    QString selectedText() const override;

    void zoomPreviewActualSize() override;
    void zoomPreviewIn() override;
    void zoomPreviewOut() override;
    bool canZoomPreviewActualSize() const override;
    bool canZoomPreviewIn() const override;
    bool canZoomPreviewOut() const override;

    // The find panel's question: the next occurrence, forward, ignoring case, wrapping.
    bool findNextOccurrenceOfString(const QString& string);
    bool findPreviousOccurrenceOfString(const QString& string);
    bool findPanelFindNextOccurrenceOfString(CVFindPanel* panel, const QString& string) override;
    // Find (Ctrl+F in the page): the shared find panel searches this editor's page.
    void performFindPanelAction();

    platform::WebView* webView() const { return m_webView; }

    // Whether a link to url is a jump to an anchor of the page at pageAddress.
    static bool isLinkInsidePage(const QUrl& url, QString pageAddress);
    // Beeps and tells the user that the link could not be opened.
    static void tellLinkNotOpened(const QUrl& url);
    // Puts a page's address on the general pasteboard: as a link with its title, a URL and plain text.
    static void copyURLToPasteboard(const QUrl& url, const QString& title);

protected:
    CVWebViewEditor(CVItem* item, CVPlugIn* plugIn);

    // The program's preferences, this editor as the view's delegates and Find in the page.
    void setUpWebView(platform::WebView* view);
    // Whether the page is on show: search, selection and zoom need it.
    virtual bool showsPage() const { return m_webView; }
    // Follows the edits other editors of item post; itemDidChange hears them.
    void observeItem(CVItem* item);
    virtual void itemDidChange(const QVariant& poster) = 0;
    // "Set Name to Selected Text" up the responder chain, and a separator, for the context menu.
    QAction* setNameAction();
    QAction* separatorAction();

    QPointer<platform::WebView> m_webView;

private:
    std::unique_ptr<QAction> m_setNameAction;
    std::unique_ptr<QAction> m_separator;
    CVItem* m_observedItem = nullptr;
};
