#pragma once

#include "shell/CVNewWebItemPanel.h"

// The sheet that makes a bookmark item from a name and a location, prefilled from the clipboard's web
// link when there is one. Any scheme is taken (mail and file-server bookmarks too); a location without
// one becomes a web or, with an "@" in it, a mail address.
class CVNewBookmarkPanel : public CVNewWebItemPanel {
    Q_OBJECT

public:
    CVNewBookmarkPanel();

    // Prefills from the general pasteboard (what it does not give keeps the last use's value).
    void showSheetOnWindow(platform::Window* window, CVGroup* group, DidEndHandler didEnd);
    void showSheetOnWindow(platform::Window* window, CVGroup* group, const QString& name, const QString& urlString,
                           DidEndHandler didEnd);
    void prefillFromPasteboard(const platform::Pasteboard& pasteboard);

    QString name() const { return m_name; }
    void setName(const QString& name);
    // A location with "://", or one beginning with "mailto:", stays; one with "@" becomes a mail
    // address; any other a web address.
    static QString validatedUrlString(const QString& urlString);

protected:
    QPair<QString, QString> checkFields() const override;
    CVItem* makeItem() override;
    void takeFields() override;

private:
    QString m_name;
};
