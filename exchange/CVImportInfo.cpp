/*
 * Carries out one import request and applies the user's choices to the items it concerns.
 * performImport picks the route: items that already exist get their options at once, plain and
 * promised files go into a file import job, and a web link goes to the download service. Job and
 * download both receive a shared pointer to the request itself, so its options can still be read
 * while they hold it. The naming methods derive a default item name from whatever the request
 * holds. removeTemporaryFiles is the closing step for promised files and finds their folder by the
 * same token check as performImport.
 */
#include "exchange/CVImportInfo.h"

#include "exchange/CVDownloadService.h"
#include "exchange/CVFileCopyManager.h"
#include "exchange/CVFileImportJob.h"
#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVItem.h"
#include "model/CVLabel.h"
#include "model/CVLibraryManager.h"
#include "model/CVTag.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileManager.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool logging()
{
    return platform::UserDefaults::standardUserDefaults().boolForKey(CVFileCopyJob::CVFileImportLoggingKey);
}

QString withoutExtension(const QString& name)
{
    // Cuts at the last dot only, so "paper.v2.pdf" becomes "paper.v2".
    return QFileInfo(name).completeBaseName();
}

// The request's token names one folder under Imports, never a path.
QString safeToken(const QString& token)
{
    const QString name = HSExtensions::stringSanitizedForFileName(token);
    // ".." would name the parent of the Imports folder. The empty result makes performImport and
    // removeTemporaryFiles stop before they touch a folder.
    return name == QStringLiteral("..") ? QString() : name;
}

} // namespace

std::shared_ptr<CVImportInfo> CVImportInfo::importInfoWithType(quint64 importType)
{
    return std::make_shared<CVImportInfo>(importType);
}

CVImportInfo::CVImportInfo(quint64 importType)
    : m_importType(importType)
{
}

QString CVImportInfo::singleItemName() const
{
    return m_singleItemName.isEmpty() ? defaultSingleItemName() : m_singleItemName;
}

QString CVImportInfo::defaultSingleItemName() const
{
    switch (m_importType) {
    case Files:
        return m_filenames.isEmpty() ? QString() : withoutExtension(m_filenames.first());
    case PromisedFiles:
        return m_expectedFilenames.isEmpty() ? QString() : withoutExtension(m_expectedFilenames.first());
    case ActionLinkBookmark:
    case CreatedItems:
        return m_createdItems.isEmpty() ? QString() : withoutExtension(m_createdItems.first()->absoluteFilename());
    // The last part of the link's path names the item: "/docs/guide.html" gives "guide". A last
    // part of at most one character, as with "/" or "/a", says too little, so the host is used.
    case WebLink: {
        const QString last = QFileInfo(m_webContentURL.path()).fileName();
        const QString name = withoutExtension(last);
        return last.size() > 1 ? name : m_webContentURL.host();
    }
    default:
        return {};
    }
}

bool CVImportInfo::validateSingleItemName(QString& value) const
{
    if (value.isEmpty()) {
        value = defaultSingleItemName();
        return true;
    }
    // Storing no name keeps the item on its default. For a first file "Report.pdf" with no stored
    // name, "Report" comes back empty, while "" comes back as "Report" from the branch above.
    if (m_singleItemName.isEmpty() && value == defaultSingleItemName()) {
        value.clear();
        return true;
    }
    value = HSExtensions::stringSanitizedForFileName(value);
    return true;
}

void CVImportInfo::performImport()
{
    if (logging())
        util::logLine(QStringLiteral("Performing import"));
    // Comes before the switch because existing items win over the import type: whatever the type,
    // nothing is copied or downloaded for them.
    if (!m_createdItems.isEmpty()) {
        if (logging())
            util::logLine(QStringLiteral("Items already created, adding import options"));
        addOptionsToItems();
        return;
    }
    switch (m_importType) {
    case Files:
        startFileImportJob();
        return;
    case PromisedFiles: {
        const QString token = safeToken(m_importToken);
        // Without a usable token there is no folder to take files from; the break leads to the log
        // line at the end.
        if (token.isEmpty())
            break;
        const QString folder =
            QDir(CVLibraryManager::sharedManager().libraryImportsFolderPath()).filePath(token);
        // Rebuilt from the expected names, so paths set earlier are dropped. Each name is cut to
        // its last component before it is sanitised: "sub/a.pdf" becomes "a.pdf" directly in the
        // token's folder.
        m_filenames.clear();
        for (const QString& name : m_expectedFilenames) {
            const QString safe = HSExtensions::stringSanitizedForFileName(QFileInfo(name).fileName());
            if (!safe.isEmpty() && safe != QStringLiteral(".."))
                m_filenames << QDir(folder).filePath(safe);
        }
        // Overrides the operation set on the request. Only a move empties the folder, which
        // removeTemporaryFiles needs before it can remove it.
        m_fileImportOperationType = CVFileImportJob::Move;
        startFileImportJob();
        return;
    }
    case WebLink:
        startDownloadJob();
        return;
    default:
        break;
    }
    util::logLine(QStringLiteral("Unable to import items of type %1, because no items supplied").arg(m_importType));
}

void CVImportInfo::startFileImportJob()
{
    auto job = CVFileImportJob::importJobForFiles(m_filenames, m_targetGroup, m_fileImportOperationType);
    // shared_from_this throws unless a shared_ptr already owns the request, so make requests with
    // importInfoWithType and not on the stack.
    job->setImportInfo(shared_from_this());
    if (logging())
        util::logLine(QStringLiteral("Adding import job for filenames: %1 destinationGroup: %2 importOperationType: %3")
                          .arg(m_filenames.join(QStringLiteral(", ")),
                               m_targetGroup ? m_targetGroup->name() : QString())
                          .arg(m_fileImportOperationType));
    CVFileCopyManager::sharedManager().addJob(job);
}

void CVImportInfo::startDownloadJob()
{
    // Only web pages are fetched: a link of any other scheme could read local files or run a script.
    if (!CVGroupPasteboard::isAcceptableWebLink(m_webContentURL)) {
        // toDisplayString leaves out a password contained in the link, which keeps it out of the
        // log.
        util::logLine(QStringLiteral("Unable to import the web link %1: only http and https links are imported")
                          .arg(m_webContentURL.toDisplayString()));
        return;
    }
    CVDownloadService* downloads = CVDownloadService::shared();
    if (!downloads) {
        util::logLine(QStringLiteral("Unable to import the web link %1: there are no downloads").arg(m_webContentURL.toDisplayString()));
        return;
    }
    if (logging())
        util::logLine(QStringLiteral("Adding download job for URL: %1 destinationGroup: %2 action: %3")
                          .arg(m_webContentURL.toDisplayString(), m_targetGroup ? m_targetGroup->name() : QString())
                          .arg(m_webLinkImportAction));
    downloads->startDownload(shared_from_this());
}

void CVImportInfo::addOptionsToItems()
{
    // A folder target moves the items, skipping those already in it; any other kind of group just
    // has them added.
    if (auto* folder = dynamic_cast<CVFolder*>(m_targetGroup)) {
        for (CVItem* item : m_createdItems)
            if (item->folder() != folder)
                item->moveToFolder(folder, true);
    } else if (m_targetGroup) {
        m_targetGroup->addItems(m_createdItems);
    }
    // A single name fits one item only; with several items it is ignored. The path is read after
    // the move above, so uniqueness is checked in the directory the item reports by then.
    if (m_createdItems.size() == 1 && !m_singleItemName.isEmpty()) {
        CVItem* item = m_createdItems.first();
        const QFileInfo file(item->absoluteFilename());
        QString name = m_singleItemName;
        // With a visible extension the file's own is put back: "Report" for "scan.pdf" becomes
        // "Report.pdf". With a hidden one the name is set without it.
        if (!item->extensionHidden() && !file.suffix().isEmpty())
            name += QLatin1Char('.') + file.suffix();
        item->setName(HSExtensions::makeFilenameUniqueInDirectory(name, file.path()));
    }
    for (CVItem* item : m_createdItems) {
        if (m_label)
            item->setLabel(m_label);
        // A rating of 0 means none was chosen, so the item keeps the one it has.
        if (m_rating > 0.0)
            item->setRating(m_rating);
    }
    // Tags are resolved once, before the items are visited, so they all share the same tag
    // objects. An existing tag is preferred to making a second one of that name.
    QList<CVTag*> tags;
    for (const QString& name : m_tagNames) {
        CVTag* tag = CVTag::existingTagWithName(name);
        if (!tag)
            tag = CVTag::tagWithName(name);
        if (tag)
            tags << tag;
    }
    for (CVItem* item : m_createdItems) {
        if (!tags.isEmpty())
            item->addTags(tags);
        // Comments already on the item are kept, with the new text after a blank line.
        if (!m_comments.isEmpty())
            item->setComments(item->comments().isEmpty() ? m_comments
                                                         : item->comments() + QStringLiteral("\n\n") + m_comments);
    }
}

void CVImportInfo::removeTemporaryFiles()
{
    if (m_importType != PromisedFiles)
        return;
    const QString token = safeToken(m_importToken);
    if (token.isEmpty())
        return;
    // Only the folder goes, once the import has moved everything out of it: a file that was left out (it
    // had not arrived, or could not be imported) stays where its writer put it.
    QDir(CVLibraryManager::sharedManager().libraryImportsFolderPath()).rmdir(token);
}
