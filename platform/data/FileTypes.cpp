/*
 * Answers what type a file, extension, MIME type or HFS code has, and what follows from that type:
 * its ancestors, extensions, description and icon. The rows below are indexed once into a
 * read-only table; lookups try it first and turn to Qt's MIME database for what it lacks. A type
 * outside the table gets an identifier with a dynamic prefix, from which later calls recover the
 * MIME type or extension by cutting the prefix off. parents() joins both sources into one graph,
 * which conformsTo() and iconName() climb. The functions that take a path go through
 * identifierForFile() and hand its result to those that take an identifier.
 */
#include "platform/data/FileTypes.h"

#include "platform/core/LocalizedString.h"
#include "platform/data/ContentTypeSniffer.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/data/Packages.h"

#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>

#include <mutex>

namespace platform {

namespace {

// Lists are separated by spaces; the first extension and MIME type are the preferred ones.
struct TableRow {
    const char* identifier;
    // Direct parents, each the identifier of another row; remoter ancestors are found by climbing,
    // so they need not be repeated here.
    const char* parents;
    // Written in lower case, because lookups lower-case the extension they are given before
    // searching.
    const char* extensions;
    const char* mimeTypes;
    const char* codes; // four-character HFS type codes, '_' standing for a space
    // An empty description makes kindDescription() use the MIME database's comment for the row's
    // first MIME type, if it has one.
    const char* description;
};

// Row order matters where two rows share a MIME type: "inode/directory" stands in both
// public.directory and public.folder, and belongs to the earlier, public.directory. For extensions
// and codes it is the other way round, a later row would replace an earlier one, so keep those
// unique.
const TableRow Rows[] = {
    {"public.item", "", "", "", "", "Item"},
    {"public.content", "", "", "", "", ""},
    {"public.composite-content", "public.content", "", "", "", ""},
    {"public.data", "public.item", "", "application/octet-stream", "", "Data"},
    {"public.directory", "public.item", "", "inode/directory", "", "Folder"},
    {"public.folder", "public.directory", "", "inode/directory", "", "Folder"},
    {"public.symlink", "public.item", "", "inode/symlink", "", "Alias"},
    {"com.apple.package", "public.directory", "", "", "", "Package"},
    {"com.apple.bundle", "public.directory", "bundle", "", "", "Bundle"},
    {"com.apple.application-bundle", "com.apple.bundle com.apple.package", "app", "", "", "Application"},
    {"com.apple.plugin", "com.apple.bundle com.apple.package", "plugin", "", "", "Plug-in"},
    {"com.apple.framework", "com.apple.bundle", "framework", "", "", "Framework"},
    {"public.text", "public.data public.content", "", "", "", "Text"},
    {"public.plain-text", "public.text", "txt text", "text/plain", "TEXT", "Plain Text Document"},
    {"public.utf8-plain-text", "public.plain-text", "", "", "", "Plain Text Document"},
    {"public.utf16-plain-text", "public.plain-text", "", "", "utxt", "Plain Text Document"},
    {"public.url-name", "public.utf8-plain-text", "", "", "", ""},
    {"public.rtf", "public.text", "rtf", "text/rtf application/rtf", "RTF_", ""},
    {"com.apple.rtfd", "com.apple.package public.composite-content", "rtfd", "", "",
     "Rich Text Format with Attachments (RTFD)"},
    {"com.apple.flat-rtfd", "public.data public.composite-content", "", "", "", "Rich Text Format with Attachments (RTFD)"},
    {"public.html", "public.text", "html htm shtml", "text/html", "HTML", ""},
    {"public.xml", "public.text", "xml", "application/xml text/xml", "", ""},
    {"public.source-code", "public.plain-text", "", "", "", "Source Code"},
    {"public.c-source", "public.source-code", "c", "text/x-csrc", "", ""},
    {"public.c-header", "public.source-code", "h", "text/x-chdr", "", ""},
    {"public.c-plus-plus-source", "public.source-code", "cpp cp cc cxx c++", "text/x-c++src", "", ""},
    {"public.c-plus-plus-header", "public.source-code", "hpp hh hxx", "text/x-c++hdr", "", ""},
    {"public.objective-c-source", "public.source-code", "m", "text/x-objcsrc", "", ""},
    {"public.objective-c-plus-plus-source", "public.source-code", "mm", "text/x-objc++src", "", ""},
    {"public.java-source", "public.source-code", "java", "text/x-java", "", ""},
    {"public.script", "public.source-code", "", "", "", "Script"},
    {"public.shell-script", "public.script", "sh command", "application/x-shellscript", "", ""},
    {"public.python-script", "public.script", "py", "text/x-python3 text/x-python", "", ""},
    {"public.perl-script", "public.script", "pl pm", "application/x-perl", "", ""},
    {"public.ruby-script", "public.script", "rb", "application/x-ruby", "", ""},
    {"public.php-script", "public.script", "php", "application/x-php", "", ""},
    {"com.netscape.javascript-source", "public.script", "js", "application/javascript text/javascript", "", ""},
    {"public.image", "public.data public.content", "", "", "", "Image"},
    {"public.jpeg", "public.image", "jpg jpeg jpe", "image/jpeg", "JPEG", ""},
    {"public.png", "public.image", "png", "image/png", "PNGf", ""},
    {"public.tiff", "public.image", "tiff tif", "image/tiff", "TIFF", ""},
    {"com.compuserve.gif", "public.image", "gif", "image/gif", "GIFf", ""},
    {"com.microsoft.bmp", "public.image", "bmp", "image/bmp", "BMPf", ""},
    {"public.jpeg-2000", "public.image", "jp2 j2k jpf", "image/jp2", "jp2_", ""},
    {"com.apple.pict", "public.image", "pict pct pic", "image/x-pict", "PICT", ""},
    {"com.apple.icns", "public.image", "icns", "image/x-icns", "icns", ""},
    {"com.microsoft.ico", "public.image", "ico", "image/vnd.microsoft.icon", "", ""},
    {"public.svg-image", "public.image", "svg", "image/svg+xml", "", ""},
    {"org.webmproject.webp", "public.image", "webp", "image/webp", "", ""},
    {"com.adobe.photoshop-image", "public.image", "psd", "image/vnd.adobe.photoshop", "8BPS", ""},
    {"public.audiovisual-content", "public.data public.content", "", "", "", ""},
    {"public.movie", "public.audiovisual-content", "", "", "", "Movie"},
    {"public.video", "public.movie", "", "", "", "Video"},
    {"com.apple.quicktime-movie", "public.movie", "mov qt", "video/quicktime", "MooV", ""},
    {"public.mpeg", "public.movie", "mpg mpeg", "video/mpeg", "", ""},
    {"public.mpeg-4", "public.movie", "mp4 mpeg4", "video/mp4", "mpg4", ""},
    {"public.avi", "public.movie", "avi", "video/x-msvideo", "", ""},
    {"org.webmproject.webm", "public.movie", "webm", "video/webm", "", ""},
    {"org.matroska.mkv", "public.movie", "mkv", "video/x-matroska", "", ""},
    {"public.audio", "public.audiovisual-content", "", "", "", "Audio"},
    {"public.mp3", "public.audio", "mp3", "audio/mpeg", "MPG3", ""},
    {"public.mpeg-4-audio", "public.audio", "m4a", "audio/mp4 audio/x-m4a", "M4A_", ""},
    {"com.microsoft.waveform-audio", "public.audio", "wav wave", "audio/x-wav audio/wav", "WAVE", ""},
    {"public.aiff-audio", "public.audio", "aiff aif", "audio/x-aiff", "AIFF", ""},
    {"public.aifc-audio", "public.audio", "aifc", "audio/x-aifc", "AIFC", ""},
    {"org.xiph.flac", "public.audio", "flac", "audio/flac", "", ""},
    {"org.xiph.ogg-vorbis", "public.audio", "ogg oga", "audio/x-vorbis+ogg audio/ogg", "", ""},
    {"com.adobe.pdf", "public.data public.composite-content", "pdf", "application/pdf", "PDF_", ""},
    {"com.apple.webarchive", "public.data public.composite-content", "webarchive", "application/x-webarchive", "",
     "Web Archive"},
    {"public.url", "public.data", "", "", "", "URL"},
    {"public.file-url", "public.url", "", "", "", "URL"},
    {"com.apple.web-internet-location", "public.data", "webloc", "", "ilht", "Web Internet Location"},
    {"public.email-message", "public.data public.content", "eml", "message/rfc822", "", ""},
    {"com.apple.mail.emlx", "public.email-message", "emlx", "", "", "Mail Message"},
    {"com.halvern.corvale.note", "com.apple.package public.composite-content", "cvnote", "", "", "Corvale Note"},
    {"com.halvern.corvale.encrypted-note", "public.data", "cvencryptnote", "", "", "Encrypted Note"},
    {"com.halvern.corvale.encrypted-document", "public.data", "cvencryptdocument", "", "", "Encrypted Document"},
    {"com.halvern.corvale.encrypted-image", "public.data", "cvencryptimage", "", "", "Encrypted Image"},
    {"com.halvern.corvale.encrypted-sound", "public.data", "cvencryptsound", "", "", "Encrypted Sound"},
    {"com.halvern.corvale.encrypted-movie", "public.data", "cvencryptmovie", "", "", "Encrypted Movie"},
    {"com.halvern.corvale.encrypted-bookmark", "public.data", "cvencryptbookmark", "", "", "Encrypted Bookmark"},
    {"com.halvern.corvale.encrypted-web-page", "public.data", "cvencryptwebpage", "", "", "Encrypted Web Page"},
    {"public.archive", "public.data", "", "", "", "Archive"},
    {"public.zip-archive", "public.archive", "zip", "application/zip", "", ""},
    {"com.microsoft.word.doc", "public.data public.composite-content", "doc", "application/msword", "W8BN", ""},
    {"org.openxmlformats.wordprocessingml.document", "public.data public.composite-content", "docx",
     "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "", ""},
    {"org.oasis-open.opendocument.text", "public.data public.composite-content", "odt",
     "application/vnd.oasis.opendocument.text", "", ""},
    {"com.apple.iwork.pages.pages", "com.apple.package public.composite-content", "pages", "", "", "Pages Document"},
    {"com.apple.iwork.keynote.key", "com.apple.package public.composite-content", "key", "", "", "Keynote Presentation"},
    {"com.apple.iwork.numbers.numbers", "com.apple.package public.composite-content", "numbers", "", "",
     "Numbers Spreadsheet"},
    {"com.apple.quartz-composition", "public.data", "qtz", "", "", "Quartz Composition"},
};

// What follows the prefix is the bare MIME name, so "dyn.mime.audio/x-foo" gives back
// "audio/x-foo" when the prefix length is cut off. No table identifier may begin with either
// prefix, since the prefix alone decides how an identifier is treated.
const QString DynamicMime = QStringLiteral("dyn.mime.");
const QString DynamicExtension = QStringLiteral("dyn.ext.");

// A table row unpacked into Qt strings, so that lookups need not split the lists again.
struct Type {
    QString identifier;
    QStringList parents;
    QStringList extensions;
    QStringList mimeTypes;
    QString description;
};

// Empty parts are skipped, so an empty column gives an empty list and not a list of one empty
// string, which would otherwise be indexed as a key.
QStringList split(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The rows indexed four ways: the full type by identifier, and the identifier by extension, MIME
// type and code. Nothing changes after construction, so threads can read it at the same time
// without a lock.
struct Table {
    QHash<QString, Type> types;
    QHash<QString, QString> byExtension;
    QHash<QString, QString> byMimeType;
    // Keyed by the code with its real spaces: the row text "PDF_" is stored as "PDF ".
    QHash<QString, QString> byCode;

    Table()
    {
        for (const TableRow& row : Rows) {
            Type type{QString::fromLatin1(row.identifier), split(row.parents), split(row.extensions), split(row.mimeTypes),
                      QString::fromLatin1(row.description)};
            // insert() replaces an existing entry, so an extension listed in two rows would go to
            // the later one.
            for (const QString& extension : type.extensions)
                byExtension.insert(extension, type.identifier);
            for (const QString& mime : type.mimeTypes) {
                // Abstract types share MIME types with concrete ones; the first row to name one owns it.
                if (!byMimeType.contains(mime))
                    byMimeType.insert(mime, type.identifier);
            }
            // Each code is taken by value because replace() changes it in place. The underscore
            // has to stand for the space in the rows, since a real one would be eaten by split().
            for (QString code : split(row.codes))
                byCode.insert(code.replace(QLatin1Char('_'), QLatin1Char(' ')), type.identifier);
            types.insert(type.identifier, type);
        }
    }
};

// Built on the first call. The language guarantees that a local static is initialised once even
// when several threads arrive together, and the others wait for it.
const Table& table()
{
    static const Table instance;
    return instance;
}

QMimeDatabase& mimeDatabase()
{
    static QMimeDatabase database;
    return database;
}

// Tries the type's main name, then its aliases, because the row may list a name that the installed
// database treats as an alias. Empty when the table has none of them.
QString tableIdentifierForMime(const QMimeType& mime)
{
    const Table& t = table();
    auto it = t.byMimeType.constFind(mime.name());
    if (it != t.byMimeType.constEnd())
        return it.value();
    for (const QString& alias : mime.aliases()) {
        it = t.byMimeType.constFind(alias);
        if (it != t.byMimeType.constEnd())
            return it.value();
    }
    return {};
}

// Prefers the table's identifier, so one format does not appear under both a table name and a
// dynamic one. An invalid type gives an empty string, which callers test for.
QString identifierForMime(const QMimeType& mime)
{
    if (!mime.isValid())
        return {};
    const QString known = tableIdentifierForMime(mime);
    if (!known.isEmpty())
        return known;
    return DynamicMime + mime.name();
}

// Parents of an identifier the table does not hold: its MIME ancestors, else its top-level media type.
QStringList dynamicParents(const QString& identifier)
{
    // An extension nobody knows says nothing of the contents, so it conforms to public.data and
    // through it to public.item.
    if (identifier.startsWith(DynamicExtension))
        return {FileTypes::Data};
    // An identifier of no known form has no parents, which ends the climb in conformsTo() and
    // iconName().
    if (!identifier.startsWith(DynamicMime))
        return {};
    const QMimeType mime = mimeDatabase().mimeTypeForName(identifier.mid(DynamicMime.size()));
    QStringList parents;
    for (const QString& parent : mime.parentMimeTypes()) {
        // Each MIME parent is translated back to an identifier, which links dynamic types into the
        // table: a type whose parent is text/plain gets public.plain-text and so also conforms to
        // public.text. Different MIME names may map to one identifier, hence the check for
        // duplicates.
        const QString parentIdentifier = identifierForMime(mimeDatabase().mimeTypeForName(parent));
        if (!parentIdentifier.isEmpty() && !parents.contains(parentIdentifier))
            parents.append(parentIdentifier);
    }
    // Reached when the database offers no usable parent. The part before the slash then decides,
    // "audio" for "audio/x-foo"; a name the database does not hold ends at public.data.
    if (parents.isEmpty()) {
        const QString media = mime.name().section(QLatin1Char('/'), 0, 0);
        if (media == QLatin1String("text"))
            parents.append(FileTypes::PlainText);
        else if (media == QLatin1String("image"))
            parents.append(FileTypes::Image);
        else if (media == QLatin1String("video"))
            parents.append(FileTypes::Movie);
        else if (media == QLatin1String("audio"))
            parents.append(FileTypes::Audio);
        else
            parents.append(FileTypes::Data);
    }
    return parents;
}

// Lets kindDescription() tell an identifier from a bare extension. Dynamic identifiers pass by
// prefix alone; whether the database knows the rest is not checked here.
bool isKnownIdentifier(const QString& text)
{
    return table().types.contains(text) || text.startsWith(DynamicMime) || text.startsWith(DynamicExtension);
}

// Accepts "'PDF '" (six characters, quotes stripped) and "PDF " (four, unchanged). Any other
// length gives an empty string, which matches no code in the table. Trailing spaces are part of a
// code, so callers must not trim it.
QString codeFromText(QString code)
{
    if (code.size() == 6 && code.startsWith(QLatin1Char('\'')) && code.endsWith(QLatin1Char('\'')))
        code = code.mid(1, 4);
    return code.size() == 4 ? code : QString();
}

} // namespace

// Looks in the table, then in a cache of earlier answers, then asks the MIME database, and falls
// back to a dynamic extension identifier. The result is never empty: without an extension it is
// public.data.
QString FileTypes::identifierForExtension(const QString& extension)
{
    if (extension.isEmpty())
        return Data;
    // The table is searched in lower case, so "JPG" and "jpg" both give public.jpeg.
    const QString lower = extension.toLower();
    const QString known = table().byExtension.value(lower);
    if (!known.isEmpty())
        return known;
    // The type database answers for a name only after matching it against every pattern it knows: each
    // extension is asked once (an import types thousands of files of a few extensions).
    static std::mutex mutex;
    // Keyed by the extension as given, because the database is asked with that spelling: "FOO" and
    // "foo" take an entry each. Failed matches are stored too, so an unknown extension also costs
    // one search.
    static QHash<QString, QString> byName;
    {
        // The lock covers this lookup and is released before the slow search below. Two threads
        // may then search for the same extension at once; the second insert merely replaces the
        // first one's answer.
        std::lock_guard lock(mutex);
        const auto found = byName.constFind(extension);
        if (found != byName.constEnd())
            return *found;
    }
    // A made-up file name is enough, as only name patterns are matched and no file is opened. This
    // call returns an empty list when nothing matches, where the single-result lookups would
    // return the default type and hide that the extension is unknown.
    const QList<QMimeType> candidates = mimeDatabase().mimeTypesForFileName(QStringLiteral("x.") + extension);
    const QString identifier = candidates.isEmpty() ? DynamicExtension + lower : identifierForMime(candidates.first());
    std::lock_guard lock(mutex);
    byName.insert(extension, identifier);
    return identifier;
}

// The table is tried with the lower-cased name, so "Text/HTML" gives public.html. The database
// then resolves names and aliases that no row lists.
QString FileTypes::identifierForMimeType(const QString& mimeType)
{
    const QString known = table().byMimeType.value(mimeType.toLower());
    if (!known.isEmpty())
        return known;
    const QMimeType mime = mimeDatabase().mimeTypeForName(mimeType);
    // A name the database does not hold still gets an identifier of its own, so two unknown types
    // stay distinct. An empty name gives an empty identifier.
    if (!mime.isValid())
        return mimeType.isEmpty() ? QString() : DynamicMime + mimeType.toLower();
    return identifierForMime(mime);
}

QString FileTypes::identifierForHfsTypeCode(const QString& code)
{
    return table().byCode.value(codeFromText(code));
}

// Goes from cheap evidence to costly: folders are settled by extension and package check, files by
// extension, then by HFS code, and by reading the contents last. The order also sets precedence,
// so a known extension wins over a type code or contents that disagree.
QString FileTypes::identifierForFile(const QString& path)
{
    const QFileInfo info(path);
    // One look at the file tells both (an import asks this of every file it walks).
    bool isDirectory = false;
    if (!FileManager::defaultManager().fileExists(path, &isDirectory))
        return {};
    const QString suffix = info.suffix();
    if (isDirectory) {
        // Only the table is asked, since neither dynamic prefix can lead to a folder type. The
        // conformance check makes a folder called "trip.jpg" pass on to the package check and not
        // become public.jpeg, while "letter.rtfd" reaches public.directory through
        // com.apple.package and is accepted.
        const QString byExtension = table().byExtension.value(suffix.toLower());
        if (!byExtension.isEmpty() && conformsTo(byExtension, QStringLiteral("public.directory")))
            return byExtension;
        return Packages::isPackage(path) ? Package : Folder;
    }
    if (!suffix.isEmpty()) {
        // A dynamic extension identifier means that nobody knows the suffix, so it is not returned
        // yet: the code or the contents may still tell more.
        const QString byExtension = identifierForExtension(suffix);
        if (!byExtension.startsWith(DynamicExtension))
            return byExtension;
    }
    // A link's type is that of the file it names; any other path is read as it stands.
    const auto attributes = FileManager::defaultManager().attributesOfItem(info.isSymLink() ? info.canonicalFilePath() : path);
    // A missing code and a code of zero both count as no code.
    if (attributes && attributes->hfsTypeCode.value_or(0) != 0) {
        const QString byCode = identifierForHfsTypeCode(FileAttributes::stringFromCode(*attributes->hfsTypeCode));
        if (!byCode.isEmpty())
            return byCode;
    }
    // Typed by its contents without the type database's lock where that gives the database's answer.
    const std::optional<QString> sniffed = ContentTypeSniffer::mimeTypeNameForFile(path);
    // The sniffer supplies a MIME name when it can decide, and an empty optional sends the file to
    // the database. MatchContent leaves the file name out of it, because the extension has already
    // failed to give a type.
    const QMimeType byContent = sniffed ? mimeDatabase().mimeTypeForName(*sniffed)
                                        : mimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent);
    // The default type, application/octet-stream, means the contents were not recognised. It is
    // passed over so that the unknown extension survives: "data.zzq" becomes "dyn.ext.zzq", and a
    // file without a suffix public.data.
    if (byContent.isValid() && !byContent.isDefault())
        return identifierForMime(byContent);
    return suffix.isEmpty() ? Data : DynamicExtension + suffix.toLower();
}

// A table row with no parents, such as public.item, answers with its empty list and does not reach
// dynamicParents().
QStringList FileTypes::parents(const QString& identifier)
{
    const auto it = table().types.constFind(identifier);
    if (it != table().types.constEnd())
        return it->parents;
    return dynamicParents(identifier);
}

// Climbs breadth first from identifier until it meets type. An identifier conforms to itself, even
// one unknown to the table, while an empty string on either side conforms to nothing. The
// comparison is case-sensitive.
bool FileTypes::conformsTo(const QString& identifier, const QString& type)
{
    if (identifier.isEmpty() || type.isEmpty())
        return false;
    QSet<QString> seen;
    QStringList pending{identifier};
    while (!pending.isEmpty()) {
        const QString current = pending.takeFirst();
        if (current == type)
            return true;
        // Types can reach an ancestor by several routes: an application bundle comes to
        // public.directory through both bundle and package. Skipping what was seen avoids repeated
        // work and would also end a loop among the parents.
        if (seen.contains(current))
            continue;
        seen.insert(current);
        pending += parents(current);
    }
    return false;
}

// An abstract type such as public.image gives an empty list, and a dynamic extension gives back
// itself.
QStringList FileTypes::extensions(const QString& identifier)
{
    const auto it = table().types.constFind(identifier);
    if (it != table().types.constEnd())
        return it->extensions;
    if (identifier.startsWith(DynamicExtension))
        return {identifier.mid(DynamicExtension.size())};
    if (identifier.startsWith(DynamicMime)) {
        QStringList list;
        for (const QString& suffix : mimeDatabase().mimeTypeForName(identifier.mid(DynamicMime.size())).suffixes())
            list.append(suffix);
        return list;
    }
    return {};
}

QString FileTypes::preferredExtension(const QString& identifier)
{
    // The database names its preferred suffix explicitly, so it is asked for that and the first
    // entry of its suffix list is not relied on. Table types use the first extension in the row:
    // "jpg" for public.jpeg.
    if (identifier.startsWith(DynamicMime))
        return mimeDatabase().mimeTypeForName(identifier.mid(DynamicMime.size())).preferredSuffix();
    const QStringList list = extensions(identifier);
    return list.isEmpty() ? QString() : list.first();
}

QString FileTypes::preferredMimeType(const QString& identifier)
{
    const auto it = table().types.constFind(identifier);
    if (it != table().types.constEnd())
        return it->mimeTypes.isEmpty() ? QString() : it->mimeTypes.first();
    // The name is cut out without consulting the database, so a MIME type it does not know
    // survives the round trip through its identifier.
    if (identifier.startsWith(DynamicMime))
        return identifier.mid(DynamicMime.size());
    return {};
}

// A quote marks an HFS code, a known identifier is used as it is, and anything else is read as an
// extension. An unquoted code is therefore looked up as an extension.
QString FileTypes::kindDescription(const QString& identifierOrExtension)
{
    QString identifier;
    if (identifierOrExtension.contains(QLatin1Char('\'')))
        identifier = identifierForHfsTypeCode(identifierOrExtension);
    else if (isKnownIdentifier(identifierOrExtension))
        identifier = identifierOrExtension;
    else
        identifier = identifierForExtension(identifierOrExtension);
    if (identifier.isEmpty() || identifier.startsWith(DynamicExtension))
        return {};
    // The table's own description comes first and is localized here. A row without one, such as
    // public.png, takes the comment of its MIME type from the database.
    const auto it = table().types.constFind(identifier);
    if (it != table().types.constEnd() && !it->description.isEmpty())
        return localizedString(it->description);
    const QString mime = preferredMimeType(identifier);
    if (!mime.isEmpty()) {
        const QMimeType type = mimeDatabase().mimeTypeForName(mime);
        if (type.isValid())
            return type.comment();
    }
    return {};
}

QString FileTypes::kindDescriptionForFile(const QString& path)
{
    return kindDescription(identifierForFile(path));
}

// The tests run from the special to the general. A bare public.directory needs its own test
// because public.folder lies below it, and applications are tested before packages because they
// are packages too.
QString FileTypes::iconName(const QString& identifier)
{
    if (conformsTo(identifier, Folder) || identifier == QLatin1String("public.directory"))
        return QStringLiteral("folder");
    if (conformsTo(identifier, QStringLiteral("com.apple.application-bundle")))
        return QStringLiteral("application-x-executable");
    QString mime = preferredMimeType(identifier);
    if (mime.isEmpty() && conformsTo(identifier, Package))
        return QStringLiteral("package-x-generic");
    if (mime.isEmpty()) {
        // Abstract and package types borrow the icon of the nearest ancestor with a MIME type.
        QStringList pending = parents(identifier);
        QSet<QString> seen;
        // New parents join the end of the list, so nearer ancestors are tried first:
        // public.source-code has no MIME type, and its parent public.plain-text supplies
        // text/plain.
        while (mime.isEmpty() && !pending.isEmpty()) {
            const QString current = pending.takeFirst();
            if (seen.contains(current))
                continue;
            seen.insert(current);
            mime = preferredMimeType(current);
            pending += parents(current);
        }
    }
    // With no MIME type anywhere up the tree, the icon is that of application/octet-stream; the
    // literal name covers a database that does not hold the type asked for.
    const QMimeType type = mimeDatabase().mimeTypeForName(mime.isEmpty() ? QStringLiteral("application/octet-stream") : mime);
    return type.isValid() ? type.iconName() : QStringLiteral("application-octet-stream");
}

QIcon FileTypes::icon(const QString& identifier)
{
    const QString name = iconName(identifier);
    QIcon icon = QIcon::fromTheme(name);
    // A theme may lack the exact icon yet have one for the broad family. The generic name comes
    // from the type's own MIME type, so a type without one keeps the null icon.
    if (icon.isNull()) {
        const QMimeType type = mimeDatabase().mimeTypeForName(preferredMimeType(identifier));
        if (type.isValid())
            icon = QIcon::fromTheme(type.genericIconName());
    }
    return icon;
}

// A path with nothing there gives an empty identifier, for which iconName() ends at the
// application/octet-stream icon.
QIcon FileTypes::iconForFile(const QString& path)
{
    return icon(identifierForFile(path));
}

} // namespace platform
