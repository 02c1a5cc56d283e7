/*
 * Turns an item's file into an encrypted item file and back, and handles the plain copies made for
 * viewing. Regular files go through CVStreamedItemFile in pieces; packages, and encrypted files
 * too small to stream, are held in memory as one CVDualForkFile archive. Encrypting and decrypting
 * an item share one order of steps: write the new file, repoint the item, commit the store, delete
 * the old file, clean up, post the filename change. A failed step points the item back before the
 * new file is deleted. Viewing, and encrypting a viewed copy, leave the item's filename alone.
 */
#include "content/EncryptedItemPlugIn/CVItemEncryption.h"

#include "content/EncryptedItemPlugIn/CVStreamedItemFile.h"

#include "framework/DataExtensions.h"
#include "model/CVItem.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/data/KeyedArchiver.h"
#include "platform/data/KeyedUnarchiver.h"
#include "platform/data/LinkRecord.h"
#include "platform/desktop/Keychain.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStore.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "util/CVEncryptedFileExtensions.h"
#include "util/FileManagerExtensions.h"
#include "util/LogLine.h"
#include "util/ManagedObjectExtensions.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdio>

#include <pwd.h>
#include <unistd.h>

namespace CVItemEncryption {

namespace {

using HVNExtensions::HVN256BitKeyLength;

// The ciphertext of the largest snapshot archive, its padding and the dictionary around it.
constexpr qint64 MaximumEncryptedFileSize = CVDualForkFile::MaximumEncryptedArchiveSize + 64 * 1024;

platform::FileManager& files()
{
    return platform::FileManager::defaultManager();
}

// Builds an error in this module's domain with the text for code and keeps a cause when there is
// one. HideEncryptedFileFailed leaves the text empty here; encryptViewedFile, which reports that
// code, builds its own error.
platform::Error encryptionError(ErrorCode code, const platform::Error& underlying = {})
{
    QString text;
    switch (code) {
    case EncryptionFailed: text = QStringLiteral("Unable to encrypt the data."); break;
    case EncryptionWriteDataFailed: text = QStringLiteral("Unable to write the encrypted data."); break;
    case EncryptionEmptyPasswordError: text = QStringLiteral("Empty password supplied for encryption."); break;
    case DecryptionFailed: text = QStringLiteral("Invalid password. Unable to decrypt the data."); break;
    case HideEncryptedFileFailed: break;
    }
    platform::Error error = platform::Error::make(ErrorDomain, code, platform::localizedString(text));
    if (underlying)
        error.setUnderlyingError(underlying);
    return error;
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

QString nameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

// A name in folder that nothing uses and that nobody else picks: where a new file is written and checked
// before it takes its place.
QString temporaryPathBeside(const QString& path)
{
    // The folder must be that of the final path: a rename is a single step only within one file
    // system. The UUID keeps two runs on the same file apart, and the leading dot hides the
    // unfinished file.
    return QDir(folderOf(path))
        .filePath(QStringLiteral(".%1.%2.tmp").arg(nameOf(path), QUuid::createUuid().toString(QUuid::WithoutBraces)));
}

// Compares absolute paths as text without resolving symbolic links, so a link and its target count
// as two files. finishRepointing compares link records, where the records themselves matter and
// not what they point at.
bool sameFile(const QString& a, const QString& b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// The item's context takes what changed and forgets the undo steps (encryption cannot be undone); a
// context with a store writes it at once, so the store names the item's current file before any other
// file is deleted.
bool commitItem(CVItem* item, platform::Error* error)
{
    platform::ManagedObjectContext* context = item->managedObjectContext();
    if (!context)
        return true;
    // Pending changes are processed before the undo stack is emptied, so that any undo steps this
    // registers are removed with the rest.
    context->processPendingChanges();
    if (platform::UndoManager* undo = context->undoManager())
        undo->removeAllActions();
    const platform::PersistentStoreCoordinator* coordinator = context->persistentStoreCoordinator();
    // Without a store or unsaved changes there is nothing to write, which counts as success. Only
    // a failed save returns false, and nothing is reverted here: the caller has to set the item
    // back.
    if (!coordinator || coordinator->persistentStores().isEmpty() || !context->hasChanges())
        return true;
    return context->save(error);
}

void postFilenameChange(CVItem* item)
{
    platform::NotificationCenter::defaultCenter().postNotificationName(CVItem::CVItemFilenameDidChangeNotification, item);
}

// Gives the identifier of the first store of the item's context, for the dictionary of the
// encrypted file. Without a context, coordinator or store the result is a null string, which does
// not stop the encryption.
QString storeIdentifierOf(CVItem* item)
{
    platform::ManagedObjectContext* context = item->managedObjectContext();
    const platform::PersistentStoreCoordinator* coordinator = context ? context->persistentStoreCoordinator() : nullptr;
    if (!coordinator || coordinator->persistentStores().isEmpty())
        return QString();
    return coordinator->persistentStores().first()->identifier();
}

// Moves the checked file at temporary to path (replacing what is there); on any failure the temporary
// file goes and path is as it was.
bool placeCheckedFile(const QString& temporary, bool written, platform::Error writeError, const QString& path,
                      platform::Error* error)
{
    // A false value here means that the temporary file failed the caller's check: no move is
    // tried, and writeError keeps the caller's cause. The POSIX call is needed because
    // QFile::rename refuses a target that exists, while encryptViewedFile writes over the item's
    // current encrypted file.
    if (written) {
        // The new file takes the old one's place in one step (it lies beside it), so a stop at any moment
        // leaves one of the two whole at path.
        written = ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0;
        if (!written)
            writeError = platform::Error::make(ErrorDomain, EncryptionWriteDataFailed, QStringLiteral("The file could not be moved into place."));
    }
    // A failed check and a failed move both end here. The temporary file may already be gone,
    // since writeEncryptedFile deletes its own output on failure; removing it again does no harm.
    if (!written) {
        QFile::remove(temporary);
        util::logLine(platform::formatString(QStringLiteral("Error encrypting file %@ - unable to write encrypted data"), path));
        platform::setError(error, encryptionError(EncryptionWriteDataFailed, writeError));
        return false;
    }
    return true;
}

// Encrypts plaintext and writes it at path (replacing what is there), through a temporary file that is
// read back and decrypted again first: the file at path is either what was there or the checked new one.
bool writeCheckedEncryptedFile(const QByteArray& plaintext, const QString& password, EncryptedItemFile dictionary,
                               const QString& path, platform::Error* error)
{
    // An empty result is treated like a failed one, so that a dictionary without ciphertext is not
    // written.
    const std::optional<QByteArray> ciphertext = HVNExtensions::stagedEncryptUsingPassword(plaintext, password, HVN256BitKeyLength);
    if (!ciphertext || ciphertext->isEmpty()) {
        util::logLine(platform::formatString(QStringLiteral("Error encrypting file %@ - no encrypted data returned"), path));
        platform::setError(error, encryptionError(EncryptionFailed));
        return false;
    }
    // The parameter is a copy, so filling in the ciphertext leaves the caller's dictionary as it
    // was.
    dictionary.encryptedData = *ciphertext;
    const QString temporary = temporaryPathBeside(path);
    platform::Error writeError;
    bool written = writeEncryptedItemFile(dictionary, temporary, &writeError);
    if (written) {
        // The file as the disk holds it must give back the plaintext byte for byte.
        const std::optional<EncryptedItemFile> reread = readEncryptedItemFile(temporary, &writeError);
        // Decrypting what was read back tests the archive, the ciphertext and the password
        // together. If reading fails, writeError holds the reason; if only the comparison fails,
        // the final error carries no underlying cause.
        const std::optional<QByteArray> decrypted = reread
            ? HVNExtensions::stagedDecryptUsingPassword(reread->encryptedData, password, HVN256BitKeyLength)
            : std::nullopt;
        written = decrypted && *decrypted == plaintext;
    }
    return placeCheckedFile(temporary, written, writeError, path, error);
}

// A regular file is encrypted in pieces straight from the disk, and checked the same way.
bool writeCheckedStreamedFile(const QString& source, const CVDualForkFile& attributes, const QString& password,
                              const EncryptedItemFile& dictionary, const QString& path, platform::Error* error)
{
    const QString temporary = temporaryPathBeside(path);
    platform::Error writeError;
    // writeEncryptedFile reads its output back itself, so a true result already means a checked
    // file. Only the two names of the dictionary are used, because the ciphertext goes straight to
    // the disk.
    const bool written = CVStreamedItemFile::writeEncryptedFile(source, attributes, password, dictionary.uriRepresentation,
                                                                dictionary.storeIdentifier, temporary, &writeError);
    return placeCheckedFile(temporary, written, writeError, path, error);
}

void giveEncryptedFileAttributes(const QString& path, const CVDualForkFile& snapshot)
{
    // The encrypted file takes over the creation date of the original; the modification date is
    // not set here. The result is ignored, since by now the file is complete and in place.
    platform::FileAttributes attributes;
    attributes.extensionHidden = true;
    attributes.creationDate = snapshot.originalDateCreated();
    files().setAttributes(attributes, path);
}

// Points the item at a new file beside its current one (for a linked item: the link record, renamed after
// the new file, points at it) and has the store take that; the former link record goes. On failure the
// item and its link record are as they were.
struct Repointing {
    QString oldFilename;
    QString oldLinkRecord;
    QString newLinkRecord;
};

bool repointItem(CVItem* item, const QString& newPath, Repointing* done, platform::Error* error)
{
    // Recorded before anything can fail, so that undoRepointing may be called even after this
    // function has returned false.
    done->oldFilename = item->filename();
    if (item->isAlias()) {
        // For a linked item the library holds only the link record, while the file lies elsewhere.
        // The new record therefore gets its own unique name in the library folder, which can
        // differ from the name of the new file.
        done->oldLinkRecord = item->libraryAbsoluteFilename();
        const QString linkName = HSExtensions::makeFilenameUniqueInDirectory(nameOf(newPath), item->libraryDirectory());
        done->newLinkRecord = QDir(item->libraryDirectory()).filePath(linkName);
        // The record's path is already noted in done, so undoRepointing also clears away what a
        // failed write may leave there.
        if (!platform::LinkRecord::writeLink(newPath, done->newLinkRecord, error))
            return false;
        HSExtensions::setExtensionHidden(true, done->newLinkRecord);
        item->setFilename(linkName);
    } else {
        item->setFilename(nameOf(newPath));
    }
    return true;
}

void undoRepointing(CVItem* item, const Repointing& done)
{
    // Sets back the item and the link record, but not the store: the caller has to commit
    // afterwards, and delete the new file only then. For an item that is not linked newLinkRecord
    // is empty and no file is removed.
    item->setFilename(done.oldFilename);
    if (!done.newLinkRecord.isEmpty())
        files().removeItem(done.newLinkRecord);
    item->updateAbsoluteFilename();
}

void finishRepointing(CVItem* item, const Repointing& done)
{
    // Call this only after the store has taken the new name, because the former link record is
    // deleted for good. The comparison spares the new record should both paths be the same.
    if (!done.oldLinkRecord.isEmpty() && !sameFile(done.oldLinkRecord, done.newLinkRecord))
        files().removeItem(done.oldLinkRecord);
    item->updateAbsoluteFilename();
}

std::optional<CVDualForkFile> snapshotOfEncryptedFile(const QString& path, const QString& password,
                                                      platform::Error* error)
{
    // Holds ciphertext and plaintext whole in memory; restoreEncryptedFile turns to it only after
    // restoreFile has answered NotStreamable.
    const std::optional<EncryptedItemFile> file = readEncryptedItemFile(path, error);
    if (!file)
        return std::nullopt;
    return decryptSnapshot(file->encryptedData, password, error);
}

bool isStreamable(const QString& path)
{
    // QFileInfo follows links, so isFile is also true for a link to a file; the second test sends
    // links down the whole-file path. Folders, and so packages, fail the first test.
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

// The names in an encrypted item file, without holding a large one's ciphertext.
std::optional<EncryptedItemFile> readEncryptedItemFileNames(const QString& path)
{
    EncryptedItemFile names;
    // This succeeds only if the ciphertext is above the streaming threshold. Smaller files are
    // read whole below and their ciphertext is dropped, so both ways return the names alone.
    if (CVStreamedItemFile::readIdentifiers(path, &names.uriRepresentation, &names.storeIdentifier))
        return names;
    std::optional<EncryptedItemFile> file = readEncryptedItemFile(path);
    if (file)
        file->encryptedData.clear();
    return file;
}

// Restores the snapshot in the encrypted item file at encrypted to a new file in folder named after the
// encrypted file and the snapshot's extension: a large regular file in pieces, anything else whole. The
// restored file's path; none when the password is wrong or the file cannot be written.
std::optional<QString> restoreEncryptedFile(const QString& encrypted, const QString& password, const QString& folder,
                                            CVDualForkFile* restoredSnapshot, platform::Error* error)
{
    // An encrypted file named "Plan" plus its extension, with "pdf" in the snapshot, becomes
    // "Plan.pdf", or a variant of it if that name is taken. The extension comes out of the
    // decrypted data, so the joined name is sanitized before it becomes part of a path.
    const auto restoredName = [&](const CVDualForkFile& snapshot) {
        QString name = HSExtensions::stringByDeletingPathExtension(nameOf(encrypted));
        if (!snapshot.pathExtension().isEmpty())
            name += QLatin1Char('.') + snapshot.pathExtension();
        name = HSExtensions::stringSanitizedForFileName(name);
        return QDir(folder).filePath(HSExtensions::makeFilenameUniqueInDirectory(name, folder));
    };
    // The temporary file lies in the target folder and not beside the encrypted file, as the two
    // folders can differ when viewing. The final rename then stays within one folder.
    const QString temporary = QDir(folder).filePath(
        QStringLiteral(".%1.%2.tmp").arg(nameOf(encrypted), QUuid::createUuid().toString(QUuid::WithoutBraces)));
    platform::Error writeError;
    CVDualForkFile snapshot;
    switch (CVStreamedItemFile::restoreFile(encrypted, password, temporary, &snapshot, &writeError)) {
    // A wrong password is found before restoreFile creates anything, so there is no temporary file
    // to remove. The error is built anew to carry the localized text.
    case CVStreamedItemFile::Outcome::WrongPassword:
        platform::setError(error, encryptionError(DecryptionFailed));
        return std::nullopt;
    case CVStreamedItemFile::Outcome::Failed:
        break;
    case CVStreamedItemFile::Outcome::Restored: {
        const QString restored = restoredName(snapshot);
        // Unlike the POSIX rename, QFile::rename does not overwrite. A file that has appeared
        // under the chosen name in the meantime makes this step fail and is not lost.
        if (QFile::rename(temporary, restored)) {
            *restoredSnapshot = snapshot;
            return restored;
        }
        break;
    }
    // restoreFile gives this answer before writing anything, so the same temporary name is still
    // free. A failure to read or decrypt returns at once with the error that
    // snapshotOfEncryptedFile reports.
    case CVStreamedItemFile::Outcome::NotStreamable: {
        const std::optional<CVDualForkFile> whole = snapshotOfEncryptedFile(encrypted, password, error);
        if (!whole)
            return std::nullopt;
        const QString restored = restoredName(*whole);
        if (whole->writeToPath(temporary, &writeError) && QFile::rename(temporary, restored)) {
            *restoredSnapshot = *whole;
            return restored;
        }
        break;
    }
    }
    util::logLine(platform::formatString(QStringLiteral("Error decrypting file - %@ - unable to write original data to %@"), encrypted, folder));
    // Reached after a failed write or rename. writeError can be empty, for instance when only the
    // rename failed, and then the general restore error is reported.
    files().removeItem(temporary);
    platform::setError(error, writeError ? writeError : platform::Error::make(QStringLiteral("CVDualForkFileErrorDomain"), 10001, platform::localizedString(QStringLiteral("Unable to restore data fork."))));
    return std::nullopt;
}

} // namespace

// Joining the store's identifier to the prefix gives each library its own keychain entry, so that
// their passwords do not overwrite one another.
QString keychainServiceName(const QString& storeIdentifier)
{
    return platform::formatString(QStringLiteral("%@: %@"), KeychainServicePrefix, storeIdentifier);
}

QString keychainAccountName()
{
    // The name is looked up by user id first, so a changed USER variable does not lead to another
    // keychain entry. The variable serves only if the lookup gives no name.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

std::optional<QString> CVGetGenericPasswordFromKeychain(const QString& service, const QString& account, platform::Error* error)
{
    return platform::Keychain::genericPassword(service, account, error);
}

bool CVSaveGenericPasswordToKeychain(const QString& service, const QString& account, const QString& password, platform::Error* error)
{
    // An empty password is refused with error left untouched, so callers have to test the result
    // and not the error.
    if (password.isEmpty())
        return false;
    return platform::Keychain::setGenericPassword(service, account, password, error);
}

// Types without a case of their own share the document extension. The choice affects only the
// name: the extension of the original is kept in the snapshot and comes from there when the file
// is restored.
QString encryptedFileExtensionForItemType(int itemType)
{
    switch (itemType) {
    case 1: return CVEncryptedNoteFileExtension;
    case 3: return CVEncryptedImageFileExtension;
    case 4: return CVEncryptedSoundFileExtension;
    case 5: return CVEncryptedMovieFileExtension;
    case 6: return CVEncryptedBookmarkFileExtension;
    case 7: return CVEncryptedWebPageFileExtension;
    default: return CVEncryptedDocumentFileExtension;
    }
}

bool isEncryptedFilename(const QString& nameOrPath)
{
    // Taking the last path component first keeps a dot in a folder's name from counting as an
    // extension. An extension added to encryptedFileExtensionForItemType has to begin with this
    // prefix to be recognised here.
    return HSExtensions::pathExtension(nameOf(nameOrPath)).startsWith(QLatin1String("cvencrypt"));
}

std::optional<EncryptedItemFile> readEncryptedItemFile(const QString& path, platform::Error* error)
{
    // Kind and size are tested before unarchiving, so that a folder or an oversized file is not
    // loaded into memory.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MaximumEncryptedFileSize) {
        platform::setError(error, encryptionError(DecryptionFailed));
        return std::nullopt;
    }
    platform::Error readError;
    const QVariant root = platform::KeyedUnarchiver::unarchiveObjectWithFile(path, platform::KeyedUnarchiver::valueClasses(), &readError);
    const QVariantMap dictionary = root.toMap();
    const QVariant data = dictionary.value(EncryptedDataKey);
    // The types are compared exactly because QVariant converts silently: a string stored under the
    // data key would otherwise pass as bytes. Missing names are accepted and become empty strings;
    // only the ciphertext is required.
    if (root.metaType().id() != QMetaType::QVariantMap || data.metaType().id() != QMetaType::QByteArray) {
        platform::setError(error, encryptionError(DecryptionFailed, readError));
        return std::nullopt;
    }
    EncryptedItemFile file;
    file.uriRepresentation = dictionary.value(URIRepresentationStringKey).toString();
    file.storeIdentifier = dictionary.value(PersistentStoreIdentifierKey).toString();
    file.encryptedData = data.toByteArray();
    return file;
}

bool writeEncryptedItemFile(const EncryptedItemFile& file, const QString& path, platform::Error* error)
{
    // writeEncryptedFile builds the same dictionary for streamed files, and readEncryptedItemFile
    // and openOuterFile look up these keys. A change to the entries has to be made in all of them.
    const QVariantMap dictionary { { URIRepresentationStringKey, file.uriRepresentation },
                                   { PersistentStoreIdentifierKey, file.storeIdentifier },
                                   { EncryptedDataKey, file.encryptedData } };
    return platform::KeyedArchiver::archiveRootObject(dictionary, path, error);
}

std::optional<CVDualForkFile> decryptSnapshot(const QByteArray& ciphertext, const QString& password, platform::Error* error)
{
    // Empty ciphertext does not reach the cipher. A failed decryption, empty plaintext and bytes
    // that are no snapshot all give DecryptionFailed, so a damaged file looks like a wrong
    // password to the caller.
    const std::optional<QByteArray> plaintext =
        ciphertext.isEmpty() ? std::nullopt : HVNExtensions::stagedDecryptUsingPassword(ciphertext, password, HVN256BitKeyLength);
    if (!plaintext || plaintext->isEmpty()) {
        platform::setError(error, encryptionError(DecryptionFailed));
        return std::nullopt;
    }
    // A wrong password that slips past the padding check gives bytes that are no snapshot archive.
    std::optional<CVDualForkFile> snapshot = CVDualForkFile::fromArchivedData(*plaintext, nullptr, CVDualForkFile::MaximumEncryptedArchiveSize);
    if (!snapshot)
        platform::setError(error, encryptionError(DecryptionFailed));
    return snapshot;
}

std::optional<QByteArray> reencrypt(const QByteArray& ciphertext, const QString& oldPassword, const QString& newPassword, platform::Error* error)
{
    // The decoded snapshot is not used, only tested for: it keeps a wrong old password from
    // sealing meaningless bytes under the new one.
    const std::optional<QByteArray> plaintext =
        ciphertext.isEmpty() ? std::nullopt : HVNExtensions::stagedDecryptUsingPassword(ciphertext, oldPassword, HVN256BitKeyLength);
    if (!plaintext || !CVDualForkFile::fromArchivedData(*plaintext, nullptr, CVDualForkFile::MaximumEncryptedArchiveSize)) {
        platform::setError(error, platform::Error::make(ErrorDomain, EncryptionFailed, platform::localizedString(QStringLiteral("Invalid password. Unable to decrypt the data."))));
        return std::nullopt;
    }
    std::optional<QByteArray> result = HVNExtensions::stagedEncryptUsingPassword(*plaintext, newPassword, HVN256BitKeyLength);
    if (!result || result->isEmpty()) {
        platform::setError(error, encryptionError(EncryptionWriteDataFailed));
        return std::nullopt;
    }
    return result;
}

bool encryptFileWithPassword(CVItem* item, const QString& password, platform::Error* error)
{
    const QString original = item->absoluteFilename();
    if (password.isEmpty()) {
        util::logLine(platform::formatString(QStringLiteral("Error encrypting file %@ - empty password"), original));
        platform::setError(error, encryptionError(EncryptionEmptyPasswordError));
        return false;
    }
    // A regular file streams from the disk; a package is read whole.
    const bool streamed = isStreamable(original);
    platform::Error captureError;
    const std::optional<CVDualForkFile> snapshot = streamed ? CVDualForkFile::attributesOfRegularFile(original, &captureError)
                                                            : CVDualForkFile::fromPath(original, &captureError);
    // Stays empty for a streamed file, whose snapshot holds only attributes. The size tests below
    // therefore apply to whole archives alone; writeEncryptedFile makes its own for streamed
    // files.
    const QByteArray plaintext = snapshot && !streamed ? snapshot->archivedData() : QByteArray();
    if (!snapshot || (!streamed && (plaintext.isEmpty() || plaintext.size() > CVDualForkFile::MaximumEncryptedArchiveSize))) {
        util::logLine(platform::formatString(QStringLiteral("Error encrypting file %@ - no encrypted data returned"), original));
        platform::setError(error, encryptionError(EncryptionFailed, captureError));
        return false;
    }

    const QString folder = folderOf(original);
    // The original extension is dropped from the name, since the snapshot keeps it for the way
    // back. Making the name unique prevents another file in the folder from being replaced.
    QString name = HSExtensions::stringByDeletingPathExtension(nameOf(original)) + QLatin1Char('.')
                   + encryptedFileExtensionForItemType(item->itemType());
    name = HSExtensions::makeFilenameUniqueInDirectory(name, folder);
    const QString encrypted = QDir(folder).filePath(name);

    EncryptedItemFile dictionary;
    // Both names lie outside the ciphertext, so they can be read later without the password.
    dictionary.uriRepresentation = HSExtensions::URIRepresentationString(item);
    dictionary.storeIdentifier = storeIdentifierOf(item);
    // The item is still unchanged here, so a failure needs no rollback, and the helper has already
    // set the error.
    if (streamed ? !writeCheckedStreamedFile(original, *snapshot, password, dictionary, encrypted, error)
                 : !writeCheckedEncryptedFile(plaintext, password, dictionary, encrypted, error))
        return false;
    giveEncryptedFileAttributes(encrypted, *snapshot);

    // The store names the encrypted file before the plain one goes.
    Repointing repointing;
    platform::Error stepError;
    const bool wasEncrypted = item->isEncrypted();
    bool done = repointItem(item, encrypted, &repointing, &stepError);
    if (done) {
        item->setIsEncrypted(true);
        done = commitItem(item, &stepError);
    }
    // A failed removal counts only if the original is still there; if something else has deleted
    // it, the aim is reached. If it remains, a plain copy would lie beside the encrypted one, so
    // the whole operation is undone.
    if (done && !files().removeItem(original, &stepError) && QFileInfo::exists(original))
        done = false;
    if (!done) {
        // Item and store go back to the original before the encrypted file is deleted, so that the
        // store does not name a deleted file. Errors of this commit are dropped in favour of
        // stepError, the first cause.
        undoRepointing(item, repointing);
        item->setIsEncrypted(wasEncrypted);
        commitItem(item, nullptr);
        files().removeItem(encrypted);
        platform::setError(error, stepError ? stepError : encryptionError(EncryptionWriteDataFailed));
        return false;
    }
    // Nothing is rolled back from here on. The second commit stores what the cleanup changed in
    // the item, and observers are told last, when item and disk agree.
    finishRepointing(item, repointing);
    commitItem(item, nullptr);
    postFilenameChange(item);
    return true;
}

bool decryptFileWithPassword(CVItem* item, const QString& password, platform::Error* error)
{
    // For a linked item the encrypted file is the target of the link, otherwise the file in the
    // library. The restored file goes into the same folder.
    const QString encrypted = item->isAlias() ? item->aliasAbsoluteFilename() : item->libraryAbsoluteFilename();
    CVDualForkFile restoredSnapshot;
    const std::optional<QString> restoredPath = restoreEncryptedFile(encrypted, password, folderOf(encrypted), &restoredSnapshot, error);
    if (!restoredPath)
        return false;
    const QString restored = *restoredPath;
    const CVDualForkFile* snapshot = &restoredSnapshot;
    // The rename keeps the attributes the snapshot gave the file, except the dates a rename may touch.
    {
        platform::FileAttributes dates;
        dates.creationDate = snapshot->originalDateCreated();
        dates.modificationDate = snapshot->originalDateModified();
        files().setAttributes(dates, restored);
    }

    Repointing repointing;
    platform::Error stepError;
    // Kept for the rollback, because the item's own copy is cleared below.
    const QString encryptedName = item->encryptedFilename();
    bool done = repointItem(item, restored, &repointing, &stepError);
    if (done) {
        item->setIsEncrypted(false);
        item->setEncryptedFilename(QString());
        // Read from the disk after the dates were set, so the item describes the restored file and
        // no longer the encrypted one. If they cannot be read, the item keeps the attributes it
        // has.
        if (const std::optional<platform::FileAttributes> attributes = files().attributesOfItem(restored))
            item->setFileAttributes(attributes->toMap());
        done = commitItem(item, &stepError);
    }
    // The encrypted file goes only after the store names the restored one. As when encrypting, a
    // file that is already gone counts as removed.
    if (done && !files().removeItem(encrypted, &stepError) && QFileInfo::exists(encrypted))
        done = false;
    if (!done) {
        // The plain file is deleted last, after item and store name the encrypted file again.
        undoRepointing(item, repointing);
        item->setIsEncrypted(true);
        item->setEncryptedFilename(encryptedName);
        commitItem(item, nullptr);
        files().removeItem(restored);
        platform::setError(error, stepError);
        return false;
    }
    finishRepointing(item, repointing);
    commitItem(item, nullptr);
    postFilenameChange(item);
    return true;
}

std::optional<QString> decryptFileForViewing(CVItem* item, const QString& password, const QString& folder, platform::Error* error)
{
    const QString encrypted = item->isAlias() ? item->aliasAbsoluteFilename() : item->libraryAbsoluteFilename();
    CVDualForkFile snapshot;
    const std::optional<QString> viewed = restoreEncryptedFile(encrypted, password, folder, &snapshot, error);
    if (!viewed)
        return std::nullopt;
    // The result of the commit is ignored: the copy is complete and can be viewed even if the
    // store cannot save the name.
    item->setEncryptedFilename(nameOf(encrypted));
    commitItem(item, nullptr);
    return viewed;
}

bool encryptViewedFile(CVItem* item, const QString& viewedPath, const QString& password, platform::Error* error)
{
    const QString encrypted = item->isAlias() ? item->aliasAbsoluteFilename() : item->libraryAbsoluteFilename();
    // Tested before the password, so a missing copy is reported as such even when the password is
    // empty too.
    if (!QFileInfo::exists(viewedPath)) {
        platform::Error failure = platform::Error::make(ErrorDomain, HideEncryptedFileFailed, QString(),
            platform::localizedString(QStringLiteral("Unable to hide the viewed item because the file doesn't exist.")));
        platform::setError(error, failure);
        return false;
    }
    if (password.isEmpty()) {
        util::logLine(platform::formatString(QStringLiteral("Error encrypting file %@ - empty password"), viewedPath));
        platform::setError(error, encryptionError(EncryptionEmptyPasswordError));
        return false;
    }
    const bool streamed = isStreamable(viewedPath);
    platform::Error captureError;
    const std::optional<CVDualForkFile> snapshot = streamed ? CVDualForkFile::attributesOfRegularFile(viewedPath, &captureError)
                                                            : CVDualForkFile::fromPath(viewedPath, &captureError);
    const QByteArray plaintext = snapshot && !streamed ? snapshot->archivedData() : QByteArray();
    if (!snapshot || (!streamed && (plaintext.isEmpty() || plaintext.size() > CVDualForkFile::MaximumEncryptedArchiveSize))) {
        util::logLine(platform::formatString(QStringLiteral("Error encrypting file %@ - no encrypted data returned"), viewedPath));
        platform::setError(error, encryptionError(EncryptionFailed, captureError));
        return false;
    }
    EncryptedItemFile dictionary;
    // Names already in the encrypted file are kept, so writing back a viewed copy does not change
    // which item and store the file refers to. The item supplies them only if the file cannot be
    // read.
    if (const std::optional<EncryptedItemFile> current = readEncryptedItemFileNames(encrypted))
        dictionary = *current;
    else {
        dictionary.uriRepresentation = HSExtensions::URIRepresentationString(item);
        dictionary.storeIdentifier = storeIdentifierOf(item);
    }
    // The target is the item's current encrypted file, which stays whole until the checked one
    // replaces it. Its name does not change, so no repointing, commit or notification follows. The
    // viewed copy is not deleted here.
    if (streamed ? !writeCheckedStreamedFile(viewedPath, *snapshot, password, dictionary, encrypted, error)
                 : !writeCheckedEncryptedFile(plaintext, password, dictionary, encrypted, error))
        return false;
    giveEncryptedFileAttributes(encrypted, *snapshot);
    return true;
}

} // namespace CVItemEncryption
