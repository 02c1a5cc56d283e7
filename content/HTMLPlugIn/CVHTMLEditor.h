#pragma once

#include "content/CVFindPanel.h"
#include "content/CVPlugInEditor.h"
#include "platform/web/WebDelegates.h"
#include "platform/web/WebView.h"

#include <QPointer>

namespace platform {
class WebView;
} // namespace platform

inline const QString CVHTMLEditorErrorDomain = QStringLiteral("CVHTMLEditorErrorDomain");
inline const QString CVWebViewEditableKey = QStringLiteral("WebViewEditable");

// The editor of HTML items: the page in a web view, read-only until the user makes it editable, then
// saved back as UTF-8 HTML. Links open in the user's browser (only links the user clicked, and only web
// and mail links); jumps to an anchor of the same page stay in the view. Stored pages run no scripts and
// read no local files.
class CVHTMLEditor : public CVPlugInEditor, public platform::WebFrameLoadDelegate, public platform::WebPolicyDelegate,
                     public platform::WebUIDelegate, public CVFindPanelDelegate {
    Q_OBJECT

public:
    CVHTMLEditor(CVItem* item, CVPlugIn* plugIn);
    ~CVHTMLEditor() override;

    QString nibName() const override { return QStringLiteral("HTMLView"); }
    QWidget* initialFirstResponder() const override;
    void endDisplay() override;

    void setItem(CVItem* item) override;
    bool saveItem() override;
    // The outer HTML of the page's document element.
    QVariant unsavedContent() const override;
    bool revertToSaved() override;

    QVariantMap displayAttributes() const override;
    void setDisplayAttributes(const QVariantMap& attributes) override;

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

    Q_INVOKABLE void toggleEditable(QObject* sender);
    // The find panel's question: the next occurrence, forward, ignoring case, wrapping.
    bool findNextOccurrenceOfString(const QString& string);
    bool findPreviousOccurrenceOfString(const QString& string);
    bool findPanelFindNextOccurrenceOfString(CVFindPanel* panel, const QString& string) override;
    // Find (Ctrl+F in the page): the shared find panel searches this editor's page.
    void performFindPanelAction();

    platform::WebView* webView() const { return m_webView; }

    // "Set Name to Selected Text" (up the responder chain), "Make Page Editable" (checked while the page
    // is editable), a separator, then the view's items except those that open or save elsewhere.
    QList<QAction*> contextMenuItemsForElement(platform::WebView* view, const QList<QAction*>& defaultItems) override;

    // The page's HTML as it is saved: the DOCTYPE of the file it came from in front, and its meta
    // charset naming UTF-8, the encoding it is written in.
    static QByteArray htmlForSaving(const QString& outerHTML, const QByteArray& original);

    // Web view delegates.
    void didFinishLoad(platform::WebView* view, platform::WebFrame* frame) override;
    void didFailProvisionalLoad(platform::WebView* view, const platform::Error& error, platform::WebFrame* frame) override;
    void didFailLoad(platform::WebView* view, const platform::Error& error, platform::WebFrame* frame) override;
    platform::WebPolicyDecision decidePolicyForMIMEType(platform::WebView* view, const QString& mimeType, const QUrl& url,
                                                        platform::WebFrame* frame) override;
    platform::WebPolicyDecision decidePolicyForNavigationAction(platform::WebView* view,
                                                                const platform::WebNavigationAction& action,
                                                                platform::WebFrame* frame) override;
    platform::WebPolicyDecision decidePolicyForNewWindowAction(platform::WebView* view,
                                                               const platform::WebNavigationAction& action,
                                                               const QString& frameName) override;

protected:
    QWidget* loadView() override;
    // Loads the item's file into the web view.
    virtual void loadItemFile();
    // The page address a clicked link is compared with to tell a jump inside the page.
    virtual QString pageAddressForLinks() const;
    virtual void handleWebViewError(const platform::Error& error);
    virtual QString errorPageTitle() const;
    // Opens a clicked link elsewhere; beeps and tells the user when that fails.
    void openLink(const QUrl& url, bool userInitiated);
    void itemDidChange(const QVariant& poster);
    void observeItem(CVItem* item);
    void setUpWebView(platform::WebView* view);

    QPointer<platform::WebView> m_webView;
    std::unique_ptr<QAction> m_setNameAction;
    std::unique_ptr<QAction> m_editableAction;
    std::unique_ptr<QAction> m_separator;
    CVItem* m_observedItem = nullptr;
};
