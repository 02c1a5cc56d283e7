/*
 * Turns a bookmarks file into entries in two stages: libxml2 parses the bytes into a node tree,
 * then readFile goes over the children of the body and hands their lists to CVBookmarkFileWalker.
 * The walker flattens a list into a sequence of nodes and reads that into links, descriptions and
 * folders, going back to readList for a folder's own list. Entries land in the list passed down
 * the calls, while the counts go straight into the reader, so one reader must not serve two
 * readings at once.
 */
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

// A null node answers false, so callers can pass the result of a failed lookup unchecked. Case is
// ignored: "DL" matches "dl".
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

// A missing attribute ends up as an empty string, since fromUtf8 accepts null, so callers cannot
// tell it from an empty one.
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

    // The HTML reader closes entries late: an entry can hold the entries after it, and a folder's list
    // can follow its heading's entry or the entry that holds it. The entries of a list are therefore
    // taken in document order, flattened, with the lists that stand between them; paragraphs the
    // reader put around entries are looked through.
    static void flatten(const xmlNode* node, QList<const xmlNode*>& sequence)
    {
        for (const xmlNode* child = node ? node->children : nullptr; child; child = child->next) {
            if (isElement(child, "p")) {
                flatten(child, sequence);
            } else if (isElement(child, "dl")) {
                sequence << child;
            } else if (isElement(child, "dt") || isElement(child, "dd")) {
                // The entry goes in before what it holds, which keeps document order: an entry A
                // that holds B, which holds C, yields A, B, C.
                sequence << child;
                flattenEntry(child, sequence);
            }
        }
    }

    // What an entry holds after itself: the entries and lists the reader nested in it.
    static void flattenEntry(const xmlNode* entry, QList<const xmlNode*>& sequence)
    {
        // A heading's nested list is kept out of the sequence because readSequence finds it
        // through lastChildNamed; adding it here would read its entries a second time, into the
        // parent.
        const bool heading = isElement(firstElementChild(entry), "h3");
        for (const xmlNode* inner = entry->children; inner; inner = inner->next) {
            if (isElement(inner, "p")) {
                flatten(inner, sequence);
            } else if (isElement(inner, "dt") || isElement(inner, "dd")) {
                sequence << inner;
                flattenEntry(inner, sequence);
            } else if (isElement(inner, "dl") && !heading) {
                sequence << inner;
            }
        }
    }

    void readList(const xmlNode* list, QList<CVBookmarkFileReader::Entry>& entries)
    {
        QList<const xmlNode*> sequence;
        flatten(list, sequence);
        readSequence(sequence, entries);
    }

    void readSequence(const QList<const xmlNode*>& sequence, QList<CVBookmarkFileReader::Entry>& entries)
    {
        for (qsizetype index = 0; index < sequence.size(); ++index) {
            if (cancelled())
                return;
            const xmlNode* node = sequence[index];
            const xmlNode* first = firstElementChild(node);
            if (isElement(node, "dl")) {
                // A list no heading claimed: its entries belong here.
                readList(node, entries);
            } else if (isElement(first, "h3")) {
                // The folder's list is looked for inside the entry first, then right after it. In
                // the second case the index moves past the list: with the heading at 0 and the
                // list at 1, the loop goes on at 2 and does not read the list again as unclaimed.
                const xmlNode* own = lastChildNamed(node, "dl");
                if (!own && index + 1 < sequence.size() && isElement(sequence[index + 1], "dl"))
                    own = sequence[++index];
                readFolder(first, own, entries);
            } else if (isElement(node, "dt") && isElement(first, "a")) {
                readLink(first, entries);
            } else if (isElement(node, "dd")) {
                describeLast(node, entries);
            }
        }
    }

    // The text goes to the newest entry at this level, which can be a folder. With no entry yet it
    // is dropped, and a later description replaces an earlier one.
    void describeLast(const xmlNode* dd, QList<CVBookmarkFileReader::Entry>& entries)
    {
        const QString text = textOf(dd);
        if (!text.isEmpty() && !entries.isEmpty())
            entries.last().description = text;
    }

    // A heading and its folder's list.
    void readFolder(const xmlNode* heading, const xmlNode* list, QList<CVBookmarkFileReader::Entry>& entries)
    {
        const QString name = textOf(heading);
        if (name.isEmpty())
            return;
        CVBookmarkFileReader::Entry folder;
        folder.isFolder = true;
        folder.name = name;
        // A null list flattens to nothing, so a heading without a list gives an empty folder.
        // Subfolders fill folder.items by the same route.
        readList(list, folder.items);
        entries << folder;
    }

    void readLink(const xmlNode* link, QList<CVBookmarkFileReader::Entry>& entries)
    {
        const QString address = attribute(link, "href");
        // StrictMode rejects malformed addresses instead of repairing them. A relative "page.html"
        // has no scheme and "mailto:" the wrong one, so both count as skipped, as does an address
        // without a host.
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
    // Results of an earlier reading are dropped first, so a reader can be used again and a refused
    // file does not show the previous file's entries.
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
    // UTF-8 text ordinarily holds no zero bytes, so one is taken as the sign of binary data. Text
    // in UTF-16 is refused by this test too.
    if (contents.contains('\0'))
        return refuse(localizedString("It is not a text file."));
    // RECOVER builds a tree even from broken markup, and NONET bars network access. The unique_ptr
    // frees the tree on each way out, which is fine because the entries hold copies of its
    // strings.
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
        // A cancelled reading still answers true, so the caller must ask its own check to tell a
        // partial result from a full one.
        if (walker.cancelled())
            return true;
        if (isElement(child, "h1")) {
            m_title = textOf(child);
        } else if (isElement(child, "dl") && !sawHeading) {
            sawList = true;
            walker.readList(child, m_items);
        } else if (isElement(child, "h3")) {
            // Once a heading stands directly in the body, lists are read only through the heading
            // before them. Without this flag the loop would meet the folder's list as the next
            // sibling and add its entries at the top level too.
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
