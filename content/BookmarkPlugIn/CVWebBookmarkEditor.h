#pragma once

#include "content/BookmarkPlugIn/CVWebBookmarkFile.h"
#include "content/CVURLTextField.h"
#include "content/CVWebViewEditor.h"

#include <QPointer>

#include <memory>

class QLineEdit;
class QPushButton;
class QStackedWidget;

inline const QString CVBookmarkLastTimeIconUpdatedKey = QStringLiteral("CVBookmarkLastTimeIconUpdated");
inline const QString CVWebBookmarkEditorErrorDomain = QStringLiteral("CVWebBookmarkEditorErrorDomain");
inline const QString CVBookmarkDisplayModeKey = QStringLiteral("displayMode");

// The editor of bookmark items: a form with the bookmark's name and URL, and a live preview of the page
// over it (display mode 1). The preview is a live page with the engine's defaults, but no way to local
// files or the program's own schemes; it loads only web addresses, only when shown, and not again while
// it shows the bookmark's page. Saving writes the bookmark back, renamed after its name when
// "AutoRenameBookmarks" is on.
//
// The live preview loads only web addresses and only when shown.
class CVWebBookmarkEditor : public CVWebViewEditor {
    Q_OBJECT

public:
    CVWebBookmarkEditor(CVItem* item, CVPlugIn* plugIn);
    ~CVWebBookmarkEditor() override;

    QString nibName() const override { return QStringLiteral("WebBookmarkView"); }
    QWidget* initialFirstResponder() const override;
    void beginDisplay() override;
    bool commitEditing() override;
    bool saveItem() override;
    // A copy of the bookmark (CVWebBookmarkFile*, owned by the receiver's copy call).
    QVariant unsavedContent() const override;
    bool revertToSaved() override;
    void setItem(CVItem* item) override;
    void setUndoManager(std::shared_ptr<platform::UndoManager> undoManager) override;

    QVariantMap displayAttributes() const override;
    void setDisplayAttributes(const QVariantMap& attributes) override;

    Q_INVOKABLE void reload(QObject* sender);
    Q_INVOKABLE void stopLoading(QObject* sender);
    Q_INVOKABLE void copyURL(QObject* sender);
    Q_INVOKABLE void openURL(QObject* sender);
    bool validateMenuItem(platform::MenuItem* menuItem) override;

    // "Set Name to Selected Text", then of the view's items only copy link and copy, after a separator.
    QList<QAction*> contextMenuItemsForElement(platform::WebView* view, const QList<QAction*>& defaultItems) override;

    CVWebBookmarkFile* bookmark() const { return m_bookmark.get(); }
    int displayMode() const { return m_displayMode; }
    void setDisplayMode(int mode);
    bool isPreviewShown() const;
    bool isShowingError() const;
    QLineEdit* nameField() const { return m_nameField; }
    CVURLTextField* urlField() const { return m_urlField; }

    void didStartProvisionalLoad(platform::WebView* view, platform::WebFrame* frame) override;
    void didFinishLoad(platform::WebView* view, platform::WebFrame* frame) override;
    void didReceiveIcon(platform::WebView* view, const QIcon& icon, platform::WebFrame* frame) override;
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
    // Search, selection and zoom work on the preview only while it shows.
    bool showsPage() const override { return m_webView && m_webView->isVisible(); }
    void itemDidChange(const QVariant& poster) override;

private:
    void readBookmark();
    void showBookmark();
    void showPreview();
    void hidePreview();
    void handleWebViewError(const platform::Error& error);
    void bookmarkDidChange();
    void thumbnailCheck();

    std::unique_ptr<CVWebBookmarkFile> m_bookmark;
    QPointer<QStackedWidget> m_contentBox;
    QPointer<QWidget> m_contentView;
    QPointer<QWidget> m_editView;
    QPointer<QLineEdit> m_nameField;
    QPointer<CVURLTextField> m_urlField;
    QPointer<QPushButton> m_reloadButton;
    QPointer<QPushButton> m_previewButton;
    QPointer<platform::WebView> m_errorWebView;
    QIcon m_favicon;
    int m_displayMode = 0;
    bool m_webViewDidFullyLoad = false;
    bool m_isReload = false;
    bool m_updatingFields = false;
};
