#pragma once

#include "platform/ui/window/WindowController.h"

#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>

class QUrl;

class CVGroup;
class CVItem;

namespace platform {
class Button;
class Pasteboard;
class TextField;
class View;
class Window;
}

// What the sheets that make a web item from a typed or pasted address share: the address field (and
// the fields of the kind above it), the remove-original check box shown only when asked for, and
// Create / Cancel. Create checks the fields (an alert for the first one missing or wrong, the sheet
// staying open), makes the item and ends the sheet with 1; Cancel ends it with 0. The item made is in
// the library group only, its file in the group's folder when the group is a folder, else in its type
// folder: adding it to other groups is the caller's.
class CVNewWebItemPanel : public platform::WindowController {
    Q_OBJECT

public:
    using DidEndHandler = std::function<void(qint64 returnCode)>;

    ~CVNewWebItemPanel() override;

    Q_INVOKABLE void create(QObject* sender);
    Q_INVOKABLE void cancel(QObject* sender);

    QString urlString() const { return m_urlString; }
    void setUrlString(const QString& urlString);
    CVGroup* group() const { return m_group; }
    // The item made by the last Create; none after a new start or Cancel.
    CVItem* newItem() const { return m_newItem; }
    bool removeOriginal() const;
    void setRemoveOriginal(bool removeOriginal);
    bool showRemoveOriginalButton() const { return m_showRemoveOriginalButton; }
    void setShowRemoveOriginalButton(bool show);

    platform::TextField* urlField();
    // The name field of the bookmark sheet; null for the others.
    platform::TextField* nameField();

protected:
    explicit CVNewWebItemPanel(QString title, bool hasNameField);

    // Shows the sheet on window (without one, only the fields are set) for group.
    void beginSheet(platform::Window* window, CVGroup* group, DidEndHandler didEnd);
    // The alert's message and informative text for the first field that is missing or wrong; empty
    // when the fields can be taken.
    virtual QPair<QString, QString> checkFields() const = 0;
    // The item for the fields; null when it cannot be made.
    virtual CVItem* makeItem() = 0;
    // What the fields show, read into the values before Create checks them.
    virtual void takeFields();
    // A web page item whose file is a placeholder named after url's host with extension, in the chosen
    // folder or else the Web Pages folder; write puts the placeholder at the path it is given (a failure is
    // logged with what, and leaves an item whose file is missing, which it then reports). Null without a
    // library or a name inside the library.
    CVItem* makeWebPagePlaceholderItem(const QUrl& url, const QString& extension, const QString& what,
                                       const std::function<bool(const QString& path)>& write);
    // Room for a kind's own options between the address and the buttons, and the controls put there
    // (bottom at y, in the content view).
    virtual double optionsHeight() const { return 0; }
    virtual void addOptions(platform::View* content, double y) {}

    std::unique_ptr<platform::Window> makeWindow() override;

private:
    void endSheet(qint64 returnCode);

    QString m_title;
    bool m_hasNameField;
    QString m_urlString;
    CVGroup* m_group = nullptr;
    CVItem* m_newItem = nullptr;
    bool m_removeOriginal = false;
    bool m_showRemoveOriginalButton = false;
    DidEndHandler m_didEnd;
    QPointer<platform::TextField> m_nameField;
    QPointer<platform::TextField> m_urlField;
    QPointer<platform::Button> m_removeOriginalBox;
};
