#pragma once

#include "shell/CVLibraryItemsController.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

class CVItem;
class CVPlugInEditor;

// Encrypted items being viewed. Viewing decrypts an item's file into the program's private viewing
// folder (mode 0700, under the per-user runtime folder: never beside the encrypted file, so nothing that
// walks the library finds it), and the item shows that copy while its store keeps naming the encrypted
// file. Every save of the copy is encrypted into the item's file at once, so a copy lost with the program
// loses nothing saved. The copy goes when the item is hidden (its preview or tab closed, the command),
// the viewing folder at quit and, after a crash, at the next start. The passwords of viewed items stay in
// the item edit manager's memory only. Main thread.
class CVItemViewing : public CVLibraryItemsController::ViewedItemEncryption {
public:
    static CVItemViewing& shared();
    // Clears what an earlier run left, installs the viewed-file locator, the editor's handler and the
    // pane's seam; idempotent.
    static void install();

    // The viewing folder (created 0700 on first use); empty when none can be made.
    static QString viewingFolder();
    // Removes the viewing folder and everything in it.
    static void removeViewingFolder();
    // At start: the copies an earlier run left (it was killed, or the machine stopped) go; their items'
    // files hold every change that run saved.
    static void cleanUpAfterEarlierRun() { removeViewingFolder(); }

    bool isBeingViewed(CVItem* item) override;
    bool isViewed(const CVItem* item) const;
    QString viewedPath(const CVItem* item) const;
    bool hideViewedFile(CVItem* item, platform::Error* error) override;
    std::optional<QString> askPasswordToHide(CVItem* item) override;

    // Decrypts the item for viewing with password.
    bool viewItem(CVItem* item, const QString& password, platform::Error* error);
    // The viewed copy was saved: its content goes into the encrypted file.
    bool saveViewedFile(CVItem* item, platform::Error* error);
    // Hides every viewed item (quit) and removes the folder.
    void hideAll();

    // The open library's keychain entry.
    static std::optional<QString> keychainPassword(platform::Error* error = nullptr);
    static bool saveKeychainPassword(const QString& password, platform::Error* error = nullptr);
    // The password panel. An encryption password the panel accepted goes to keep (none: nowhere).
    static std::optional<QString> runPasswordPanel(int requestType, const QString& itemName,
                                                   std::function<void(const QString&)> keep = {});
    // Saves a proven password in the keychain; false (error says why) when the keychain cannot keep it.
    static bool keepPasswordInKeychain(const QString& password, platform::Error* error);

private:
    CVItemViewing() = default;
    void forget(CVItem* item);

    // Item identifier to the viewed copy.
    QHash<QString, QString> m_viewed;
};

// The items pane's encryption commands on the real implementation.
class CVLibraryItemEncryption : public CVLibraryItemsController::ItemEncryption {
public:
    bool canEncrypt() const override;
    bool isBeingViewed(const CVItem* item) const override;
    std::optional<QString> storedPassword() const override;
    std::optional<QString> runPasswordPanel(int requestType, const QString& itemName) override;
    bool encryptFileWithPassword(CVItem* item, const QString& password, platform::Error* error) override;
    bool decryptFileWithPassword(CVItem* item, const QString& password, platform::Error* error) override;
    bool isEncryptedItemEditor(const CVPlugInEditor* editor) const override;
    void viewItem(CVPlugInEditor* editor) override;
    bool hideViewedItem(CVItem* item) override;

private:
    // The password the panel accepted with "remember in keychain": saved once an item was encrypted with it.
    QString m_passwordToKeep;
    // Whether this window told the user that the keychain cannot keep the password.
    bool m_keychainTroubleShown = false;
};
