#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class CVGroup;
class CVItem;
class CVLabel;

// The program's one import request: what is imported (paths, promised files still being written, a web
// link, or items already made), where it goes, and what the user set for the new items (one item name,
// label, rating, tags, comments). performImport carries it out: it gives created items the options at
// once, or hands the request to a file import job or (a web link) to the downloads, which give them to the
// items they make. Main thread.
//
// Promised files are always moved out of "Support/Imports/<token>", names sanitised so they stay in that
// folder, and the folder is removed after the move when nothing was left in it. Web links (http and https only) go to the downloads
// through CVDownloadService, which the web engine's downloads install; until then they are logged as not
// importable.
class CVImportInfo : public std::enable_shared_from_this<CVImportInfo> {
public:
    enum ImportType : quint64 { Files = 1, PromisedFiles = 2, ActionLinkBookmark = 3, WebLink = 4, CreatedItems = 5 };
    enum WebLinkImportAction : int { Bookmark = 0, WebArchive = 1, WebPDF = 2 };

    static std::shared_ptr<CVImportInfo> importInfoWithType(quint64 importType);
    explicit CVImportInfo(quint64 importType);

    quint64 importType() const { return m_importType; }
    void setImportType(quint64 type) { m_importType = type; }
    int fileImportOperationType() const { return m_fileImportOperationType; }
    void setFileImportOperationType(int type) { m_fileImportOperationType = type; }
    int webLinkImportAction() const { return m_webLinkImportAction; }
    void setWebLinkImportAction(int action) { m_webLinkImportAction = action; }
    // The stored name, or the default name the request suggests.
    QString singleItemName() const;
    void setSingleItemName(const QString& name) { m_singleItemName = name; }
    // The name the user chose, as stored (empty when none was chosen).
    QString preferredItemName() const { return m_singleItemName; }
    CVGroup* targetGroup() const { return m_targetGroup; }
    void setTargetGroup(CVGroup* group) { m_targetGroup = group; }
    CVLabel* label() const { return m_label; }
    void setLabel(CVLabel* label) { m_label = label; }
    double rating() const { return m_rating; }
    void setRating(double rating) { m_rating = rating; }
    QStringList tagNames() const { return m_tagNames; }
    void setTagNames(const QStringList& names) { m_tagNames = names; }
    QString comments() const { return m_comments; }
    void setComments(const QString& comments) { m_comments = comments; }
    QStringList filenames() const { return m_filenames; }
    void setFilenames(const QStringList& paths) { m_filenames = paths; }
    QUrl webContentURL() const { return m_webContentURL; }
    void setWebContentURL(const QUrl& url) { m_webContentURL = url; }
    QList<CVItem*> createdItems() const { return m_createdItems; }
    void setCreatedItems(const QList<CVItem*>& items) { m_createdItems = items; }
    QString importToken() const { return m_importToken; }
    void setImportToken(const QString& token) { m_importToken = token; }
    QStringList expectedFilenames() const { return m_expectedFilenames; }
    void setExpectedFilenames(const QStringList& names) { m_expectedFilenames = names; }
    QMap<QString, QByteArray> fileChecksums() const { return m_fileChecksums; }
    void setFileChecksums(const QMap<QString, QByteArray>& checksums) { m_fileChecksums = checksums; }
    bool showShelfWhenImporting() const { return m_showShelfWhenImporting; }
    void setShowShelfWhenImporting(bool show) { m_showShelfWhenImporting = show; }
    // Always true but for promised files, which are ready once all of them are complete.
    bool isReady() const { return m_importType != PromisedFiles || m_isReady; }
    void setIsReady(bool ready) { m_isReady = ready; }

    // Carries the request out (once).
    void performImport();
    // The single name as the user edits it: empty gives the default name; the unchanged default stores
    // no name; anything else is made safe as a file name. Always accepted.
    bool validateSingleItemName(QString& value) const;
    // Removes the promised files' folder under the library's Imports folder once it is empty (promised-file
    // requests only); files left in it are kept.
    void removeTemporaryFiles();

private:
    QString defaultSingleItemName() const;
    void startFileImportJob();
    // Hands an http or https link to the downloads (CVDownloadService); any other link is refused.
    void startDownloadJob();
    void addOptionsToItems();

    quint64 m_importType;
    int m_fileImportOperationType = 0;
    int m_webLinkImportAction = Bookmark;
    QString m_singleItemName;
    CVGroup* m_targetGroup = nullptr;
    CVLabel* m_label = nullptr;
    double m_rating = 0.0;
    QStringList m_tagNames;
    QString m_comments;
    QStringList m_filenames;
    QUrl m_webContentURL;
    QList<CVItem*> m_createdItems;
    QString m_importToken;
    QStringList m_expectedFilenames;
    QMap<QString, QByteArray> m_fileChecksums;
    bool m_showShelfWhenImporting = false;
    bool m_isReady = false;
};
