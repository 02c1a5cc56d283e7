#pragma once

#include "content/CVPlugInPrefsViewController.h"

// The "Bookmarks" sub-pane: what the bookmark editor shows first (the bookmark's details, 0, or the page,
// 1: "DefaultBookmarkDisplayMode") and whether bookmarks take their page's title ("AutoRenameBookmarks").
class CVBookmarkPlugInPrefsController : public CVPlugInPrefsViewController {
    Q_OBJECT

public:
    QString title() const override;
    QString nibName() const override { return QStringLiteral("BookmarkPlugInPrefs"); }
    void revertToInitialValues() override;

protected:
    QWidget* loadView() override;
};
