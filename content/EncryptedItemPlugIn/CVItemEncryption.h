#pragma once

#include "model/CVDualForkFile.h"
#include "platform/core/Error.h"

#include <QByteArray>
#include <QString>

#include <optional>

class CVItem;

// Encrypting, decrypting and re-encrypting one item's file.
//
// An encrypted item file is a keyed archive of a dictionary of three entries: the item's object URI
// ("URIRepresentationString"), the library store's identifier ("PersistentStoreID") and the ciphertext
// ("EncryptedData"): the framework's staged encryption (256-bit key) of the keyed archive of one
// CVDualForkFile snapshot of the item's file. The cipher carries no check of its own, so a password is
// taken for right only when what it decrypts decodes as such a snapshot.
//
// Every new file is written under a temporary name beside its final place, read back and decrypted again
// before it takes that place, and the item's store moves to it before the file it replaces is deleted:
// a failure at any step (a full disk, the program killed) leaves the item with a whole file that its
// store names. Passwords are never logged. Main thread (or the thread of the item's context).
namespace CVItemEncryption {

inline const QString ErrorDomain = QStringLiteral("Item Encryption");
enum ErrorCode : qint64 {
    EncryptionFailed = 10001,
    EncryptionWriteDataFailed = 10002,
    EncryptionEmptyPasswordError = 10003,
    DecryptionFailed = 10004,
    HideEncryptedFileFailed = 10005,
};

inline const QString URIRepresentationStringKey = QStringLiteral("URIRepresentationString");
inline const QString PersistentStoreIdentifierKey = QStringLiteral("PersistentStoreID");
inline const QString EncryptedDataKey = QStringLiteral("EncryptedData");

// The keychain entry of a library's encryption password.
inline const QString KeychainServicePrefix = QStringLiteral("Corvale Encryption");
QString keychainServiceName(const QString& storeIdentifier);
// The login user's short name.
QString keychainAccountName();
// The stored password, none when there is none or the keychain cannot be asked.
std::optional<QString> CVGetGenericPasswordFromKeychain(const QString& service, const QString& account,
                                                        platform::Error* error = nullptr);
bool CVSaveGenericPasswordToKeychain(const QString& service, const QString& account, const QString& password,
                                     platform::Error* error = nullptr);

QString encryptedFileExtensionForItemType(int itemType);
// Whether the name's extension begins with "cvencrypt" (case-sensitive).
bool isEncryptedFilename(const QString& nameOrPath);

struct EncryptedItemFile {
    QString uriRepresentation;
    QString storeIdentifier;
    QByteArray encryptedData;
};
// Reads an encrypted item file; none (DecryptionFailed) for anything that is not one.
std::optional<EncryptedItemFile> readEncryptedItemFile(const QString& path, platform::Error* error = nullptr);
// Writes the file atomically.
bool writeEncryptedItemFile(const EncryptedItemFile& file, const QString& path, platform::Error* error = nullptr);

// The snapshot in ciphertext; none with DecryptionFailed when the password does not open it.
std::optional<CVDualForkFile> decryptSnapshot(const QByteArray& ciphertext, const QString& password,
                                              platform::Error* error = nullptr);
// Re-encrypts the encrypted item file at path from one password to another (the password change): the
// new file is written beside it, read back and decrypted again, and then takes its place with its
// attributes; a large file goes in pieces, never held whole. The file is as it was after any failure.
enum class Reencryption { Reencrypted, Unreadable, WrongPassword, EncryptionFailed, WriteFailed };
Reencryption reencryptFile(const QString& path, const QString& oldPassword, const QString& newPassword,
                           platform::Error* error = nullptr);

// Replaces the item's file by an encrypted item file beside it.
bool encryptFileWithPassword(CVItem* item, const QString& password, platform::Error* error = nullptr);
// Restores the item's file from its encrypted item file and deletes that file.
bool decryptFileWithPassword(CVItem* item, const QString& password, platform::Error* error = nullptr);

// Viewing: the item's snapshot restored into folder (which the caller keeps private); the copy's path.
// The item keeps naming its encrypted file; encryptedFilename records that file's name.
std::optional<QString> decryptFileForViewing(CVItem* item, const QString& password, const QString& folder,
                                             platform::Error* error = nullptr);
// Writes the viewed copy at viewedPath, encrypted, over the item's encrypted file (its name stays).
bool encryptViewedFile(CVItem* item, const QString& viewedPath, const QString& password,
                       platform::Error* error = nullptr);

} // namespace CVItemEncryption
