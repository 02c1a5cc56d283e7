/*
 * Shows encrypted items through decrypted copies and writes what is saved in them back into the
 * encrypted files. install() connects the parts: a locator tells an item where its copy is, the
 * editor's handler views or decrypts, and a contents-changed notification encrypts the copy again.
 * The shared CVItemViewing maps item identifiers to copies while the item edit manager holds the
 * passwords; saving and hiding need both. CVLibraryItemEncryption serves the items pane: it asks
 * for passwords, passes the work to the shared object or to CVItemEncryption, and shows an alert
 * for some failures.
 */
#include "shell/CVItemViewing.h"

#include "content/CVPlugInEditor.h"
#include "content/EncryptedItemPlugIn/CVEncryptedItemPlugIn.h"
#include "content/EncryptedItemPlugIn/CVEncryptionPasswordPanel.h"
#include "content/EncryptedItemPlugIn/CVItemEncryption.h"
#include "items/CVItemEditManager.h"
#include "model/CVItem.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/data/ApplicationFolders.h"
#include "platform/data/FileManager.h"
#include "platform/desktop/Keychain.h"
#include "platform/store/PersistentStore.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/panel/Alert.h"
#include "util/LogLine.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <typeinfo>

using platform::localizedString;

namespace {

void runAlert(const QString& message, const QString& informative)
{
    platform::Alert alert;
    alert.setMessageText(message);
    alert.setInformativeText(informative);
    alert.addButtonWithTitle(localizedString(QStringLiteral("OK")));
    alert.runModal();
}

// Empty when no library store is open; callers use that as their test before touching the
// keychain.
QString storeIdentifier()
{
    platform::PersistentStore* store = CVLibraryManager::sharedManager().persistentStore();
    return store ? store->identifier() : QString();
}

} // namespace

CVItemViewing& CVItemViewing::shared()
{
    // Never destroyed: an exit from inside the event loop (the display gone) still closes the library, and
    // its items ask for their viewed copies, after the function statics made since the exit handler was
    // installed have been destroyed.
    static CVItemViewing* viewing = new CVItemViewing;
    return *viewing;
}

void CVItemViewing::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Must run before the handlers below are installed: it deletes the whole viewing folder, which
    // would take copies made in this run with it.
    cleanUpAfterEarlierRun();
    CVItem::setViewedFileLocator([](const CVItem* item) { return shared().viewedPath(item); });
    // The pane's seam, unless something (a test's stand-in) holds it already.
    if (typeid(CVLibraryItemsController::viewedItemEncryption()) == typeid(CVLibraryItemsController::ViewedItemEncryption))
        CVLibraryItemsController::setViewedItemEncryption(&shared());
    CVEncryptedItemEditor::setHandler([](CVEncryptedItemEditor* editor, CVEncryptedItemEditor::Action action) {
        CVItem* item = editor->item();
        if (!item)
            return;
        // A fresh object for each action, so its remembered password and its "trouble shown" flag
        // do not outlast this call.
        CVLibraryItemEncryption encryption;
        if (action == CVEncryptedItemEditor::Action::View) {
            encryption.viewItem(editor);
            return;
        }
        const std::optional<QString> password = runPasswordPanel(CVEncryptionPasswordPanel::DecryptOneItem, item->name());
        if (!password)
            return;
        platform::Error error;
        // Order matters. A viewed item is hidden first, which encrypts its copy into the item's
        // file, and only then is that file decrypted. If hiding fails, the decryption is not tried
        // and the alert shows the reason for the failed hiding.
        if ((shared().isViewed(item) && !shared().hideViewedFile(item, &error)) ||
            !CVItemEncryption::decryptFileWithPassword(item, *password, &error))
            runAlert(platform::formatString(localizedString(QStringLiteral("Unable to decrypt \"%@\".")), item->name()),
                     error.localizedDescription());
    });
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(&shared(), CVItemContentsDidChangeNotification, nullptr, [](const platform::Notification& note) {
        auto* item = dynamic_cast<CVItem*>(static_cast<platform::Object*>(note.object));
        // The notification also comes for items that are not being viewed; they have no copy to
        // encrypt.
        if (!item || !shared().isViewed(item))
            return;
        platform::Error error;
        if (!shared().saveViewedFile(item, &error))
            runAlert(platform::formatString(localizedString(QStringLiteral("Unable to encrypt \"%@\".")), item->name()),
                     error.localizedDescription());
    });
    center.addObserver(&shared(), platform::Application::WillTerminateNotification, nullptr,
                       [](const platform::Notification&) { shared().hideAll(); });
}

// Answers the folder only if it is a real directory owned by the current user. The mode is set
// again on each call, so a folder that already existed with wider permissions is narrowed to 0700
// as well.
QString CVItemViewing::viewingFolder()
{
    const QString base = platform::ApplicationFolders::temporary();
    if (base.isEmpty())
        return QString();
    const QString folder = QDir(base).filePath(QStringLiteral("Viewing"));
    const QByteArray encoded = QFile::encodeName(folder);
    struct stat info {};
    // lstat does not follow links, so a symbolic link with this name fails the directory test
    // below instead of leading the copies elsewhere.
    if (::lstat(encoded.constData(), &info) != 0) {
        if (::mkdir(encoded.constData(), 0700) != 0)
            return QString();
    } else if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        util::logLine(platform::formatString(QStringLiteral("The viewing folder %@ is not the program's own"), folder));
        return QString();
    }
    ::chmod(encoded.constData(), 0700);
    return folder;
}

void CVItemViewing::removeViewingFolder()
{
    const QString base = platform::ApplicationFolders::temporary();
    if (base.isEmpty())
        return;
    const QString folder = QDir(base).filePath(QStringLiteral("Viewing"));
    // isDir() follows links, so the link test is needed too: a link in the folder's place is left
    // alone and its target is not emptied.
    if (QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink())
        QDir(folder).removeRecursively();
}

bool CVItemViewing::isBeingViewed(CVItem* item)
{
    return isViewed(item);
}

// Needs three things: the item is still encrypted, it has an entry, and its copy exists on disk.
// An entry whose copy has vanished therefore counts as not viewed, though it stays in the map
// until it is forgotten.
bool CVItemViewing::isViewed(const CVItem* item) const
{
    return item && item->isEncrypted() && !viewedPath(item).isEmpty();
}

// Installed as the locator for viewed files, so it must cope with items that have no entry: an
// empty path means that the item has no copy to show.
QString CVItemViewing::viewedPath(const CVItem* item) const
{
    if (!item || m_viewed.isEmpty())
        return QString();
    const QString path = m_viewed.value(item->identifier());
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

// Creates a folder for the copy, decrypts into it, then records the path and the password before
// telling the observers. Nothing is recorded until decryption has succeeded, so a wrong password
// leaves the map and the edit manager as they were.
bool CVItemViewing::viewItem(CVItem* item, const QString& password, platform::Error* error)
{
    const QString folder = viewingFolder();
    if (folder.isEmpty()) {
        platform::setError(error, platform::Error::make(CVItemEncryption::ErrorDomain, CVItemEncryption::DecryptionFailed,
                                                        localizedString(QStringLiteral("There is no private folder to view the item in."))));
        return false;
    }
    // One folder per viewed item, so two items of one name never meet.
    QTemporaryDir own(QDir(folder).filePath(QStringLiteral("item-XXXXXX")));
    if (!own.isValid()) {
        platform::setError(error, platform::Error::make(CVItemEncryption::ErrorDomain, CVItemEncryption::DecryptionFailed,
                                                        localizedString(QStringLiteral("There is no private folder to view the item in."))));
        return false;
    }
    // On failure the temporary folder's destructor removes it, along with anything already written
    // there.
    const std::optional<QString> viewed = CVItemEncryption::decryptFileForViewing(item, password, own.path(), error);
    if (!viewed)
        return false;
    // From here the folder must outlive this function; forget() or hideAll() removes it.
    own.setAutoRemove(false);
    // Entered before the refresh and the notification below, since whoever reacts to them finds
    // the copy through this map.
    m_viewed.insert(item->identifier(), *viewed);
    CVItemEditManager::sharedManager().setPasswordForItem(password, item);
    // The item now shows a different file, so the size and icon it had are out of date.
    item->invalidateSize();
    item->updateIconImage();
    platform::NotificationCenter::defaultCenter().postNotificationName(CVItem::CVItemFilenameDidChangeNotification, item);
    return true;
}

// Uses the password that viewItem left with the edit manager. The copy and its entry stay, so the
// item can be saved again and again while it is viewed.
bool CVItemViewing::saveViewedFile(CVItem* item, platform::Error* error)
{
    return CVItemEncryption::encryptViewedFile(item, viewedPath(item), CVItemEditManager::sharedManager().passwordForItem(item), error);
}

// Encrypts the copy into the item's file and then forgets it. An item that is null, not encrypted
// or not viewed counts as already hidden and gives true, so callers need not check first. If
// encryption fails, the copy, its entry and its password all stay, and the hiding can be tried
// again.
bool CVItemViewing::hideViewedFile(CVItem* item, platform::Error* error)
{
    // Tests the map and not isViewed(), which is false for a vanished copy; that case has to reach
    // the error below.
    if (!item || !item->isEncrypted() || !m_viewed.contains(item->identifier()))
        return true;
    const QString viewed = viewedPath(item);
    if (viewed.isEmpty()) {
        // With the copy gone there is nothing to encrypt, yet the entry and the password still
        // have to go; the item falls back to its encrypted file.
        forget(item);
        platform::setError(error, platform::Error::make(CVItemEncryption::ErrorDomain, CVItemEncryption::HideEncryptedFileFailed, QString(),
                                                        localizedString(QStringLiteral("Unable to hide the viewed item because the file doesn't exist."))));
        return false;
    }
    const QString password = CVItemEditManager::sharedManager().passwordForItem(item);
    if (!CVItemEncryption::encryptViewedFile(item, viewed, password, error))
        return false;
    forget(item);
    return true;
}

// Drops the entry, the password and the copy's folder, then refreshes the item. The item must not
// be null. This does not save anything, so the copy has to be encrypted beforehand if its content
// matters.
void CVItemViewing::forget(CVItem* item)
{
    // Taken out before the notification, so that observers asking for the viewed path already get
    // an empty one.
    const QString viewed = m_viewed.take(item->identifier());
    CVItemEditManager::sharedManager().removePasswordForItem(item);
    if (!viewed.isEmpty()) {
        const QString own = QFileInfo(viewed).absolutePath();
        // Guards the recursive removal: only a folder named by viewItem's pattern is deleted. For
        // a copy at "Viewing/item-Ab12Cd/Notes.pdf" that is "item-Ab12Cd"; a path lying directly
        // in "Viewing" would not match, and the folder shared by the other copies would stay.
        if (QFileInfo(own).fileName().startsWith(QLatin1String("item-")))
            QDir(own).removeRecursively();
    }
    item->invalidateSize();
    item->updateIconImage();
    platform::NotificationCenter::defaultCenter().postNotificationName(CVItem::CVItemFilenameDidChangeNotification, item);
}

std::optional<QString> CVItemViewing::askPasswordToHide(CVItem* item)
{
    CVEncryptionPasswordPanel panel;
    if (!panel.showPanelForRequestType(CVEncryptionPasswordPanel::ViewOneItem, item ? item->name() : QString()))
        return std::nullopt;
    return panel.password();
}

// Unlike hideViewedFile, this encrypts nothing and sends no notification for single items.
void CVItemViewing::hideAll()
{
    // Every save of a copy went into its item's file at once, so the copies hold nothing more: they go
    // with their passwords.
    m_viewed.clear();
    removeViewingFolder();
}

// Without an open library the answer is empty and error is left untouched, so an empty result does
// not imply that an error was set.
std::optional<QString> CVItemViewing::keychainPassword(platform::Error* error)
{
    const QString store = storeIdentifier();
    if (store.isEmpty())
        return std::nullopt;
    return CVItemEncryption::CVGetGenericPasswordFromKeychain(CVItemEncryption::keychainServiceName(store),
                                                              CVItemEncryption::keychainAccountName(), error);
}

bool CVItemViewing::saveKeychainPassword(const QString& password, platform::Error* error)
{
    const QString store = storeIdentifier();
    if (store.isEmpty())
        return false;
    return CVItemEncryption::CVSaveGenericPasswordToKeychain(CVItemEncryption::keychainServiceName(store),
                                                             CVItemEncryption::keychainAccountName(), password, error);
}

bool CVItemViewing::keepPasswordInKeychain(const QString& password, platform::Error* error)
{
    return saveKeychainPassword(password, error);
}

// Empty when the panel was not accepted, which callers treat as the user giving up and not as an
// error. That differs from an accepted empty password, which would come back as a value.
std::optional<QString> CVItemViewing::runPasswordPanel(int requestType, const QString& itemName, std::function<void(const QString&)> keep)
{
    CVEncryptionPasswordPanel panel(std::move(keep));
    if (!panel.showPanelForRequestType(requestType, itemName))
        return std::nullopt;
    return panel.password();
}

// -- The items pane's commands

bool CVLibraryItemEncryption::canEncrypt() const
{
    // False without an open store, the same condition under which the keychain functions give up.
    return !storeIdentifier().isEmpty();
}

bool CVLibraryItemEncryption::isBeingViewed(const CVItem* item) const
{
    return CVItemViewing::shared().isViewed(item);
}

std::optional<QString> CVLibraryItemEncryption::storedPassword() const
{
    return CVItemViewing::keychainPassword();
}

std::optional<QString> CVLibraryItemEncryption::runPasswordPanel(int requestType, const QString& itemName)
{
    // Forgets the password of an earlier panel, so that cancelling this one cannot lead to the old
    // one being saved later.
    m_passwordToKeep.clear();
    return CVItemViewing::runPasswordPanel(requestType, itemName, [this](const QString& password) { m_passwordToKeep = password; });
}

// Succeeds or fails with the encryption alone: trouble with the keychain afterwards is shown to
// the user but still gives true, because the file is already encrypted.
bool CVLibraryItemEncryption::encryptFileWithPassword(CVItem* item, const QString& password, platform::Error* error)
{
    if (!CVItemEncryption::encryptFileWithPassword(item, password, error))
        return false;
    // The password proved itself on a written and checked file: now the keychain may keep it.
    if (!m_passwordToKeep.isEmpty() && m_passwordToKeep == password) {
        // Cleared before the attempt, so one panel run leads to one save at most. When ten items
        // are encrypted with the same password, the first saves it and the other nine find nothing
        // to keep.
        m_passwordToKeep.clear();
        platform::Error trouble;
        // The save comes first in the condition, so it is tried even when the alert was shown
        // before; the flag only silences further alerts.
        if (!CVItemViewing::keepPasswordInKeychain(password, &trouble) && !m_keychainTroubleShown) {
            // Nothing else keeps the password: the user learns why it will be asked for again.
            m_keychainTroubleShown = true;
            runAlert(localizedString(QStringLiteral("The password could not be saved in the keychain.")),
                     platform::formatString(localizedString(QStringLiteral("%@ Corvale will ask for the password each time it needs it.")),
                                            trouble.localizedDescription()));
        }
    }
    return true;
}

// A viewed item is hidden first, so that changes in its copy reach the encrypted file before that
// file is decrypted. If hiding fails the item stays encrypted, and error carries the reason.
bool CVLibraryItemEncryption::decryptFileWithPassword(CVItem* item, const QString& password, platform::Error* error)
{
    if (CVItemViewing::shared().isViewed(item) && !CVItemViewing::shared().hideViewedFile(item, error))
        return false;
    return CVItemEncryption::decryptFileWithPassword(item, password, error);
}

// A null editor gives false, as the cast then yields null.
bool CVLibraryItemEncryption::isEncryptedItemEditor(const CVPlugInEditor* editor) const
{
    return dynamic_cast<const CVEncryptedItemEditor*>(editor) != nullptr;
}

// Also called by the handler that install() sets for the editor's View action. Returns silently
// without an item or when the panel is cancelled; only a failed viewing raises an alert.
void CVLibraryItemEncryption::viewItem(CVPlugInEditor* editor)
{
    CVItem* item = editor ? editor->item() : nullptr;
    if (!item)
        return;
    const std::optional<QString> password = runPasswordPanel(CVEncryptionPasswordPanel::ViewOneItem, item->name());
    if (!password)
        return;
    platform::Error error;
    if (!CVItemViewing::shared().viewItem(item, *password, &error))
        runAlert(platform::formatString(localizedString(QStringLiteral("Unable to view \"%@\".")), item->name()),
                 error.localizedDescription());
}

// True also when the item was not being viewed. On false the user has already seen the reason, so
// the caller need not report it again.
bool CVLibraryItemEncryption::hideViewedItem(CVItem* item)
{
    platform::Error error;
    if (CVItemViewing::shared().hideViewedFile(item, &error))
        return true;
    runAlert(platform::formatString(localizedString(QStringLiteral("Unable to hide the encrypted item \"%@\".")), item->name()),
             error.localizedDescription());
    return false;
}
