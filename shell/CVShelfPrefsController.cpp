/*
 * Builds the pane of shelf settings and keeps three things in step for its four hot keys: what the
 * recorder shows, the combination stored in the user defaults and the registration at the hot-key
 * center. loadForm creates the controls, and awakeFromNib then fills the recorders from the
 * defaults and starts watching ShowShelf, so loadForm has to run first. A newly recorded
 * combination arrives in keyComboDidChange, which registers and stores it and then refreshes the
 * controls. hotKeyRows, m_recorders and the titles in loadForm share one row order, so a change to
 * one order must be made in all three.
 */
#include "shell/CVShelfPrefsController.h"

#include "content/CVPrefsControls.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/HotKeyCenter.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "shell/CVAppController.h"
#include "shell/CVImportPrefsController.h"
#include "shell/CVOpenRequests.h"

#include <QFormLayout>
#include <QVBoxLayout>

using platform::localizedString;

namespace {

platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }

const QString ShowShelfKey = QStringLiteral("ShowShelf");
const QString OnlyShortcutKey = QStringLiteral("CVShelfOnlyShowWhenShortcutKeyPressed");

} // namespace

const QList<CVShelfPrefsController::HotKeyRow>& CVShelfPrefsController::hotKeyRows()
{
    // Built once and kept for the life of the program, so a reference to a row stays valid after
    // the call. The combo key names the stored value, while the identifier names the registration
    // at the hot-key center.
    static const QList<HotKeyRow> rows = {
        {QStringLiteral("CVShelfLibraryKeyCombo"), QStringLiteral("CVShelfLibraryKey"), QStringLiteral("shelfLibraryHotKeyActivate:")},
        {QStringLiteral("CVShelfFindKeyCombo"), QStringLiteral("CVShelfFindKey"), QStringLiteral("shelfFindHotKeyActivate:")},
        {QStringLiteral("CVShelfFavoritesKeyCombo"), QStringLiteral("CVShelfFavoritesKey"), QStringLiteral("shelfFavoritesHotKeyActivate:")},
        {QStringLiteral("CVShelfNoteKeyCombo"), QStringLiteral("CVShelfNoteKey"), QStringLiteral("shelfNoteHotKeyActivate:")},
    };
    return rows;
}

CVShelfPrefsController::CVShelfPrefsController(platform::Window* prefsWindow, platform::HotKeyCenter* center,
                                               std::function<void(const QString& action)> perform)
    : CVPrefsViewController(prefsWindow), m_center(center), m_perform(std::move(perform))
{
}

CVShelfPrefsController::~CVShelfPrefsController()
{
    // The observer's function captures this, so it goes first. A recorder may already be gone with
    // its form, which its QPointer shows as null; one that is still there loses its delegate so
    // that it cannot call a destroyed pane.
    m_showShelfObserver.reset();
    for (const QPointer<platform::KeyComboRecorder>& recorder : m_recorders)
        if (recorder)
            recorder->setDelegate(nullptr);
}

QString CVShelfPrefsController::prefsTitle() const { return localizedString(QStringLiteral("Shelf")); }

platform::HotKeyCenter* CVShelfPrefsController::center() const
{
    return m_center ? m_center : platform::HotKeyCenter::sharedCenter();
}

QWidget* CVShelfPrefsController::loadForm()
{
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("Show the shelf")), ShowShelfKey, true));
    auto* rows = new QFormLayout;
    rows->addRow(localizedString(QStringLiteral("Screen edge:")),
                 CVPrefsControls::popUp(QStringLiteral("ShelfScreenEdge"),
                                        {localizedString(QStringLiteral("Opposite the panel")), localizedString(QStringLiteral("Left")),
                                         localizedString(QStringLiteral("Right"))}));
    // The closing 1 is the same value that revertToInitialValues writes for ShelfTabPosition; the
    // two have to change together.
    rows->addRow(localizedString(QStringLiteral("Tab position:")),
                 CVPrefsControls::popUp(QStringLiteral("ShelfTabPosition"),
                                        {localizedString(QStringLiteral("Top")), localizedString(QStringLiteral("Middle")),
                                         localizedString(QStringLiteral("Bottom"))},
                                        1));
    column->addLayout(rows);
    column->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("Hide the tab")), QStringLiteral("CVShelfHideTab")));
    column->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("Show the library's name on the tab")),
                                                QStringLiteral("CVShelfShowLibraryName"), true));
    platform::Button* onlyShortcut =
        CVPrefsControls::checkbox(localizedString(QStringLiteral("Open the shelf only with a hot key")), OnlyShortcutKey);
    m_onlyShortcutBox = onlyShortcut;
    column->addWidget(onlyShortcut);
    column->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("Offer only the library and favorite groups when dragging")),
                                                QStringLiteral("ShelfShowFavoritesWhenDragging")));
    column->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("Save the quick note when the shelf closes")),
                                                QStringLiteral("CVShelfSaveQuickNoteWhenClosed"), true));
    auto* keys = new QFormLayout;
    const QStringList titles = {localizedString(QStringLiteral("Library:")), localizedString(QStringLiteral("Find:")),
                                localizedString(QStringLiteral("Favorites:")), localizedString(QStringLiteral("Quick note:"))};
    // The recorders start empty and without a delegate; awakeFromNib supplies both.
    for (int row = 0; row < 4; ++row) {
        auto* recorder = new platform::KeyComboRecorder(QRectF(0, 0, 160, 22));
        recorder->setFixedSize(160, 22);
        m_recorders[row] = recorder;
        keys->addRow(titles[row], recorder);
    }
    m_hotKeyNote = CVPrefsControls::label(QString());
    m_hotKeyNote->setFont(platform::TextAttributes::systemFont(platform::TextAttributes::smallSystemFontSize()));
    keys->addRow(QString(), m_hotKeyNote);
    column->addLayout(keys);
    return form;
}

void CVShelfPrefsController::awakeFromNib()
{
    for (int row = 0; row < 4; ++row) {
        platform::KeyComboRecorder* recorder = m_recorders[row];
        // Only a stored map is turned into a combination. With nothing stored, or a value of
        // another type, the recorder stays empty.
        const QVariant stored = defaults().objectForKey(hotKeyRows()[row].comboKey);
        if (stored.typeId() == QMetaType::QVariantMap)
            recorder->setKeyCombo(CVImportPrefsController::keyComboForCombination(platform::KeyCombination::fromDictionary(stored.toMap())));
        // The delegate is set after the stored combination is shown, so filling the recorder
        // cannot reach keyComboDidChange, which would unregister the hot key and register it
        // again.
        recorder->setDelegate(this);
        recorder->setCanCaptureGlobalHotKeys(true);
    }
    // The function writes a key other than the one it watches, so it does not set itself off
    // again.
    m_showShelfObserver = std::make_unique<platform::FunctionObserver>(
        &defaults(), ShowShelfKey, platform::ObservingOption::New,
        [this](const QString&, platform::Object*, const platform::KeyValueChange&) {
            // Switching the shelf on or off switches its import options off.
            defaults().setBool(false, QStringLiteral("CVShelfShowOptionsForImports"));
            updateRecordersEnabled();
        });
    updateRecordersEnabled();
    platform::Error why;
    if (!center()->isAvailable(&why))
        m_hotKeyNote->setStringValue(platform::formatString(
            localizedString(QStringLiteral("Hot keys work only in an X11 session: %@")), why.localizedDescription()));
}

void CVShelfPrefsController::updateRecordersEnabled()
{
    platform::Error why;
    // Recorders need both the shelf switched on and a center that can take hot keys. The reason in
    // why is not used here; awakeFromNib puts it in the note.
    const bool enabled = defaults().boolForKey(ShowShelfKey) && center()->isAvailable(&why);
    for (const QPointer<platform::KeyComboRecorder>& recorder : m_recorders)
        if (recorder)
            recorder->setEnabled(enabled);
    // This box depends on stored combinations alone. With one combination stored and ShowShelf
    // off, the recorders are disabled while the box stays enabled.
    if (m_onlyShortcutBox)
        m_onlyShortcutBox->setEnabled(canOnlyOpenShelfWhenShortcutKeyPressed());
}

bool CVShelfPrefsController::endShowPrefs()
{
    // A recorder still waiting for a key gives up the focus before the pane is left; the others
    // are not touched.
    for (const QPointer<platform::KeyComboRecorder>& recorder : m_recorders)
        if (recorder && recorder->isRecording())
            recorder->resignFirstResponder();
    return true;
}

bool CVShelfPrefsController::canOnlyOpenShelfWhenShortcutKeyPressed() const
{
    // Asks the defaults and not the recorders, so the answer also holds before the form is loaded.
    // Callers that change a combination must therefore store or remove it before they ask.
    for (const HotKeyRow& row : hotKeyRows())
        if (defaults().objectForKey(row.comboKey).isValid())
            return true;
    return false;
}

void CVShelfPrefsController::keyComboDidChange(platform::KeyComboRecorder* recorder, const platform::KeyCombo& combo)
{
    int index = 3; // anything not one of the first three is the note's recorder
    for (int row = 0; row < 3; ++row)
        if (recorder == m_recorders[row])
            index = row;
    const HotKeyRow& row = hotKeyRows()[index];
    platform::HotKeyCenter* hotKeys = center();
    // The old registration goes first, whatever follows: the new combination is registered under
    // the same identifier, and a cleared one must stop working at once.
    hotKeys->unregisterHotKey(row.identifier);
    const platform::KeyCombination combination = CVImportPrefsController::combinationForKeyCombo(combo);
    // Two cases end here: the user cleared the recorder, or recorded something that has no
    // KeyCombination. In the second the recorder still shows the unusable combo, so it is cleared
    // as well. Clearing only a non-empty combo also means that a report of the now empty one would
    // not lead to another clearing.
    if (combo.isEmpty() || combination.isEmpty()) {
        defaults().removeObjectForKey(row.comboKey);
        if (!combo.isEmpty() && recorder)
            recorder->clearKeyCombo();
    } else {
        // The registered function holds copies of perform and the action name and nothing of the
        // pane, so a hot key goes on working after the pane is destroyed.
        std::function<void(const QString&)> perform = m_perform;
        if (!perform)
            perform = [](const QString& action) {
                if (CVAppController* app = CVOpenRequests::appController()) {
                    // Cuts the name at its colon, so "shelfFindHotKeyActivate:" becomes
                    // "shelfFindHotKeyActivate", and calls it by name with a null sender. The name
                    // is resolved when the key is pressed: renaming the method in CVAppController
                    // without changing hotKeyRows still compiles, but the key then does nothing.
                    const QByteArray method = action.left(action.indexOf(QLatin1Char(':'))).toLatin1();
                    QMetaObject::invokeMethod(app, method.constData(), Q_ARG(QObject*, nullptr));
                }
            };
        const QString action = row.action;
        platform::Error error;
        const bool registered = hotKeys->registerHotKey(row.identifier, combination, [perform, action] { perform(action); }, &error);
        defaults().setObject(combination.dictionary(), row.comboKey);
        // Stored either way: a key another program holds now works once it is let go.
        if (m_hotKeyNote)
            m_hotKeyNote->setStringValue(registered ? QString() : error.localizedDescription());
    }
    // Has to come after the store has changed, since the check reads the defaults. Clearing one of
    // two stored combinations leaves the switch as it is; clearing the second turns it off.
    if (!canOnlyOpenShelfWhenShortcutKeyPressed())
        defaults().setBool(false, OnlyShortcutKey);
    updateRecordersEnabled();
    for (const QPointer<platform::KeyComboRecorder>& each : m_recorders)
        if (each) {
            each->setAnimates(true);
            each->setStyle(1);
        }
}

void CVShelfPrefsController::revertToInitialValues()
{
    // Once awakeFromNib has run, a change reported for this key runs the observer while the old
    // combinations are still stored, so the controls are refreshed again at the end.
    defaults().setBool(true, ShowShelfKey);
    defaults().setInteger(1, QStringLiteral("ShelfTabPosition"));
    defaults().setInteger(0, QStringLiteral("ShelfScreenEdge"));
    defaults().setBool(false, QStringLiteral("CVShelfHideTab"));
    defaults().setBool(true, QStringLiteral("CVShelfShowLibraryName"));
    defaults().setBool(false, OnlyShortcutKey);
    defaults().setBool(false, QStringLiteral("ShelfShowFavoritesWhenDragging"));
    defaults().setBool(true, QStringLiteral("CVShelfSaveQuickNoteWhenClosed"));
    platform::HotKeyCenter* hotKeys = center();
    for (int index = 0; index < hotKeyRows().size(); ++index) {
        // Registration and stored value go before the recorder is cleared, and a missing recorder
        // is skipped, so the reset also works on a pane whose form is not loaded.
        hotKeys->unregisterHotKey(hotKeyRows()[index].identifier);
        defaults().removeObjectForKey(hotKeyRows()[index].comboKey);
        if (m_recorders[index])
            m_recorders[index]->clearKeyCombo();
    }
    updateRecordersEnabled();
}
