/*
 * Backs the import pane of the preferences: it builds the form, keeps the import hot key
 * registered and stored, and writes and opens the bookmarklets page. Most controls are tied to a
 * setting by its key and need no code here, while the hot key goes through keyComboDidChange,
 * which has to keep the recorder, the hot key center and the stored dictionary in agreement. Two
 * conversions translate between the recorder's characters and flags and Qt's key codes and
 * modifiers. loadForm has to run before awakeFromNib, which uses the recorder made there. The
 * bookmarklets button runs a separate path: find the browser for http, fill in a template, save it
 * in the temporary folder and open it.
 */
#include "shell/CVImportPrefsController.h"

#include "content/CVPrefsControls.h"
#include "platform/core/Error.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileManager.h"
#include "platform/desktop/HotKeyCenter.h"
#include "platform/desktop/Workspace.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/view/Event.h"
#include "platform/ui/window/Window.h"
#include "model/CVLibraryManager.h"
#include "shell/CVAppController.h"
#include "shell/CVOpenRequests.h"
#include "util/LogLine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QSaveFile>
#include <QVBoxLayout>

using platform::localizedString;

namespace {

constexpr char16_t ImportPrefsFirstFunctionKey = 0xF704; // F1 in the recorder's characters
// The size of the block, used as an exclusive bound by both conversions: the characters run from
// 0xF704 to 0xF726 (0xF704 + 34), matching Qt's consecutive Key_F1 to Key_F35.
constexpr int ImportPrefsFunctionKeyCount = 35;

} // namespace

// Both arguments may be empty: a null center means the shared one (see center()), and an empty
// activate makes registerCombination call the app controller instead.
CVImportPrefsController::CVImportPrefsController(platform::Window* prefsWindow, platform::HotKeyCenter* center,
                                                 std::function<void()> activate)
    : CVPrefsViewController(prefsWindow), m_center(center), m_activate(std::move(activate))
{
}

CVImportPrefsController::~CVImportPrefsController()
{
    // The recorder belongs to the form's widget tree and can outlive this object, so it must not
    // keep a delegate pointer to it. It is null when loadForm never ran.
    if (m_hotKeyRecorder)
        m_hotKeyRecorder->setDelegate(nullptr);
}

QString CVImportPrefsController::prefsTitle() const { return localizedString(QStringLiteral("Import")); }

// Resolved at every call, so the shared center is not asked for until something needs it. Every
// hot key call in this class goes through here, which lets a center given to the constructor stand
// in for all of them.
platform::HotKeyCenter* CVImportPrefsController::center() const
{
    return m_center ? m_center : platform::HotKeyCenter::sharedCenter();
}

// Adding the controls to the layouts gives them to the form through Qt's parent ownership, so
// nothing here is deleted by hand. The hot key row is left empty; awakeFromNib fills it.
QWidget* CVImportPrefsController::loadForm()
{
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("Import new files placed in the library folder automatically")),
                                                QStringLiteral("AutoImportFiles"), true));
    column->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("Show import options on the shelf for imports from other programs")),
                                                QStringLiteral("CVShelfShowOptionsForImports")));
    auto* rows = new QFormLayout;
    // The titles stand in the order of the setting's values, 0 copy, 1 link, 2 move, which is how
    // the groups list reads them when files are dropped. Reordering the titles would change what a
    // stored value means.
    rows->addRow(localizedString(QStringLiteral("Import files by:")),
                 CVPrefsControls::popUp(QStringLiteral("DefaultFileImportAction"),
                                        {localizedString(QStringLiteral("Copying them into the library")),
                                         localizedString(QStringLiteral("Linking to them")),
                                         localizedString(QStringLiteral("Moving them into the library"))}));
    rows->addRow(QString(), CVPrefsControls::hint(QStringLiteral("DefaultFileImportAction"), QStringLiteral("CVFileImportActionTextTransformer")));
    rows->addRow(localizedString(QStringLiteral("Import text as:")),
                 CVPrefsControls::popUp(QStringLiteral("DefaultTextImportType"),
                                        {localizedString(QStringLiteral("Text documents")), localizedString(QStringLiteral("Notes"))}));
    rows->addRow(localizedString(QStringLiteral("Import web links as:")),
                 CVPrefsControls::popUp(QStringLiteral("DefaultWebLinkDragAction"),
                                        {localizedString(QStringLiteral("Bookmarks")), localizedString(QStringLiteral("Web archives")),
                                         localizedString(QStringLiteral("PDFs"))}));
    rows->addRow(QString(), CVPrefsControls::hint(QStringLiteral("DefaultWebLinkDragAction"), QStringLiteral("CVWebLinkDragActionTransformer")));
    rows->addRow(localizedString(QStringLiteral("Import web text as:")),
                 CVPrefsControls::popUp(QStringLiteral("DefaultWebTextImportType"),
                                        {localizedString(QStringLiteral("Web archives")), localizedString(QStringLiteral("Rich text"))}));
    rows->addRow(QString(), CVPrefsControls::hint(QStringLiteral("DefaultWebTextImportType"), QStringLiteral("CVWebTextImportTypeTransformer")));
    column->addLayout(rows);
    column->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("Import file comments as tags and comments")),
                                                QStringLiteral("ImportSpotlightComments"), true));
    column->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("Import file keywords as tags")),
                                                QStringLiteral("ImportSpotlightKeywords")));
    column->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("Import the tag attributes of files as tags")),
                                                QStringLiteral("ImportOpenMetaTags"), true));
    auto* hotKeyRows = new QFormLayout;
    m_hotKeyRecorder = new platform::KeyComboRecorder(QRectF(0, 0, 160, 22));
    m_hotKeyRecorder->setFixedSize(160, 22);
    hotKeyRows->addRow(localizedString(QStringLiteral("Import hot key:")), m_hotKeyRecorder);
    // Stays blank unless awakeFromNib finds that the session gives no hot keys; then it carries
    // the reason.
    m_hotKeyNote = CVPrefsControls::label(QString());
    m_hotKeyNote->setFont(platform::TextAttributes::systemFont(platform::TextAttributes::smallSystemFontSize()));
    hotKeyRows->addRow(QString(), m_hotKeyNote);
    column->addLayout(hotKeyRows);
    auto* bookmarkletsRow = new QHBoxLayout;
    auto* bookmarklets = new platform::Button(QRectF(0, 0, 140, 28));
    bookmarklets->setObjectName(QStringLiteral("bookmarkletsButton"));
    bookmarklets->setTitle(localizedString(QStringLiteral("Bookmarklets…")));
    bookmarklets->setFixedSize(140, 28);
    bookmarklets->setTarget(this);
    // The action is named by a string, so renaming showBookmarklets without changing this text
    // still compiles but leaves the button without its command.
    bookmarklets->setAction(QStringLiteral("showBookmarklets:"));
    bookmarkletsRow->addWidget(bookmarklets);
    bookmarkletsRow->addStretch(1);
    column->addLayout(bookmarkletsRow);
    return form;
}

// Shows the stored combination and readies the recorder. It registers nothing: the stored value is
// displayed even when no hot key is active.
void CVImportPrefsController::awakeFromNib()
{
    const QVariant stored = platform::UserDefaults::standardUserDefaults().objectForKey(ImportHotKeyComboKey);
    // A missing value, or one that is not a map, leaves the recorder empty instead of being
    // converted.
    if (stored.typeId() == QMetaType::QVariantMap)
        m_hotKeyRecorder->setKeyCombo(keyComboForCombination(platform::KeyCombination::fromDictionary(stored.toMap())));
    // Set after the stored combination is shown, so that filling the recorder cannot come back
    // through keyComboDidChange and register the hot key again.
    m_hotKeyRecorder->setDelegate(this);
    m_hotKeyRecorder->setCanCaptureGlobalHotKeys(true);
    m_hotKeyRecorder->setAnimates(true);
    m_hotKeyRecorder->setStyle(1);
    platform::Error why;
    if (!center()->isAvailable(&why)) {
        // The combination stays as stored, for a session that gives hot keys.
        m_hotKeyRecorder->setEnabled(false);
        m_hotKeyNote->setStringValue(platform::formatString(
            localizedString(QStringLiteral("Hot keys work only in an X11 session: %@")), why.localizedDescription()));
    }
}

// Ends a recording still in progress by taking the focus from the recorder, so it does not go on
// capturing keys after the pane is left. It never holds the pane back: the answer is true in every
// case.
bool CVImportPrefsController::endShowPrefs()
{
    if (m_hotKeyRecorder && m_hotKeyRecorder->isRecording())
        m_hotKeyRecorder->resignFirstResponder();
    return true;
}

// Registers combination under the single import identifier. On failure it answers false with the
// center's reason in error and leaves nothing registered under that identifier, so a caller that
// wants the earlier hot key back must register it again.
bool CVImportPrefsController::registerCombination(const platform::KeyCombination& combination, platform::Error* error)
{
    std::function<void()> activate = m_activate;
    // The app controller is looked up when the key is pressed, not when it is registered; a press
    // while there is none does nothing.
    if (!activate)
        activate = [] {
            if (CVAppController* app = CVOpenRequests::appController())
                app->importHotKeyActivate(nullptr);
        };
    platform::HotKeyCenter* hotKeys = center();
    if (hotKeys->registerHotKey(ImportHotKeyIdentifier, combination, activate, error))
        return true;
    // A combination that waits for another program to let it go is not the user's hot key now.
    hotKeys->unregisterHotKey(ImportHotKeyIdentifier);
    return false;
}

// Takes a newly recorded combination: the old hot key is released, the new one tried, and the
// setting written only if that works. An empty combination removes the hot key and its setting. A
// refusal leaves the setting untouched, registers the previous combination again and tells the
// user.
void CVImportPrefsController::keyComboDidChange(platform::KeyComboRecorder* recorder, const platform::KeyCombo& combo)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    platform::HotKeyCenter* hotKeys = center();
    const QVariant previousStored = defaults.objectForKey(ImportHotKeyComboKey);
    // Released first because both outcomes need it: clearing ends here, and a new combination
    // takes over the same identifier.
    hotKeys->unregisterHotKey(ImportHotKeyIdentifier);
    if (combo.isEmpty()) {
        defaults.removeObjectForKey(ImportHotKeyComboKey);
        return;
    }
    const platform::KeyCombination combination = combinationForKeyCombo(combo);
    platform::Error error;
    // The conversion answers an empty combination for a character outside its ranges. That is
    // refused here with its own message, without asking the center.
    if (combination.isEmpty()) {
        error = platform::Error::make(platform::HotKeyCenter::ErrorDomain, platform::HotKeyCenter::KeyUnknown,
                                      localizedString(QStringLiteral("The keyboard has no such key.")));
    } else if (registerCombination(combination, &error)) {
        // Stored after the registration has succeeded, so a refused combination never replaces the
        // last one that worked.
        defaults.setObject(combination.dictionary(), ImportHotKeyComboKey);
        return;
    }
    // Refused: the previous hot key comes back, and the recorder shows it.
    platform::KeyCombination previous;
    if (previousStored.typeId() == QMetaType::QVariantMap)
        previous = platform::KeyCombination::fromDictionary(previousStored.toMap());
    if (!previous.isEmpty()) {
        // A separate error, so that a failure to restore the old hot key is logged and does not
        // overwrite the reason the alert gives for the refusal.
        platform::Error again;
        if (!registerCombination(previous, &again))
            util::logLine(platform::formatString("The import hot key could not be taken back: %@", again.localizedDescription()));
    }
    // With no usable previous combination the recorder is emptied, so it does not go on showing
    // the refused one.
    if (recorder)
        recorder->setKeyCombo(previous.isEmpty() ? platform::KeyCombo() : keyComboForCombination(previous));
    platform::Alert alert;
    // A recorder that is never shown, used to turn the refused combination into text; the visible
    // one already holds the previous combination again.
    platform::KeyComboRecorder shown;
    shown.setKeyCombo(combo);
    alert.setMessageText(platform::formatString(localizedString(QStringLiteral("The key combination %@ cannot be the import hot key.")),
                                                shown.keyComboString()));
    alert.setInformativeText(error.localizedDescription());
    alert.addButtonWithTitle(localizedString(QStringLiteral("OK")));
    alert.runModal();
}

// Puts the pane's settings back to their initial values. The hot key has none, so it is
// unregistered and its setting removed, not replaced. Works without a loaded form, since the
// recorder is the one control touched directly.
void CVImportPrefsController::revertToInitialValues()
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setBool(true, QStringLiteral("AutoImportFiles"));
    center()->unregisterHotKey(ImportHotKeyIdentifier);
    defaults.removeObjectForKey(ImportHotKeyComboKey);
    // Should clearing be reported to keyComboDidChange, it meets an empty combination and repeats
    // the two steps above with the same result.
    if (m_hotKeyRecorder)
        m_hotKeyRecorder->clearKeyCombo();
    defaults.setBool(false, QStringLiteral("CVShelfShowOptionsForImports"));
    defaults.setInteger(0, QStringLiteral("DefaultTextImportType"));
    defaults.setInteger(0, QStringLiteral("DefaultFileImportAction"));
    defaults.setBool(true, QStringLiteral("ImportSpotlightComments"));
    defaults.setBool(false, QStringLiteral("ImportSpotlightKeywords"));
    defaults.setBool(true, QStringLiteral("ImportOpenMetaTags"));
    defaults.setInteger(0, QStringLiteral("DefaultWebLinkDragAction"));
    defaults.setInteger(0, QStringLiteral("DefaultWebTextImportType"));
}

// Builds what the recorder shows from a stored combination. An empty one gives an empty combo. A
// key outside the three ranges below keeps its keyCode but gets no characters, and
// combinationForKeyCombo could not turn such a combo back.
platform::KeyCombo CVImportPrefsController::keyComboForCombination(const platform::KeyCombination& combination)
{
    platform::KeyCombo combo;
    if (combination.isEmpty())
        return combo;
    const int modifiers = combination.effectiveModifiers();
    combo.flags = platform::Event::modifierFlagsFromQt(Qt::KeyboardModifiers(modifiers));
    combo.keyCode = combination.keyCode;
    const int key = combination.keyCode;
    // Letters are tested before the general printable range, which contains them too: Qt::Key_C is
    // 0x43 and must become 'c' ('a' + 2), where the last branch would give 'C'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        combo.characters = QString(QChar(char16_t('a' + (key - Qt::Key_A))));
    else if (key >= Qt::Key_F1 && key < Qt::Key_F1 + ImportPrefsFunctionKeyCount)
        combo.characters = QString(QChar(char16_t(ImportPrefsFirstFunctionKey + (key - Qt::Key_F1))));
    else if (key >= 0x20 && key < 0x7f)
        combo.characters = QString(QChar(char16_t(key)));
    return combo;
}

// The way back from the recorder to Qt's keys, working from the character and not from
// combo.keyCode. Command-Shift-c becomes key 0x43 with ControlModifier and ShiftModifier. Anything
// but exactly one character, or a character outside both ranges, gives an empty combination, which
// keyComboDidChange takes as an unknown key.
platform::KeyCombination CVImportPrefsController::combinationForKeyCombo(const platform::KeyCombo& combo)
{
    platform::KeyCombination combination;
    if (combo.isEmpty() || combo.characters.size() != 1)
        return combination;
    const char16_t c = combo.characters.at(0).unicode();
    // For example 0xF708 is 4 past the first function key and becomes Qt::Key_F5.
    if (c >= ImportPrefsFirstFunctionKey && c < ImportPrefsFirstFunctionKey + ImportPrefsFunctionKeyCount)
        combination.keyCode = Qt::Key_F1 + (c - ImportPrefsFirstFunctionKey);
    else if (c >= 0x20 && c < 0x7f)
        combination.keyCode = int(QChar(c).toUpper().unicode()); // Qt's keys of the printable characters
    else
        return combination;
    // Command maps to Qt's Control and Control to Qt's Meta, so the two must not be paired by
    // name. Other flags are dropped. A key without modifiers passes too; whether it may be a hot
    // key is left to the registration.
    int modifiers = 0;
    if (combo.flags & platform::Event::CommandKeyMask)
        modifiers |= Qt::ControlModifier;
    if (combo.flags & platform::Event::AlternateKeyMask)
        modifiers |= Qt::AltModifier;
    if (combo.flags & platform::Event::ShiftKeyMask)
        modifiers |= Qt::ShiftModifier;
    if (combo.flags & platform::Event::ControlKeyMask)
        modifiers |= Qt::MetaModifier;
    combination.modifiers = modifiers;
    return combination;
}

// -- Bookmarklets

// The pages live in the shell library, whose resources nothing else pulls into the program.
static void loadBookmarkletResources()
{
    // The static initialiser runs the registration once, however often a page is written. The
    // function stands outside the anonymous namespace because Q_INIT_RESOURCE cannot be used
    // inside a namespace.
    static const bool loaded = [] {
        Q_INIT_RESOURCE(bookmarklets);
        return true;
    }();
    (void)loaded;
}

// Normalises an application identifier for the lookups below and for the page's file name:
// "Org.Example/App.desktop" becomes "org.example_app". The chop of 8 is the length of ".desktop".
QString CVImportPrefsController::bookmarkletsBrowserName(const QString& applicationIdentifier)
{
    QString name = applicationIdentifier.toLower();
    if (name.endsWith(QLatin1String(".desktop")))
        name.chop(8);
    // The name becomes a file name in the temporary folder.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    // An empty name would make the page's file just ".html", and a leading dot would make it a
    // hidden file; ".app" becomes "bookmarklets.app".
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QStringLiteral("bookmarklets"));
    return name;
}

// Expects a name already passed through bookmarkletsBrowserName, since the list is in lower case
// and the comparison is exact. An unlisted browser gets the general template.
QString CVImportPrefsController::bookmarkletsTemplateName(const QString& browser)
{
    static const QStringList webKitBrowsers{QStringLiteral("com.apple.safari"), QStringLiteral("de.icab.icab"), QStringLiteral("jp.hmdt.shiira"),
                                            QStringLiteral("org.gnome.epiphany"), QStringLiteral("epiphany")};
    if (webKitBrowsers.contains(browser) || browser.startsWith(QLatin1String("com.omnigroup.omniweb")))
        return QStringLiteral("WebKitBookmarklets");
    return QStringLiteral("BrowserBookmarklets");
}

// Chooses the sentence by where the browser keeps its bookmarks, comparing lower-case names as
// bookmarkletsTemplateName does. An unknown or empty name falls through to the Bookmarks Toolbar
// wording.
QString CVImportPrefsController::bookmarkletsInstruction(const QString& browser)
{
    static const QStringList bookmarksBar{QStringLiteral("com.apple.safari"), QStringLiteral("jp.hmdt.shiira"), QStringLiteral("com.google.chrome"),
                                          QStringLiteral("google-chrome"), QStringLiteral("chromium"), QStringLiteral("chromium-browser"),
                                          QStringLiteral("org.chromium.chromium")};
    static const QStringList favoritesToolbar{QStringLiteral("com.flock.flock"), QStringLiteral("de.icab.icab")};
    static const QStringList personalBar{QStringLiteral("com.operasoftware.opera"), QStringLiteral("opera"), QStringLiteral("com.opera.opera")};
    if (bookmarksBar.contains(browser))
        return localizedString(QStringLiteral("To install, drag these bookmarklets to your web browser's Bookmarks Bar:"));
    if (favoritesToolbar.contains(browser))
        return localizedString(QStringLiteral("To install, drag these bookmarklets to your web browser's Favorites Toolbar:"));
    if (browser.startsWith(QLatin1String("com.omnigroup.omniweb")))
        return localizedString(QStringLiteral("To install, Ctrl-click or right-click these bookmarklets and choose Add Link to Bookmarks:"));
    if (personalBar.contains(browser))
        return localizedString(QStringLiteral("To install, drag these bookmarklets to your web browser's Personal Bar:"));
    return localizedString(QStringLiteral("To install, drag these bookmarklets to your web browser's Bookmarks Toolbar:"));
}

// Fills the browser's template and saves it in folder, which must exist already. Answers the
// page's path, or an empty string with the reason and the path concerned in error; error may be
// null.
QString CVImportPrefsController::writeBookmarkletsPage(const QString& browser, const QString& folder, platform::Error* error)
{
    auto fail = [error](const QString& description, const QString& path) {
        if (error) {
            *error = platform::Error::make(QStringLiteral("NSCocoaErrorDomain"), 512, description);
            error->setFilePath(path);
        }
        return QString();
    };
    // Has to come before the template is opened, as the ":/bookmarklets/" paths do not exist until
    // the resources are registered.
    loadBookmarkletResources();
    const QString templatePath = QStringLiteral(":/bookmarklets/%1.html").arg(bookmarkletsTemplateName(browser));
    QFile templateFile(templatePath);
    if (!templateFile.open(QIODevice::ReadOnly))
        return fail(localizedString(QStringLiteral("The bookmarklets page is missing from the program.")), templatePath);
    QString page = QString::fromUtf8(templateFile.readAll());
    // Escaped because the sentence lands in HTML: a translation containing & or < still shows as
    // text.
    page.replace(QStringLiteral("%message-text%"), bookmarkletsInstruction(browser).toHtmlEscaped());

    const QDir dir(folder);
    const QString pagePath = dir.filePath(bookmarkletsBrowserName(browser) + QStringLiteral(".html"));
    // QSaveFile replaces an existing page only at commit, so a write that fails halfway leaves the
    // earlier page whole. The name depends on the browser alone, so showing the page again
    // overwrites the same file.
    QSaveFile out(pagePath);
    if (!out.open(QIODevice::WriteOnly) || out.write(page.toUtf8()) < 0 || !out.commit())
        return fail(platform::formatString(localizedString(QStringLiteral("The bookmarklets page could not be written to “%@”.")), folder), pagePath);

    // The page shows the program's icon beside its title; a missing icon only leaves the picture out.
    const QString iconPath = dir.filePath(QStringLiteral("Corvale.png"));
    // An icon already in the folder is kept as it is, so the picture is drawn and saved only when
    // none is there.
    if (!platform::FileManager::defaultManager().fileExists(iconPath)) {
        const QIcon icon = QApplication::windowIcon();
        if (!icon.isNull() && !icon.pixmap(128, 128).toImage().save(iconPath, "PNG"))
            util::logLine(platform::formatString("The program's icon could not be written to %@", iconPath));
    }
    return pagePath;
}

// Writes the page for the default browser and opens it there. One error serves both steps, so the
// alert names whichever failed.
void CVImportPrefsController::showBookmarklets(QObject*)
{
    // The URL is not opened; it only asks which program handles http.
    const platform::ApplicationInfo browser = platform::Workspace::defaultApplicationForUrl(QUrl(QStringLiteral("http://localhost/")));
    platform::Error error;
    const QString path = writeBookmarkletsPage(bookmarkletsBrowserName(browser.identifier),
                                               CVLibraryManager::sharedManager().tempFolderPath(), &error);
    bool opened = false;
    // An empty path means the page could not be written; opening is skipped so that the error from
    // writing stays in place.
    if (!path.isEmpty()) {
        const QUrl page = QUrl::fromLocalFile(path);
        // The opener gets the identifier as the workspace gave it, not the lower-cased name used
        // for the file. An m_pageOpener, when set, takes the place of the workspace.
        opened = m_pageOpener ? m_pageOpener(page, browser.identifier, &error)
                              : platform::Workspace::openUrl(page, browser.identifier, &error);
    }
    if (opened)
        return;
    platform::Alert alert;
    alert.setMessageText(localizedString(QStringLiteral("The bookmarklets could not be shown.")));
    alert.setInformativeText(error.localizedDescription());
    alert.addButtonWithTitle(localizedString(QStringLiteral("OK")));
    alert.runModal();
}
