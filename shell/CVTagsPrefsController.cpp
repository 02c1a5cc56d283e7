/*
 * Builds the Tags preferences form in code and ties each control to the user default it edits.
 * Leaving the pane runs commitEditing, which can refuse and so keep the pane open. Reverting does
 * not touch the controls: it writes the defaults themselves. The values handed to the controls and
 * those written on revert are separate lists that have to agree, so a changed default is changed
 * in both places.
 */
#include "shell/CVTagsPrefsController.h"

#include "content/CVPrefsControls.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/window/Window.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

using platform::localizedString;

QString CVTagsPrefsController::prefsTitle() const { return localizedString(QStringLiteral("Tags")); }

QWidget* CVTagsPrefsController::loadForm()
{
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("Tag items automatically from their text")),
                                                QStringLiteral("AutoTaggingEnabled")));
    // The left margin of 20 sets these rows in under the automatic tagging checkbox they belong
    // to. The number fields join the same layout further down and so share the indent.
    auto* indented = new QVBoxLayout;
    indented->setContentsMargins(20, 0, 0, 0);
    indented->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("When items are saved")), QStringLiteral("AutoTagSavedItems"), true));
    indented->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("When items are imported")), QStringLiteral("AutoTagImportedItems"), true));
    auto* numbers = new QFormLayout;
    numbers->addRow(localizedString(QStringLiteral("At most this many tags per item:")),
                    CVPrefsControls::field(QStringLiteral("MaxAutoTagsCount"), CVPrefsControls::FieldKind::Integer, 5));
    numbers->addRow(localizedString(QStringLiteral("Minimum score factor:")),
                    CVPrefsControls::field(QStringLiteral("AutoTagMinScoreFactor"), CVPrefsControls::FieldKind::Number, 1.0));
    indented->addLayout(numbers);
    column->addLayout(indented);
    column->addSpacing(8);
    column->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("Write tags into the tag attributes of item files")),
                                                QStringLiteral("CVExportOpenMetaTags"), true));
    column->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("Write tags into the comments of item files")),
                                                QStringLiteral("CVExportTagsToSpotlightComments")));
    // A box of its own keeps the prefix checkbox and its text field on one line, and the stretch
    // at the end takes the spare width so the two stay together at the left.
    auto* prefixRow = new QHBoxLayout;
    prefixRow->setContentsMargins(20, 0, 0, 0);
    prefixRow->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("Put this before each tag in comments:")),
                                                   QStringLiteral("CVPrefixExportedTags"), true));
    prefixRow->addWidget(CVPrefsControls::field(QStringLiteral("CVExportedTagsPrefix"), CVPrefsControls::FieldKind::Text, QStringLiteral("&")));
    prefixRow->addStretch(1);
    column->addLayout(prefixRow);
    return form;
}

bool CVTagsPrefsController::commitEditing()
{
    if (platform::Window* window = prefsWindow(); window && isViewLoaded()) {
        QObject* responder = window->firstResponder();
        // If the window is already first responder, no field holds an edit. Otherwise the field
        // must give up focus; a refusal returns false before anything is committed.
        if (responder != window && !window->makeFirstResponder(window))
            return false;
    }
    // This comes after the focus change because the field writes its text to its setting as it
    // gives up focus, and the commit should include that text.
    return platform::UserDefaultsController::sharedUserDefaultsController().commitEditing();
}

void CVTagsPrefsController::revertToInitialValues()
{
    // Covers the same nine keys as the form. A control added to loadForm needs its line here too,
    // or reverting leaves its setting as it was.
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setBool(false, QStringLiteral("AutoTaggingEnabled"));
    defaults.setBool(true, QStringLiteral("AutoTagSavedItems"));
    defaults.setBool(true, QStringLiteral("AutoTagImportedItems"));
    defaults.setInteger(5, QStringLiteral("MaxAutoTagsCount"));
    defaults.setFloat(1.0f, QStringLiteral("AutoTagMinScoreFactor"));
    defaults.setBool(true, QStringLiteral("CVExportOpenMetaTags"));
    defaults.setBool(false, QStringLiteral("CVExportTagsToSpotlightComments"));
    defaults.setBool(true, QStringLiteral("CVPrefixExportedTags"));
    defaults.setObject(QStringLiteral("&"), QStringLiteral("CVExportedTagsPrefix"));
}
