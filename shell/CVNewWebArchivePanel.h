#pragma once

#include "shell/CVNewWebItemPanel.h"

#include <QUrl>

// The sheet that makes a web archive from a web address: the item holds only the address until its
// editor loads the page the first time it is shown. Prefilled from the clipboard's web address; only
// http and https addresses are taken.
class CVNewWebArchivePanel : public CVNewWebItemPanel {
    Q_OBJECT

public:
    CVNewWebArchivePanel();

    void showSheetOnWindow(platform::Window* window, CVGroup* group, DidEndHandler didEnd);
    void showSheetOnWindow(platform::Window* window, const QString& urlString, CVGroup* group, DidEndHandler didEnd);
    // The location the pasteboard gives: its web address, or empty when it holds another kind.
    static QString urlStringFromPasteboard(const platform::Pasteboard& pasteboard);

protected:
    QPair<QString, QString> checkFields() const override;
    CVItem* makeItem() override;

private:
    QUrl typedURL() const;
};
