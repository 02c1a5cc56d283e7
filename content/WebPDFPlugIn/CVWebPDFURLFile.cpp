/*
 * Turns a pasteboard's web address into a placeholder and moves placeholders to and from disk. A
 * pasteboard passes through two steps: one picks a single address by type, the other accepts or
 * refuses it, so the rule for a usable address stands in one place. Reading reports no failure of
 * its own; callers tell it by the empty URL.
 */
#include "content/WebPDFPlugIn/CVWebPDFURLFile.h"

#include "content/BookmarkPlugIn/CVWebBookmarkFile.h"
#include "content/WebArchivePlugIn/CVWebArchiveURLFile.h"
#include "platform/data/KeyedArchiver.h"
#include "platform/data/KeyedUnarchiver.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"

#include <QFileInfo>
#include <QVariantMap>

namespace {

// These keys are the file format, shared by fromFile and writeToFile. With a changed key, files
// already on disk would read as if the value were missing.
const QString PlaceholderURLKey = QStringLiteral("URL");
const QString PlaceholderMinWidthKey = QStringLiteral("minWidth");
const QString PlaceholderMinHeightKey = QStringLiteral("minHeight");

// QUrl keeps schemes in lower case, so two exact comparisons are enough. A bare host name without
// a scheme fails, and so does a file URL.
bool isWebPDFAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty();
}

// The pasteboard's address, from the first of its types that holds one; text is taken as it stands.
QUrl webPDFPasteboardUrl(const platform::Pasteboard& pasteboard)
{
    using namespace platform;
    // The order of these tests is the order of preference. A bookmark type that is present decides
    // the answer even when its data turns out empty; only the plain URL type can give way to text.
    const QStringList types = pasteboard.types();
    if (types.contains(CVWebURLsWithTitlesPboardType)) {
        const QVariantList lists = pasteboard.propertyListForType(CVWebURLsWithTitlesPboardType).toList();
        // The first entry of the outer list is itself a list of addresses, and the first of those
        // is taken. value(0) gives an empty value for a missing entry, so odd data ends as an
        // empty URL.
        return QUrl(lists.value(0).toList().value(0).toString());
    }
    if (types.contains(CVOWDictionaryBookmarkPasteboardType)) {
        const QVariantList list = pasteboard.propertyListForType(CVOWDictionaryBookmarkPasteboardType).toList();
        return QUrl(list.value(0).toMap().value(QStringLiteral("address")).toString());
    }
    if (types.contains(PasteboardType::Url)) {
        const QUrl url = pasteboard.url();
        // A URL that is no web address, such as a file URL, gives way to text if there is some;
        // otherwise it is returned and the caller's test refuses it.
        if (isWebPDFAddress(url) || !types.contains(PasteboardType::String))
            return url;
    }
    if (types.contains(PasteboardType::String))
        return QUrl(pasteboard.stringForType(PasteboardType::String).trimmed());
    return {};
}

} // namespace

CVWebPDFURLFile CVWebPDFURLFile::fromFile(const QString& path)
{
    QStringList classes = platform::KeyedUnarchiver::valueClasses();
    const QVariant root = platform::KeyedUnarchiver::unarchiveObjectWithFile(path, classes, nullptr, 1 << 20);
    CVWebPDFURLFile file;
    // A root that is no dictionary is converted to a URL directly, and an invalid root converts to
    // an empty one.
    if (root.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap map = root.toMap();
        file.m_url = map.value(PlaceholderURLKey).toUrl();
        file.m_minWidth = map.value(PlaceholderMinWidthKey).toDouble();
        file.m_minHeight = map.value(PlaceholderMinHeightKey).toDouble();
    } else {
        file.m_url = root.toUrl();
    }
    return file;
}

bool CVWebPDFURLFile::isPlaceholderPath(const QString& path)
{
    return QFileInfo(path).suffix() == CVWebPDFURLFileExtension;
}

bool CVWebPDFURLFile::canInitWithPasteboard(const platform::Pasteboard& pasteboard)
{
    // This is a separate test from the one webPDFWithPasteboard makes, so a true here does not
    // replace checking that method's result for null.
    return CVWebArchiveURLFile::canInitWithPasteboard(pasteboard);
}

std::unique_ptr<CVWebPDFURLFile> CVWebPDFURLFile::webPDFWithPasteboard(const platform::Pasteboard& pasteboard)
{
    const QUrl url = webPDFPasteboardUrl(pasteboard);
    if (!isWebPDFAddress(url))
        return nullptr;
    return std::make_unique<CVWebPDFURLFile>(url);
}

QStringList CVWebPDFURLFile::webPDFPasteboardTypes() { return CVWebArchiveURLFile::webArchivePasteboardTypes(); }

bool CVWebPDFURLFile::writeToFile(const QString& path) const
{
    // The root written is the dictionary form even when the object was read from a file holding
    // the address alone.
    const QVariantMap root{{PlaceholderURLKey, m_url}, {PlaceholderMinWidthKey, m_minWidth}, {PlaceholderMinHeightKey, m_minHeight}};
    return platform::KeyedArchiver::archiveRootObject(root, path);
}
