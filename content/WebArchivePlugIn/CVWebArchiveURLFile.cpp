/*
 * Finds a web address on a pasteboard and stores it as a keyed archive whose root object is the
 * URL. The test and the factory both go through pasteboardUrl and isWebUrl, so they agree on what
 * can become a placeholder. Reading a file back applies no such check.
 */
#include "content/WebArchivePlugIn/CVWebArchiveURLFile.h"

#include "content/BookmarkPlugIn/CVWebBookmarkFile.h"
#include "platform/data/KeyedArchiver.h"
#include "platform/data/KeyedUnarchiver.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "util/CVStringToURLTransformer.h"

namespace {

bool isWebUrl(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty();
}

// The pasteboard's address, from the first of its types that holds one.
QUrl pasteboardUrl(const platform::Pasteboard& pasteboard)
{
    using namespace platform;
    const QStringList types = pasteboard.types();
    // The two bookmark types decide the result once present: an empty or malformed list gives an
    // empty URL, and the later types are not tried.
    if (types.contains(CVWebURLsWithTitlesPboardType)) {
        const QVariantList lists = pasteboard.propertyListForType(CVWebURLsWithTitlesPboardType).toList();
        return QUrl(lists.value(0).toList().value(0).toString());
    }
    if (types.contains(CVOWDictionaryBookmarkPasteboardType)) {
        const QVariantList list = pasteboard.propertyListForType(CVOWDictionaryBookmarkPasteboardType).toList();
        return QUrl(list.value(0).toMap().value(QStringLiteral("address")).toString());
    }
    if (types.contains(PasteboardType::Url)) {
        const QUrl url = pasteboard.url();
        // A URL that is not a web address, such as a file URL, gives way to the text when there is
        // some; without text it is returned as it is and left to isWebUrl to refuse.
        if (isWebUrl(url) || !types.contains(PasteboardType::String))
            return url;
    }
    if (types.contains(PasteboardType::String)) {
        const QString text = pasteboard.stringForType(PasteboardType::String).trimmed();
        return CVStringToURLTransformer().reverseTransformedValue(text).toUrl();
    }
    return {};
}

} // namespace

CVWebArchiveURLFile CVWebArchiveURLFile::fromFile(const QString& path)
{
    const QVariant root = platform::KeyedUnarchiver::unarchiveObjectWithFile(
        path, platform::KeyedUnarchiver::valueClasses(), nullptr, 1 << 20);
    // A root that is not a URL converts to an empty QUrl, so callers test the URL rather than a
    // separate error.
    return CVWebArchiveURLFile(root.toUrl());
}

bool CVWebArchiveURLFile::canInitWithPasteboard(const platform::Pasteboard& pasteboard)
{
    return isWebUrl(pasteboardUrl(pasteboard));
}

std::unique_ptr<CVWebArchiveURLFile> CVWebArchiveURLFile::webArchiveWithPasteboard(const platform::Pasteboard& pasteboard)
{
    // The same entry the test looks at, and only web addresses: the editor loads the page from there.
    const QUrl url = pasteboardUrl(pasteboard);
    if (!isWebUrl(url))
        return nullptr;
    return std::make_unique<CVWebArchiveURLFile>(url);
}

QStringList CVWebArchiveURLFile::webArchivePasteboardTypes()
{
    // Listed in the order in which pasteboardUrl tries them; keep the two in step.
    return {CVWebURLsWithTitlesPboardType, CVOWDictionaryBookmarkPasteboardType, platform::PasteboardType::Url,
            platform::PasteboardType::String};
}

bool CVWebArchiveURLFile::writeToFile(const QString& path) const
{
    return platform::KeyedArchiver::archiveRootObject(m_url, path);
}
