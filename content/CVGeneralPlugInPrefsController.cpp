/*
 * Provides the General page of the preferences and announces changes to the link and highlight
 * settings. The constructor sets up observers on the shared defaults controller that turn a
 * changed key into a notification, whether or not the page was ever loaded. loadView() builds
 * controls tied to defaults keys, and revertToInitialValues() writes the starting values straight
 * to the defaults. The keys are plain strings repeated in these places, so a renamed key has to
 * change in each of them.
 */
#include "content/CVGeneralPlugInPrefsController.h"

#include "content/CVPrefsControls.h"
#include "content/CVTextView.h"
#include "content/CVTextViewEditor.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ColorWell.h"
#include "platform/ui/drawing/Color.h"

#include <QFormLayout>
#include <QVBoxLayout>

using platform::localizedString;

CVGeneralPlugInPrefsController::CVGeneralPlugInPrefsController()
{
    // Observed from the start: a change made anywhere (another window, a reset) reaches the text views.
    platform::UserDefaultsController& defaults = platform::UserDefaultsController::sharedUserDefaultsController();
    // Makes an observer callback for one notification name. The inner lambda copies the name and
    // does not capture the controller, so it depends on nothing local to the constructor.
    const auto post = [](const QString& name) {
        return [name](const QString&, platform::Object*, const platform::KeyValueChange&) {
            platform::NotificationCenter::defaultCenter().postNotificationName(name, nullptr);
        };
    };
    // Both keys post the same notification without an object, so a receiver has to read both
    // settings again; it cannot tell which one changed.
    for (const char* key : {"CheckForLinks", "LinkColor"})
        m_observers.push_back(std::make_unique<platform::FunctionObserver>(
            &defaults, platform::UserDefaultsController::keyPathForKey(QString::fromUtf8(key)), platform::ObservingOptions{},
            post(CVLinkPrefsDidChangeNotification)));
    m_observers.push_back(std::make_unique<platform::FunctionObserver>(
        &defaults, platform::UserDefaultsController::keyPathForKey(QStringLiteral("HighlightColor")), platform::ObservingOptions{},
        post(CVTextHighlightColorDidChangeNotification)));
}

CVGeneralPlugInPrefsController::~CVGeneralPlugInPrefsController() = default;

QString CVGeneralPlugInPrefsController::title() const { return localizedString(QStringLiteral("General")); }

// The layout is installed on the new widget, so Qt makes that widget the parent of the controls
// added below, and deleting it deletes them too.
QWidget* CVGeneralPlugInPrefsController::loadView()
{
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("Detect links while typing")), QStringLiteral("CheckForLinks"), true));
    auto* colours = new QFormLayout;
    colours->addRow(localizedString(QStringLiteral("Link colour:")), CVPrefsControls::colorWell(QStringLiteral("LinkColor")));
    colours->addRow(localizedString(QStringLiteral("Search highlight colour:")), CVPrefsControls::colorWell(QStringLiteral("HighlightColor")));
    column->addLayout(colours);
    const QList<std::pair<const char*, const char*>> boxes = {
        {"Check spelling while typing", "AutoCheckSpelling"},
        {"Check grammar with spelling", "AutoCheckGrammar"},
        {"Correct spelling automatically", "AutoCorrectSpelling"},
        {"Smart quotes", "UseSmartQuotes"},
        {"Smart dashes", "UseSmartDashes"},
        {"Smart copy and paste", "UseSmartInsertDelete"},
        {"Detect data such as dates and addresses", "UseDataDetectors"},
        {"Text replacement", "UseTextReplacement"},
    };
    // The last argument is true for all boxes but the grammar one, matching what
    // revertToInitialValues() writes. Wrapping the key in QByteArray makes the comparison go by
    // text; two bare char pointers would be compared by address.
    for (const auto& [title, key] : boxes)
        column->addWidget(CVPrefsControls::checkbox(localizedString(QString::fromUtf8(title)), QString::fromUtf8(key),
                                                    QByteArray(key) != "AutoCheckGrammar"));
    // Takes up the spare height, so the controls stay together at the top of a tall page.
    column->addStretch(1);
    return view;
}

// Writes explicit values instead of removing the keys, so after a reset each of them is still set.
// Colours go in archived form: pure blue for links, yellow for the highlight.
void CVGeneralPlugInPrefsController::revertToInitialValues()
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setBool(true, QStringLiteral("CheckForLinks"));
    defaults.setObject(archivedColor(platform::Color::calibratedRGB(0.0, 0.0, 1.0)), QStringLiteral("LinkColor"));
    defaults.setObject(archivedColor(platform::Color::calibratedRGB(1.0, 1.0, 0.0)), QStringLiteral("HighlightColor"));
    defaults.setBool(true, QStringLiteral("AutoCheckSpelling"));
    defaults.setBool(false, QStringLiteral("AutoCheckGrammar"));
    // These six, with the spelling and grammar keys above, cover the eight boxes listed in
    // loadView(). A box added there needs its key here too, or a reset will pass it by.
    for (const char* key : {"UseSmartQuotes", "UseSmartInsertDelete", "UseSmartDashes", "AutoCorrectSpelling", "UseDataDetectors",
                            "UseTextReplacement"})
        defaults.setBool(true, QString::fromUtf8(key));
}
