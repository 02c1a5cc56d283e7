#pragma once

#include "content/HTMLPlugIn/CVHTMLEditor.h"

#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include "content/CVURLTextField.h"
class QPushButton;
class QStackedWidget;

inline const QString CVWebArchiveDidFinishLoadingNotification = QStringLiteral("CVWebArchiveDidFinishLoadingNotification");
inline const QString CVWebArchiveEditorDomain = QStringLiteral("CVWebArchiveEditorDomain");

// The editor of web archives and of their placeholders. An archive is shown as stored content; a
// placeholder's page is loaded from the web, and once it has loaded its archive is written beside the
// placeholder, read back and checked, and only then does the item move over to it and the placeholder
// go. Reloading asks first and replaces the archive only with a page that loaded and was written whole;
// a failed reload leaves the file as it was.
class CVWebArchiveEditor : public CVHTMLEditor {
    Q_OBJECT

public:
    CVWebArchiveEditor(CVItem* item, CVPlugIn* plugIn);
    ~CVWebArchiveEditor() override;

    QString nibName() const override { return QStringLiteral("WebArchiveView"); }

    void setItem(CVItem* item) override;
    bool saveItem() override;
    // The page's archive (binary property-list data), completed with the resources the page loaded.
    QVariant unsavedContent() const override;

    QUrl originalURL() const { return m_originalURL; }
    QString title() const { return m_title; }
    bool isLoadingFromWeb() const { return m_loadingFromWeb; }
    bool isReloading() const { return m_isReloading; }
    // The view in place of the page when it could not be loaded; null until the view is made.
    platform::WebView* errorWebView() const { return m_errorWebView; }
    bool isShowingError() const;
    CVURLTextField* urlField() const { return m_urlField; }

    // Asks whether to reload, then reloads from the original address.
    Q_INVOKABLE void reload(QObject* sender);
    // The reload itself, once the user agreed.
    void reloadFromWeb();
    Q_INVOKABLE void stopLoading(QObject* sender);
    Q_INVOKABLE void copyURL(QObject* sender);
    Q_INVOKABLE void openURL(QObject* sender);
    bool validateMenuItem(platform::MenuItem* menuItem) override;

    void didFinishLoad(platform::WebView* view, platform::WebFrame* frame) override;
    void didReceiveTitle(platform::WebView* view, const QString& title, platform::WebFrame* frame) override;
    void didReceiveIcon(platform::WebView* view, const QIcon& icon, platform::WebFrame* frame) override;
    void didStartProvisionalLoad(platform::WebView* view, platform::WebFrame* frame) override;
    platform::WebPolicyDecision decidePolicyForMIMEType(platform::WebView* view, const QString& mimeType, const QUrl& url,
                                                        platform::WebFrame* frame) override;

protected:
    QWidget* loadView() override;
    void loadItemFile() override;
    QString pageAddressForLinks() const override;
    void handleWebViewError(const platform::Error& error) override;
    QString errorPageTitle() const override;
    // Asks whether to reload; true to go ahead.
    virtual bool confirmReload();

private:
    bool isPlaceholder(CVItem* item) const;
    // Writes the loaded page as the item's archive; false (and the error shown) when it cannot.
    bool writeArchiveFromWeb();
    void showPage();
    void setReloadButtonStops(bool stops);

    QPointer<QStackedWidget> m_contentBox;
    QPointer<platform::WebView> m_errorWebView;
    QPointer<CVURLTextField> m_urlField;
    QPointer<QPushButton> m_reloadButton;
    QPointer<QPushButton> m_editableButton;
    QUrl m_originalURL;
    QString m_title;
    QIcon m_favicon;
    QVariantMap m_cachedResponses;
    bool m_loadingFromWeb = false;
    bool m_isReloading = false;
    bool m_writing = false;
};
