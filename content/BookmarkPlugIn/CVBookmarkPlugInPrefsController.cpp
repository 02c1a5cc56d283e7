/*
 * Builds the bookmark preferences pane and puts its two settings back to their defaults. The
 * pane's controls and the reset share nothing but the key strings, so a key renamed in one place
 * must be renamed in the other.
 */
#include "content/BookmarkPlugIn/CVBookmarkPlugInPrefsController.h"

#include "content/CVPrefsControls.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/PopUpButton.h"

#include <QFormLayout>
#include <QVBoxLayout>

using platform::localizedString;

QString CVBookmarkPlugInPrefsController::title() const { return localizedString(QStringLiteral("Bookmarks")); }

QWidget* CVBookmarkPlugInPrefsController::loadView()
{
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    auto* rows = new QFormLayout;
    // The titles stand in the order of the stored numbers: 0 for details, 1 for the preview.
    // CVWebBookmarkEditor tests the value against 1, so swapping them would swap the meaning of
    // saved settings.
    rows->addRow(localizedString(QStringLiteral("Show bookmarks as:")),
                 CVPrefsControls::popUp(QStringLiteral("DefaultBookmarkDisplayMode"),
                                        {localizedString(QStringLiteral("Bookmark details")), localizedString(QStringLiteral("Web page preview"))}));
    column->addLayout(rows);
    column->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("Rename bookmarks after their page's title")),
                                                QStringLiteral("AutoRenameBookmarks"), true));
    column->addStretch(1);
    return view;
}

void CVBookmarkPlugInPrefsController::revertToInitialValues()
{
    // Only the stored values are written here; no control is touched.
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setInteger(0, QStringLiteral("DefaultBookmarkDisplayMode"));
    defaults.setBool(true, QStringLiteral("AutoRenameBookmarks"));
}
