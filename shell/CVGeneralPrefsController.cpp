/*
 * Lays out the General pane as a form of pop-ups and check boxes, each handed the user-defaults
 * key it stands for, and can put those keys back to their initial values. The form keeps no state
 * of its own and reads nothing back from its widgets, so the keys are the only link between
 * loadForm() and revertToInitialValues(). Both spell the same five key names out as strings: a key
 * renamed or added in one must be changed in the other, or the reset misses its control.
 */
#include "shell/CVGeneralPrefsController.h"

#include "content/CVPrefsControls.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/TextField.h"

#include <QFormLayout>
#include <QVBoxLayout>

using platform::localizedString;

QString CVGeneralPrefsController::prefsTitle() const { return localizedString(QStringLiteral("General")); }

QString CVGeneralPrefsController::iconPreviewsButtonTitle()
{
    // The icon thumbnails here draw no web pages: web archives get rendered ones, as bookmarks do.
    return localizedString(QStringLiteral("Generate icon previews for bookmarks and web archives"));
}

QWidget* CVGeneralPrefsController::loadForm()
{
    // Has no parent, so it belongs to the caller. The widgets made below become its children
    // through the layouts.
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    auto* rows = new QFormLayout;
    rows->addRow(localizedString(QStringLiteral("Open items:")),
                 CVPrefsControls::popUp(QStringLiteral("DefaultOpenItemsAction"),
                                        {localizedString(QStringLiteral("In their default application")),
                                         localizedString(QStringLiteral("In a new tab"))}));
    platform::TextField* openHint = CVPrefsControls::hint(QStringLiteral("DefaultOpenItemsAction"), QStringLiteral("CVOpenActionTextTransformer"));
    // An empty label leaves the label column blank, which lines the hint up under the pop-up whose
    // key it shares.
    rows->addRow(QString(), openHint);
    rows->addRow(localizedString(QStringLiteral("New items:")),
                 CVPrefsControls::popUp(QStringLiteral("DefaultNewItemsAction"),
                                        {localizedString(QStringLiteral("Show them in their group")),
                                         localizedString(QStringLiteral("Open them in a new tab"))}, 1));
    column->addLayout(rows);
    column->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("Select the name of new items for editing in the list")),
                                                QStringLiteral("EditNewItemNameInList")));
    column->addWidget(CVPrefsControls::checkbox(iconPreviewsButtonTitle(), QStringLiteral("GenerateWebThumbnails")));
    column->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("Save changes of items in tabs automatically")),
                                                QStringLiteral("SaveTabbedItemsAutomatically")));
    return form;
}

// Stores each initial value outright instead of removing the key, so after a reset the keys are
// still set.
void CVGeneralPrefsController::revertToInitialValues()
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setInteger(0, QStringLiteral("DefaultOpenItemsAction"));
    defaults.setBool(false, QStringLiteral("EditNewItemNameInList"));
    defaults.setInteger(1, QStringLiteral("DefaultNewItemsAction"));
    defaults.setBool(false, QStringLiteral("GenerateWebThumbnails"));
    defaults.setBool(false, QStringLiteral("SaveTabbedItemsAutomatically"));
}
