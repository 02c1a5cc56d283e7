#pragma once

#include "platform/core/Error.h"
#include "platform/core/Object.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace platform {
class Pasteboard;
class UndoManager;
} // namespace platform

inline const QString CVWebBookmarkFileExtension = QStringLiteral("webloc");
inline const QString CVFTPBookmarkFileExtension = QStringLiteral("ftploc");
inline const QString CVMailBookmarkFileExtension = QStringLiteral("mailloc");
inline const QString CVAFPBookmarkFileExtension = QStringLiteral("afploc");
inline const QString CVFileBookmarkFileExtension = QStringLiteral("fileloc");
inline const QString CVNewsBookmarkFileExtension = QStringLiteral("newsloc");
inline const QString CVVNCBookmarkFileExtension = QStringLiteral("vncloc");
inline const QString CVGenericBookmarkFileExtension = QStringLiteral("inetloc");
inline const QString CVURLFileExtension = QStringLiteral("url");
inline const QString CVWebURLsWithTitlesPboardType = QStringLiteral("WebURLsWithTitlesPboardType");
inline const QString CVOWDictionaryBookmarkPasteboardType = QStringLiteral("OWDictionaryBookmarkPasteboardType");
inline const QString CVURLNameUTType = QStringLiteral("public.url-name");
inline const QString CVWebBookmarkErrorDomain = QStringLiteral("CVWebBookmarkErrorDomain");

// One bookmark item's content: a name and a URL. Reads every bookmark file kind the library takes (the
// property-list form with its resource fork, either half alone, and ".url" files by their
// [InternetShortcut] section), writes the current form (a binary property list, and the resources
// 'drag', 'url ', 'TEXT' and 'urln' in the file's resource fork; ".url" files keep their own INI form),
// names new files, and moves bookmarks to and from pasteboards. No user interface; any thread, one
// object on one thread at a time.
//
// The resource fork (CVResourceFork, in the attribute "user.corvale.resource-fork") is read and written under
// one process-wide lock.
class CVWebBookmarkFile : public platform::Object {
public:
    static inline const QString NameKey = QStringLiteral("name");
    static inline const QString URLKey = QStringLiteral("URL");
    static inline const QString IconImageKey = QStringLiteral("iconImage");
    static inline const QString CanPreviewBookmarkKey = QStringLiteral("canPreviewBookmark");
    // The address put on pasteboards for a bookmark without one.
    static inline const QString PlaceholderURLString = QStringLiteral("http://localhost/");

    CVWebBookmarkFile() = default;
    explicit CVWebBookmarkFile(const QString& path);
    ~CVWebBookmarkFile() override;

    static bool canInitWithPasteboard(const platform::Pasteboard& pasteboard);
    static QStringList bookmarksPasteboardTypes();
    static QString fileExtensionForURL(const QUrl& url);
    static QStringList bookmarkFileTypes();
    static std::unique_ptr<CVWebBookmarkFile> bookmarkWithName(const QString& name, const QUrl& url);
    static std::unique_ptr<CVWebBookmarkFile> bookmarkWithFile(const QString& path);
    static bool writeBookmarkFiles(const QList<const CVWebBookmarkFile*>& bookmarks, platform::Pasteboard& pasteboard);
    static QList<std::shared_ptr<CVWebBookmarkFile>> bookmarksWithPasteboard(const platform::Pasteboard& pasteboard);

    // A copy with the same name and URL and no undo manager.
    std::unique_ptr<CVWebBookmarkFile> copy() const;

    // The stored name, or the URL's host when none is stored.
    QString name() const;
    std::optional<QString> storedName() const { return m_name; }
    // Line breaks and tabs become spaces, spaces and tabs at the ends go; undoable.
    void setName(const QString& name);
    QUrl URL() const { return m_url; }
    void setURL(const QUrl& url);
    platform::UndoManager* undoManager() const { return m_undoManager.get(); }
    void setUndoManager(std::shared_ptr<platform::UndoManager> undoManager) { m_undoManager = std::move(undoManager); }

    QIcon iconImage() const;
    QString suggestedFilename() const;
    bool canPreviewBookmark() const;

    bool validateName(QVariant& value, platform::Error* error) const;
    bool validateURL(QVariant& value, platform::Error* error) const;
    bool validateValueForKey(QVariant& value, const QString& key, platform::Error* error = nullptr) override;

    bool writeToFile(const QString& path) const;

    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

protected:
    const platform::KeyValueAccessors* accessors() const override;

private:
    void readURLFile(const QString& path);
    void readWeblocFile(const QString& path);
    bool writeURLFile(const QString& path) const;
    void setNameValue(const std::optional<QString>& name);
    QVariant nameValue() const;
    void setNameFromVariant(const QVariant& value);
    QVariant urlValue() const;
    void setURLFromVariant(const QVariant& value);

    std::optional<QString> m_name;
    QUrl m_url;
    std::shared_ptr<platform::UndoManager> m_undoManager;
};
