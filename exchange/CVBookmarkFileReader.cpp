#include "exchange/CVBookmarkFileReader.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"

#include <QFile>
#include <QUrl>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <memory>

using platform::localizedString;

namespace {

bool isElement(const xmlNode* node, const char* name)
{
    return node && node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

const xmlNode* firstElementChild(const xmlNode* node)
{
    for (const xmlNode* child = node ? node->children : nullptr; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            return child;
    return nullptr;
}

const xmlNode* nextElement(const xmlNode* node)
{
    for (const xmlNode* next = node ? node->next : nullptr; next; next = next->next)
        if (next->type == XML_ELEMENT_NODE)
            return next;
    return nullptr;
}

const xmlNode* lastChildNamed(const xmlNode* node, const char* name)
{
    const xmlNode* found = nullptr;
    for (const xmlNode* child = node ? node->children : nullptr; child; child = child->next)
        if (isElement(child, name))
            found = child;
    return found;
}

QString textOf(const xmlNode* node)
{
    xmlChar* content = xmlNodeGetContent(node);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(content)).simplified();
    xmlFree(content);
    return text;
}

QString attribute(const xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) {
        // Attribute names are kept as written; bookmark files write them in capitals.
        value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(QByteArray(name).toUpper().constData()));
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(value)).trimmed();
    xmlFree(value);
    return text;
}

} // namespace

struct CVBookmarkFileWalker {
    CVBookmarkFileReader& reader;

    bool cancelled() const { return reader.m_isCancelled && reader.m_isCancelled(); }

    // The entries of a list. Paragraphs the reader put around entries are looked through.
    void readList(const xmlNode* list, QList<CVBookmarkFileReader::Entry>& entries)
    {
        for (const xmlNode* child = list ? list->children : nullptr; child; child = child->next) {
            if (cancelled())
                return;
            if (isElement(child, "p")) {
                readList(child, entries);
            } else if (isElement(child, "dt") || isElement(child, "dd")) {
                const xmlNode* first = firstElementChild(child);
                if (isElement(first, "h3")) {
                    readFolder(first, child, entries);
                } else if (isElement(first, "a") && isElement(child, "dt")) {
                    readLink(first, entries);
                    // A description the reader nested in the entry, and a list of a folder that follows.
                    if (const xmlNode* dd = lastChildNamed(child, "dd"))
                        describeLast(dd, entries);
                } else if (isElement(child, "dd")) {
                    describeLast(child, entries);
                }
            }
        }
    }

    void describeLast(const xmlNode* dd, QList<CVBookmarkFileReader::Entry>& entries)
    {
        const QString text = textOf(dd);
        if (!text.isEmpty() && !entries.isEmpty())
            entries.last().description = text;
    }

    // A heading and its folder's list: a list inside the entry, or the one that follows the heading.
    void readFolder(const xmlNode* heading, const xmlNode* entry, QList<CVBookmarkFileReader::Entry>& entries)
    {
        const QString name = textOf(heading);
        if (name.isEmpty())
            return;
        CVBookmarkFileReader::Entry folder;
        folder.isFolder = true;
        folder.name = name;
        const xmlNode* list = lastChildNamed(entry, "dl");
        if (!list && isElement(nextElement(entry), "dl"))
            list = nextElement(entry);
        readList(list, folder.items);
        entries << folder;
    }

    void readLink(const xmlNode* link, QList<CVBookmarkFileReader::Entry>& entries)
    {
        const QString address = attribute(link, "href");
        const QUrl url(address, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (address.isEmpty() || !url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
            url.host().isEmpty()) {
            ++reader.m_skippedLinksCount;
            return;
        }
        CVBookmarkFileReader::Entry bookmark;
        bookmark.url = url.toString();
        bookmark.name = textOf(link);
        if (bookmark.name.isEmpty())
            bookmark.name = bookmark.url;
        bookmark.tags = attribute(link, "tags");
        entries << bookmark;
        ++reader.m_bookmarksCount;
    }
};

bool CVBookmarkFileReader::readFile(const QString& path, platform::Error* error)
{
    m_title.clear();
    m_items.clear();
    m_bookmarksCount = 0;
    m_skippedLinksCount = 0;
    const auto refuse = [&](const QString& reason) {
        platform::setError(error, platform::Error::make(CVImportBookmarksErrorDomain, CVImportBookmarksNotBookmarksFileError,
                                                        platform::formatString(localizedString("The file \"%@\" is not a bookmarks file."),
                                                                               path.section(QLatin1Char('/'), -1)),
                                                        reason));
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    const QByteArray contents = file.readAll();
    if (contents.contains('\0'))
        return refuse(localizedString("It is not a text file."));
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> document(
        htmlReadMemory(contents.constData(), int(contents.size()), nullptr, "UTF-8",
                       HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET),
        xmlFreeDoc);
    const xmlNode* html = document ? xmlDocGetRootElement(document.get()) : nullptr;
    const xmlNode* body = isElement(html, "html") ? lastChildNamed(html, "body") : nullptr;
    if (!body)
        return refuse(localizedString("It holds no bookmark list."));

    CVBookmarkFileWalker walker{*this};
    bool sawList = false;
    bool sawHeading = false;
    for (const xmlNode* child = body->children; child; child = child->next) {
        if (walker.cancelled())
            return true;
        if (isElement(child, "h1")) {
            m_title = textOf(child);
        } else if (isElement(child, "dl") && !sawHeading) {
            sawList = true;
            walker.readList(child, m_items);
        } else if (isElement(child, "h3")) {
            sawHeading = true;
            const QString name = textOf(child);
            if (name.isEmpty())
                continue;
            Entry folder;
            folder.isFolder = true;
            folder.name = name;
            const xmlNode* list = nextElement(child);
            walker.readList(isElement(list, "dl") ? list : nullptr, folder.items);
            m_items << folder;
        }
    }
    if (!sawList && !sawHeading)
        return refuse(localizedString("It holds no bookmark list."));
    return true;
}
