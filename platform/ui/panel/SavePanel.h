#pragma once

#include "platform/core/Error.h"
#include "platform/core/Object.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

namespace platform {

class SavePanelDelegate;
class View;
class Window;

// The panel that asks where to save: a proposed name, the allowed file types (extensions, the first one
// appended to a name without an allowed one), whether folders may be created, an accessory view and a
// delegate that can veto. Runs modally or as a sheet through the presenter.
class SavePanel : public QObject, public Object {
    Q_OBJECT

public:
    enum Response : qint64 { CancelButton = 0, OKButton = 1 };

    SavePanel();
    ~SavePanel() override;

    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QString message() const { return m_message; }
    void setMessage(const QString& message) { m_message = message; }
    QString prompt() const { return m_prompt; }
    void setPrompt(const QString& prompt) { m_prompt = prompt; }
    QString nameFieldStringValue() const { return m_nameField; }
    void setNameFieldStringValue(const QString& name) { m_nameField = name; }
    QStringList allowedFileTypes() const { return m_allowedFileTypes; }
    void setAllowedFileTypes(const QStringList& types) { m_allowedFileTypes = types; }
    bool allowsOtherFileTypes() const { return m_allowsOtherFileTypes; }
    void setAllowsOtherFileTypes(bool flag) { m_allowsOtherFileTypes = flag; }
    bool canCreateDirectories() const { return m_canCreateDirectories; }
    void setCanCreateDirectories(bool flag) { m_canCreateDirectories = flag; }
    bool isExtensionHidden() const { return m_extensionHidden; }
    void setExtensionHidden(bool flag) { m_extensionHidden = flag; }
    QUrl directoryURL() const { return m_directory; }
    void setDirectoryURL(const QUrl& url) { m_directory = url; }
    QWidget* accessoryView() const;
    // The panel owns its accessory view.
    void setAccessoryView(QWidget* view);
    SavePanelDelegate* delegate() const { return m_delegate; }
    void setDelegate(SavePanelDelegate* delegate) { m_delegate = delegate; }

    // The chosen file after OK.
    QUrl URL() const { return m_urls.value(0); }
    QList<QUrl> URLs() const { return m_urls; }

    qint64 runModal();
    void beginSheetModalForWindow(Window* window, std::function<void(qint64 result)> handler);

    // What presenters call with the user's choice: the checks of the panel and its delegate; when they
    // pass the choice is taken (answers true), otherwise error tells why.
    virtual bool acceptChoice(const QList<QUrl>& urls, Error* error = nullptr);
    // Whether the panel lists a URL as choosable.
    virtual bool isURLEnabled(const QUrl& url);
    virtual bool isOpenPanel() const { return false; }

protected:
    // The URL a typed name stands for, with the required extension added.
    QUrl normalizedURL(const QUrl& url) const;
    void setChosenURLs(const QList<QUrl>& urls) { m_urls = urls; }

private:
    QString m_title;
    QString m_message;
    QString m_prompt;
    QString m_nameField;
    QStringList m_allowedFileTypes;
    bool m_allowsOtherFileTypes = false;
    bool m_canCreateDirectories = true;
    bool m_extensionHidden = false;
    QUrl m_directory;
    QPointer<QWidget> m_accessoryView;
    SavePanelDelegate* m_delegate = nullptr;
    QList<QUrl> m_urls;
};

} // namespace platform
