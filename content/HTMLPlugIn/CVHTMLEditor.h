#pragma once

#include "content/CVWebViewEditor.h"

inline const QString CVHTMLEditorErrorDomain = QStringLiteral("CVHTMLEditorErrorDomain");
inline const QString CVWebViewEditableKey = QStringLiteral("WebViewEditable");

// The editor of HTML items: the page in a web view, read-only until the user makes it editable, then
// saved back as UTF-8 HTML. Links open in the user's browser (only links the user clicked, and only web
// and mail links); jumps to an anchor of the same page stay in the view. Stored pages run no scripts and
// read no local files.
//
// HTML and XHTML are item type 7; pasted HTML is stored byte for byte. Saving puts the file's DOCTYPE back
// and makes its meta charset name UTF-8. Error pages are CVWebErrorPage, whose fields are HTML-escaped.
class CVHTMLEditor : public CVWebViewEditor {
    Q_OBJECT

public:
    CVHTMLEditor(CVItem* item, CVPlugIn* plugIn);
    ~CVHTMLEditor() override;

    QString nibName() const override { return QStringLiteral("HTMLView"); }
    QWidget* initialFirstResponder() const override;

    void setItem(CVItem* item) override;
    bool saveItem() override;
    // The outer HTML of the page's document element.
    QVariant unsavedContent() const override;
    bool revertToSaved() override;

    QVariantMap displayAttributes() const override;
    void setDisplayAttributes(const QVariantMap& attributes) override;


    Q_INVOKABLE void toggleEditable(QObject* sender);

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
    void itemDidChange(const QVariant& poster) override;
    // The shared set-up, no cache, and typing into an editable page counted as a change.
    void setUpWebView(platform::WebView* view);

    std::unique_ptr<QAction> m_editableAction;
};
