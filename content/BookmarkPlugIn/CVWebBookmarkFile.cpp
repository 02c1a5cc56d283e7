/*
 * Reads, edits and writes one bookmark, an address with an optional name, and converts lists of
 * them to and from a pasteboard. The constructor picks a reader by the file's extension: an
 * INI-like text file, or a resource fork with a property list to fall back on; writeToFile makes
 * the same choice. Addresses from files pass through parseURL and go out through encodedURL, so
 * the two must stay a matching pair. Changes to the name or address end in setNameValue or setURL,
 * which register undo and announce the change by key.
 */
#include "content/BookmarkPlugIn/CVWebBookmarkFile.h"

#include "content/BookmarkPlugIn/CVResourceFork.h"
#include "platform/core/Accessors.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UndoManager.h"
#include "platform/data/FileManager.h"
#include "platform/desktop/Workspace.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "util/StringExtensions.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <mutex>

namespace {

// Every resource-fork access of every bookmark, on any thread, goes through this lock.
std::mutex& resourceForkLock()
{
    // Created at the first call, which the language makes safe when several threads arrive at
    // once, and independent of the order in which other globals are set up.
    static std::mutex lock;
    return lock;
}

// When a bookmark is written, the URL and TEXT resources get the same bytes. Reading looks at the
// URL and name resources alone.
const quint32 DragType = CVResourceFork::code("drag");
const quint32 URLType = CVResourceFork::code("url ");
const quint32 TextType = CVResourceFork::code("TEXT");
const quint32 NameType = CVResourceFork::code("urln");

// Bytes up to the first zero byte (or, for a name, without the zero bytes that end it: the name itself may
// hold one), as UTF-8; nullopt when they do not decode.
enum class Zeros { End, Trail };
// For the bytes "a", 0, "b", 0 the result is "a" with End and "a", 0, "b" with Trail. Addresses
// are read with End, names with Trail.
std::optional<QString> decodeUtf8(QByteArray bytes, Zeros zeros = Zeros::End)
{
    if (zeros == Zeros::Trail) {
        while (bytes.endsWith('\0'))
            bytes.chop(1);
    } else if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0) {
        bytes.truncate(zero);
    }
    // The error flag is set by decoding, so it can be asked for only after the call below.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool hasPrefixIgnoringCase(const QString& string, const QString& prefix)
{
    return string.size() >= prefix.size() && string.startsWith(prefix, Qt::CaseInsensitive);
}

// Cuts at the last dot: "a.b.url" gives "a.b". A dot in first place does not count, so ".url"
// stays whole instead of giving an empty name.
QString baseNameOfFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// Builds the bytes of the "drag" resource: four 32-bit values, then four for each listed type,
// which makes 64 bytes with a name and 48 without. withName must agree with whether the caller
// also adds the name resource.
QByteArray dragTable(bool withName)
{
    QByteArray table;
    auto put = [&table](quint32 value) {
        // Shifting puts the highest byte first whatever the machine's own byte order: 256 becomes
        // 0, 0, 1, 0.
        const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        table.append(bytes, 4);
    };
    put(1);
    put(0);
    put(0);
    // This count must match the number of entries the loop below writes.
    put(withName ? 3 : 2);
    // The name type has to stay last, because the loop ends there when there is no name.
    for (quint32 type : {TextType, URLType, NameType}) {
        if (type == NameType && !withName)
            break;
        put(type);
        // The same number under which writeToFile adds the resource of each of these types.
        put(256);
        put(0);
        put(0);
    }
    return table;
}

// The address as a file keeps it. Fully encoded, a "#" inside the fragment would come back as "%23", a
// different address; the fragment is written with its delimiters as they are, so it reads back the same.
QString encodedURL(const QUrl& url)
{
    // Both ways out give plain ASCII, since spaces and non-ASCII characters are escaped in the
    // fragment too. The result therefore fits into a Latin-1 file without loss.
    if (!url.hasFragment())
        return url.toString(QUrl::FullyEncoded);
    return url.toString(QUrl::FullyEncoded | QUrl::RemoveFragment) + QLatin1Char('#')
        + url.fragment(QUrl::EncodeSpaces | QUrl::EncodeUnicode | QUrl::EncodeReserved);
}

// Strict parsing: a string with a blank in it is refused, not repaired. Failure is reported as an
// empty QUrl, which callers test with isEmpty().
QUrl parseURL(const QString& string)
{
    const QUrl url(string, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return QUrl();
    // An address holding what no address may (a noncharacter) reads as it will be written, escaped, so
    // that saving it and reading it back gives the same address.
    const QUrl written(encodedURL(url), QUrl::StrictMode);
    // The parsed address stands when its written form does not parse again.
    return written.isValid() && !written.isEmpty() ? written : url;
}

// The text of a .url file and the form it came in, so that writing it back keeps the other lines' bytes:
// UTF-16 by its byte order mark (or the zero bytes of ASCII text without one), UTF-8 when the bytes are
// valid UTF-8, otherwise Latin-1, which keeps every byte as it is.
struct URLFileText {
    enum class Form { Utf8, Utf16LE, Utf16BE, Latin1 };
    QString text;
    Form form = Form::Utf8;
    // Whether the file began with a mark. The mark is not part of the text, so encodeURLFile has
    // to put it back.
    bool byteOrderMark = false;
};

// Tries the forms from the surest sign to the weakest: a byte order mark, then the position of a
// zero byte among the first two, then valid UTF-8, and Latin-1 when nothing else fits.
URLFileText decodeURLFile(const QByteArray& bytes)
{
    URLFileText result;
    using Form = URLFileText::Form;
    // skip is the length of the mark, 2 or 0, and so also tells whether there was one.
    const auto utf16 = [&](Form form, qsizetype skip) {
        result.form = form;
        result.byteOrderMark = skip > 0;
        QStringDecoder decoder(form == Form::Utf16LE ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::Stateless);
        result.text = decoder(QByteArrayView(bytes).sliced(skip));
    };
    if (bytes.startsWith("\xff\xfe")) {
        utf16(Form::Utf16LE, 2);
    } else if (bytes.startsWith("\xfe\xff")) {
        utf16(Form::Utf16BE, 2);
    } else if (bytes.size() >= 2 && bytes[0] != '\0' && bytes[1] == '\0') {
        // No mark, but the text starts with an ASCII character: "[" is 5B 00 in little-endian
        // order and 00 5B in big-endian order.
        utf16(Form::Utf16LE, 0);
    } else if (bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] != '\0') {
        utf16(Form::Utf16BE, 0);
    } else {
        const bool bom = bytes.startsWith("\xef\xbb\xbf");
        // Stateless makes a sequence that is cut off at the end of the bytes count as an error as
        // well, so such a file is taken as Latin-1.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        result.text = decoder(QByteArrayView(bytes).sliced(bom ? 3 : 0));
        result.byteOrderMark = bom;
        // Starts again from all the bytes, including the three that may have been skipped as a
        // mark. They are now part of the text, so the flag must be cleared or they would be
        // written twice.
        if (decoder.hasError()) {
            result.text = QString::fromLatin1(bytes);
            result.form = Form::Latin1;
            result.byteOrderMark = false;
        }
    }
    return result;
}

// The inverse of decodeURLFile. It takes just the encoding and the mark from form; form.text is
// ignored in favour of the edited text. A form built by default means UTF-8 without a mark, which
// is what a new file gets.
QByteArray encodeURLFile(const QString& text, const URLFileText& form)
{
    using Form = URLFileText::Form;
    switch (form.form) {
    case Form::Utf16LE:
    case Form::Utf16BE: {
        QStringEncoder encoder(form.form == Form::Utf16LE ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
                               form.byteOrderMark ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
        return encoder(text);
    }
    case Form::Latin1:
        // One byte for each character, the exact reverse of fromLatin1, so lines that were not
        // touched get their bytes back.
        return text.toLatin1();
    case Form::Utf8:
        break;
    }
    return (form.byteOrderMark ? QByteArray("\xef\xbb\xbf") : QByteArray()) + text.toUtf8();
}

} // namespace

CVWebBookmarkFile::CVWebBookmarkFile(const QString& path)
{
    if (QFileInfo(path).suffix() == CVURLFileExtension)
        readURLFile(path);
    else
        readWeblocFile(path);
}

CVWebBookmarkFile::~CVWebBookmarkFile() = default;

// The table is built once and shared by all bookmarks. It extends the base class's table, and
// access by key goes through the QVariant versions of the getters and setters, where an invalid
// variant stands for "no value". CanPreviewBookmarkKey has no setter because it is computed from
// the address.
const platform::KeyValueAccessors* CVWebBookmarkFile::accessors() const
{
    static const platform::Accessors<CVWebBookmarkFile> table =
        platform::Accessors<CVWebBookmarkFile>(platform::Object::accessors())
            .property(NameKey, &CVWebBookmarkFile::nameValue, &CVWebBookmarkFile::setNameFromVariant)
            .property(URLKey, &CVWebBookmarkFile::urlValue, &CVWebBookmarkFile::setURLFromVariant)
            .property(CanPreviewBookmarkKey, &CVWebBookmarkFile::canPreviewBookmark);
    return &table;
}

// The icon and the preview flag are worked out from the address's scheme and have no change
// notices of their own; observers learn of them through URLKey.
QStringList CVWebBookmarkFile::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    if (key == IconImageKey || key == CanPreviewBookmarkKey)
        return {URLKey};
    // The name falls back to the host.
    if (key == NameKey)
        return {URLKey};
    return platform::Object::keyPathsForValuesAffectingValueForKey(key);
}

// A null string from name() means there is neither a name nor a host, and becomes an invalid
// variant. An empty name that was set is still a value.
QVariant CVWebBookmarkFile::nameValue() const
{
    const QString shown = name();
    return shown.isNull() ? QVariant() : QVariant(shown);
}

// No value removes the bookmark's own name, so that name() shows the host again. This is different
// from setting an empty string, which would hide the host.
void CVWebBookmarkFile::setNameFromVariant(const QVariant& value)
{
    if (value.isValid() && !value.isNull())
        setName(value.toString());
    else
        setNameValue(std::nullopt);
}

QVariant CVWebBookmarkFile::urlValue() const { return m_url.isEmpty() ? QVariant() : QVariant(m_url); }

// A string is parsed in QUrl's tolerant mode here, unlike the addresses read from files, which go
// through the strict parseURL.
void CVWebBookmarkFile::setURLFromVariant(const QVariant& value)
{
    setURL(value.typeId() == QMetaType::QString ? QUrl(value.toString()) : value.toUrl());
}

// Looks at the types and a little of the data without creating bookmarks. The refusals must come
// before the acceptances, because a refused pasteboard may offer a URL as well.
bool CVWebBookmarkFile::canInitWithPasteboard(const platform::Pasteboard& pasteboard)
{
    using namespace platform;
    const QStringList types = pasteboard.types();
    const QUrl url = types.contains(PasteboardType::Url) ? pasteboard.url() : QUrl();
    if (types.contains(QStringLiteral("MV Super-secret message transfer pasteboard type")))
        return false;
    if (url.scheme() == QLatin1String("x-postbox-message"))
        return false;
    if (types.contains(QStringLiteral("CVItemLinkPboardType")))
        return false;
    if (types.contains(CVWebURLsWithTitlesPboardType) || types.contains(PasteboardType::Url)
        || types.contains(PasteboardType::PublicUrl))
        return true;
    if (types.contains(CVOWDictionaryBookmarkPasteboardType)) {
        const QVariantList list = pasteboard.propertyListForType(CVOWDictionaryBookmarkPasteboardType).toList();
        // The first entry decides for the whole list; bookmarksWithPasteboard later skips entries
        // whose address is empty.
        return !list.isEmpty() && !list.first().toMap().value(QStringLiteral("address")).toString().isEmpty();
    }
    if (types.contains(PasteboardType::String)) {
        const QString text = pasteboard.stringForType(PasteboardType::String);
        if ((!text.contains(QLatin1String("://")) && !text.contains(QLatin1Char('@'))) || text.contains(QLatin1Char(' ')))
            return false;
        return !parseURL(text).isEmpty();
    }
    return false;
}

QStringList CVWebBookmarkFile::bookmarksPasteboardTypes()
{
    return {CVWebURLsWithTitlesPboardType, CVOWDictionaryBookmarkPasteboardType, platform::PasteboardType::Url,
            platform::PasteboardType::String};
}

// Compares by prefix, so "https" matches "http" and gets the web extension. A scheme that is not
// in the table, or an empty one, gets the generic extension.
QString CVWebBookmarkFile::fileExtensionForURL(const QUrl& url)
{
    const QString scheme = url.scheme();
    static const std::pair<const char*, const QString*> table[] = {
        {"http", &CVWebBookmarkFileExtension}, {"ftp", &CVFTPBookmarkFileExtension},
        {"mailto", &CVMailBookmarkFileExtension}, {"afp", &CVAFPBookmarkFileExtension},
        {"file", &CVFileBookmarkFileExtension}, {"news", &CVNewsBookmarkFileExtension},
    };
    for (const auto& [prefix, extension] : table) {
        if (hasPrefixIgnoringCase(scheme, QString::fromLatin1(prefix)))
            return *extension;
    }
    return CVGenericBookmarkFileExtension;
}

// Holds each extension fileExtensionForURL can return, plus the one for URL files. An extension
// added to that table belongs here too.
QStringList CVWebBookmarkFile::bookmarkFileTypes()
{
    return {CVWebBookmarkFileExtension, CVFTPBookmarkFileExtension, CVMailBookmarkFileExtension,
            CVAFPBookmarkFileExtension, CVFileBookmarkFileExtension, CVNewsBookmarkFileExtension,
            CVGenericBookmarkFileExtension, CVURLFileExtension};
}

// A null name leaves the bookmark without a name of its own, so it shows the host; an empty but
// non-null name is set as it is.
std::unique_ptr<CVWebBookmarkFile> CVWebBookmarkFile::bookmarkWithName(const QString& name, const QUrl& url)
{
    auto bookmark = std::make_unique<CVWebBookmarkFile>();
    if (!name.isNull())
        bookmark->setName(name);
    bookmark->setURL(url);
    return bookmark;
}

std::unique_ptr<CVWebBookmarkFile> CVWebBookmarkFile::bookmarkWithFile(const QString& path)
{
    return std::make_unique<CVWebBookmarkFile>(path);
}

// Copies the stored name, not the shown one: a bookmark that shows its host gives a copy that does
// so too and follows later changes of address. The undo manager is not handed on.
std::unique_ptr<CVWebBookmarkFile> CVWebBookmarkFile::copy() const
{
    auto copied = std::make_unique<CVWebBookmarkFile>();
    if (m_name)
        copied->setName(*m_name);
    copied->setURL(m_url);
    return copied;
}

// The own name wins even when it is empty. Otherwise the host is used, and a null string tells
// callers that there is none.
QString CVWebBookmarkFile::name() const
{
    if (m_name)
        return *m_name;
    return m_url.host().isEmpty() ? QString() : m_url.host();
}

// Stores the name as given, without cleaning it, and accepts "no name". Undo calls this method
// rather than setName because the old value may be nullopt.
void CVWebBookmarkFile::setNameValue(const std::optional<QString>& name)
{
    // An unchanged name returns before anything is registered, so it leaves no empty undo step and
    // no notice.
    if (name == m_name)
        return;
    const std::optional<QString> old = m_name;
    // Undoing runs this method again, which registers the opposite change; that is how redo comes
    // about. The old value is captured before m_name is overwritten.
    if (m_undoManager)
        m_undoManager->registerUndo(this, [this, old] { setNameValue(old); });
    willChangeValueForKey(NameKey);
    m_name = name;
    didChangeValueForKey(NameKey);
}

// Cleans the name and passes it to setNameValue, which compares once more, since the cleaned name
// may equal the present one although the raw one did not.
void CVWebBookmarkFile::setName(const QString& name)
{
    if (m_name && *m_name == name)
        return;
    // Line breaks, tabs and other control characters (a zero, which no file name and no resource that
    // peers read as a C string can hold) become blanks.
    QString cleaned = name;
    for (QChar& c : cleaned) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    // Trims blanks at both ends after the replacement above, so tabs and line breaks at the ends
    // go as well, while inner ones remain as blanks: a tab, "A", a line break, "B" becomes "A B".
    qsizetype start = 0;
    qsizetype end = cleaned.size();
    while (start < end && cleaned[start] == QLatin1Char(' '))
        ++start;
    while (end > start && cleaned[end - 1] == QLatin1Char(' '))
        --end;
    setNameValue(cleaned.mid(start, end - start));
}

// Works like setNameValue and is its own undo action. Because NameKey depends on URLKey, the
// notice also covers a name that is just the host.
void CVWebBookmarkFile::setURL(const QUrl& url)
{
    if (url == m_url)
        return;
    const QUrl old = m_url;
    if (m_undoManager)
        m_undoManager->registerUndo(this, [this, old] { setURL(old); });
    willChangeValueForKey(URLKey);
    m_url = url;
    didChangeValueForKey(URLKey);
}

// The icon depends on the address's scheme alone, by way of the extension.
QIcon CVWebBookmarkFile::iconImage() const
{
    return platform::Workspace::iconForFile(QStringLiteral("bookmark.") + fileExtensionForURL(m_url));
}

QString CVWebBookmarkFile::suggestedFilename() const
{
    QString base;
    if (m_name && !m_name->isEmpty() && !hasPrefixIgnoringCase(*m_name, QStringLiteral("http://"))) {
        base = *m_name;
    } else if (m_url.scheme() == QLatin1String("mailto")) {
        base = m_url.toString().mid(7);
    } else {
        const QString last = QFileInfo(m_url.path()).fileName();
        const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
        base = dot > 0 ? last.left(dot) : last;
        if (base.size() < 2) {
            const QString absolute = m_url.toString();
            const qsizetype separator = absolute.indexOf(QLatin1String("://"));
            // Without "://" the scheme and its colon are skipped: for "news:x" that is 4 + 1
            // characters, which leaves "x".
            base = separator >= 0 ? absolute.mid(separator + 3) : absolute.mid(m_url.scheme().size() + 1);
        }
    }
    const QString name = base + QLatin1Char('.') + fileExtensionForURL(m_url);
    // The base may still hold characters such as the slash in "h.org/", so the cleaning runs on
    // the finished name, extension included.
    return HSExtensions::fileSystemRepresentationString(HSExtensions::stringSanitizedForFileName(name));
}

bool CVWebBookmarkFile::canPreviewBookmark() const
{
    return m_url.scheme() == QLatin1String("http") || m_url.scheme() == QLatin1String("https");
}

bool CVWebBookmarkFile::validateName(QVariant& value, platform::Error* error) const
{
    if (!value.isValid() || value.isNull() || value.toString().isEmpty()) {
        platform::setError(error, platform::Error::make(CVWebBookmarkErrorDomain, 10001,
                                                        platform::localizedString(QStringLiteral("Bookmark name must not be empty."))));
        return false;
    }
    return true;
}

// May replace value, so a caller has to store what it holds afterwards, not what was passed in.
bool CVWebBookmarkFile::validateURL(QVariant& value, platform::Error* error) const
{
    QUrl url = value.typeId() == QMetaType::QString ? QUrl(value.toString()) : value.toUrl();
    if (!value.isValid() || value.isNull() || url.isEmpty()) {
        platform::setError(error, platform::Error::make(CVWebBookmarkErrorDomain, 10001,
                                                        platform::localizedString(QStringLiteral("Bookmark URL must not be empty."))));
        return false;
    }
    if (url.scheme().startsWith(QLatin1String("http")) && url.path().isEmpty()) {
        url = QUrl(url.toString() + QLatin1Char('/'));
        value = url;
    }
    return true;
}

// Names and addresses have rules of their own; other keys are left to the base class.
bool CVWebBookmarkFile::validateValueForKey(QVariant& value, const QString& key, platform::Error* error)
{
    if (key == NameKey)
        return validateName(value, error);
    if (key == URLKey)
        return validateURL(value, error);
    return platform::Object::validateValueForKey(value, key, error);
}

// The name comes from the file's name, as this format is not searched for one. A file that cannot
// be opened still gives a bookmark with that name, but with no address.
void CVWebBookmarkFile::readURLFile(const QString& path)
{
    QFile file(path);
    std::optional<QString> text;
    if (file.open(QIODevice::ReadOnly)) {
        text = decodeURLFile(file.readAll()).text;
        // Whatever follows a zero character is not looked at.
        const qsizetype zero = text->indexOf(QChar(0));
        if (zero >= 0)
            text->truncate(zero);
    }
    setName(baseNameOfFile(path));
    if (!text)
        return;
    // The address is the URL key of the [InternetShortcut] section; other keys that end in "URL"
    // (BASEURL, IconFile and the like) are not it. Files without that section may give it at the top.
    bool sawSection = false;
    // True from the start, so that a URL line above the first section header is considered.
    bool inShortcut = true;
    QString value;
    for (QString line : text->split(QLatin1Char('\n'))) {
        // Also removes the carriage return that splitting at line feeds leaves behind.
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const bool shortcut = line.compare(QLatin1String("[InternetShortcut]"), Qt::CaseInsensitive) == 0;
            // The first [InternetShortcut] header discards an address found at the top. With
            // "URL=a", the header, then "URL=b", the result is "b"; with no URL line in the
            // section, it is empty.
            if (shortcut && !sawSection)
                value.clear();
            sawSection = sawSection || shortcut;
            inShortcut = shortcut;
            continue;
        }
        if (!inShortcut || !line.startsWith(QLatin1String("URL="), Qt::CaseInsensitive))
            continue;
        // Before the section is seen the first address found is kept; inside it the first URL line
        // settles the matter and ends the loop. The 4 is the length of "URL=".
        if (sawSection || value.isEmpty())
            value = line.mid(4);
        if (sawSection)
            break;
    }
    const qsizetype space = value.indexOf(QRegularExpression(QStringLiteral("\\s")));
    if (space >= 0)
        value.truncate(space);
    if (!value.isEmpty())
        setURL(parseURL(value));
}

// The resource fork comes first. The property list is read only if the fork has no address bytes,
// and the file's name is used only if neither gave a name.
void CVWebBookmarkFile::readWeblocFile(const QString& path)
{
    std::optional<QByteArray> urlData;
    {
        // The lock is held for this block alone, so the property list is read without it. urlData
        // is declared outside because it decides what happens next.
        std::lock_guard<std::mutex> guard(resourceForkLock());
        const CVResourceFork fork = CVResourceFork::forkOfFile(path);
        urlData = fork.dataForResource(URLType, 256);
        if (urlData && !urlData->isEmpty()) {
            if (const std::optional<QString> text = decodeUtf8(*urlData))
                setURL(parseURL(*text));
            // The name is taken from the fork only together with an address, so name and address
            // come from the same source.
            if (const std::optional<QByteArray> nameData = fork.dataForResource(NameType, 256)) {
                if (const std::optional<QString> text = decodeUtf8(*nameData, Zeros::Trail))
                    setName(*text);
            }
        }
    }
    if (!urlData || urlData->isEmpty()) {
        const QVariantMap plist = platform::PropertyList::fromFile(path, nullptr, nullptr, 1 << 20).toMap();
        const QString url = plist.value(URLKey).toString();
        if (!url.isEmpty())
            setURL(parseURL(url));
        const QString name = plist.value(CVURLNameUTType).toString();
        if (!name.isEmpty())
            setName(name);
    }
    // Covers an empty name as well as a missing one, for instance a stored name made up of blanks.
    if (!m_name || m_name->isEmpty())
        setName(baseNameOfFile(path));
}

bool CVWebBookmarkFile::writeURLFile(const QString& path) const
{
    // The file keeps its other sections and keys; only the section's URL changes.
    QStringList lines;
    QFile existing(path);
    URLFileText form;
    // A file that does not exist yet leaves no lines and the default form, and the code below then
    // creates the section.
    if (existing.open(QIODevice::ReadOnly)) {
        form = decodeURLFile(existing.readAll());
        lines = form.text.split(QLatin1Char('\n'));
    }
    // Carriage returns are removed here because joining adds "\r\n" to each line; kept ones would
    // double.
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    // Trailing empty lines go too, so that repeated saving does not make the file grow; one line
    // end is added back when joining.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString urlLine = QStringLiteral("URL=") + encodedURL(m_url);
    qsizetype section = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().compare(QLatin1String("[InternetShortcut]"), Qt::CaseInsensitive) == 0) {
            section = i;
            break;
        }
    }
    if (section < 0) {
        // An empty line separates the new section from what was there: "[A]", "x=1" becomes "[A]",
        // "x=1", "", "[InternetShortcut]", "URL=...".
        if (!lines.isEmpty())
            lines.append(QString());
        lines.append(QStringLiteral("[InternetShortcut]"));
        lines.append(urlLine);
    } else {
        qsizetype i = section + 1;
        bool replaced = false;
        // Stops at the next section header, so a URL key in another section is left alone. The
        // first match is replaced, which is also the one readURLFile takes.
        for (; i < lines.size() && !lines[i].trimmed().startsWith(QLatin1Char('[')); ++i) {
            if (lines[i].trimmed().startsWith(QLatin1String("URL="), Qt::CaseInsensitive)) {
                lines[i] = urlLine;
                replaced = true;
                break;
            }
        }
        // The section exists but has no URL line, so one goes directly under its header.
        if (!replaced)
            lines.insert(section + 1, urlLine);
    }
    // QSaveFile writes to a temporary file and replaces the real one on commit, so a failure up to
    // then leaves the old bookmark as it was.
    QSaveFile file(path);
    const QByteArray data = encodeURLFile(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), form);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

bool CVWebBookmarkFile::writeToFile(const QString& path) const
{
    platform::FileManager& fileManager = platform::FileManager::defaultManager();
    // Must be read before writing, because saving can put a new file at this path with a new
    // creation date. The old date is set again at the end; a file that is new has none to keep.
    const std::optional<platform::FileAttributes> before = fileManager.attributesOfItem(path);
    std::optional<QDateTime> creationDate = before ? before->creationDate : std::nullopt;

    if (QFileInfo(path).suffix() == CVURLFileExtension) {
        if (!writeURLFile(path)) {
            qWarning("Error writing bookmark: %s", qPrintable(path));
            return false;
        }
    } else {
        QVariantMap plist;
        plist.insert(URLKey, m_url.isEmpty() ? QString() : encodedURL(m_url));
        // Only the bookmark's own name is stored, never the host shown in its place. The flag also
        // keeps the property list, the drag table and the name resource in agreement.
        const bool hasName = m_name && !m_name->isEmpty();
        if (hasName)
            plist.insert(CVURLNameUTType, *m_name);
        platform::Error error;
        if (!platform::PropertyList::writeToFile(plist, path, platform::PropertyListFormat::Binary, true, &error)) {
            qWarning("Error writing bookmark: %s", qPrintable(error.localizedDescription()));
            return false;
        }
        const QByteArray fileName = QFileInfo(path).fileName().toUtf8();
        // The fork must carry the same address as the property list, since readWeblocFile prefers
        // the fork.
        const QByteArray urlBytes = m_url.isEmpty() ? QByteArray() : encodedURL(m_url).toUtf8();
        // Held to the end of this block, so it covers both building the fork and writing it. The
        // property list is already in place by then.
        std::lock_guard<std::mutex> guard(resourceForkLock());
        CVResourceFork fork;
        fork.addResource(DragType, 128, dragTable(hasName), fileName);
        fork.addResource(URLType, 256, urlBytes, fileName);
        fork.addResource(TextType, 256, urlBytes, fileName);
        if (hasName)
            fork.addResource(NameType, 256, m_name->toUtf8(), fileName);
        // A file system without extended attributes keeps the property list alone, which reads back.
        fork.writeToFile(path);
    }
    if (creationDate) {
        // Only the creation date is filled in.
        platform::FileAttributes attributes;
        attributes.creationDate = creationDate;
        fileManager.setAttributes(attributes, path);
    }
    return true;
}

// Reads a single representation, the one availableTypeFromArray picks, so an address offered in
// several types does not give several bookmarks.
QList<std::shared_ptr<CVWebBookmarkFile>> CVWebBookmarkFile::bookmarksWithPasteboard(const platform::Pasteboard& pasteboard)
{
    using namespace platform;
    QList<std::shared_ptr<CVWebBookmarkFile>> bookmarks;
    const QString type = pasteboard.availableTypeFromArray({CVWebURLsWithTitlesPboardType, CVOWDictionaryBookmarkPasteboardType,
                                                            PasteboardType::Url, PasteboardType::PublicUrl,
                                                            PasteboardType::String});
    if (type == CVWebURLsWithTitlesPboardType) {
        const QVariantList lists = pasteboard.propertyListForType(type).toList();
        // Two parallel lists, addresses first and titles second, paired by position.
        const QVariantList urls = lists.value(0).toList();
        const QVariantList titles = lists.value(1).toList();
        for (qsizetype i = 0; i < urls.size(); ++i) {
            const QString string = urls[i].toString();
            QUrl url = parseURL(string);
            if (url.isEmpty())
                url = QUrl::fromEncoded(QUrl::toPercentEncoding(string, "!#$&'()*+,/:;=?@[]~%"), QUrl::StrictMode);
            if (url.isEmpty() || !url.isValid())
                continue;
            // The title list may be shorter than the address list. value() then gives an invalid
            // variant, and the bookmark gets no name of its own.
            const QVariant title = titles.value(i);
            std::shared_ptr<CVWebBookmarkFile> bookmark = bookmarkWithName(title.isValid() ? title.toString() : QString(), url);
            bookmarks.append(bookmark);
        }
    } else if (type == CVOWDictionaryBookmarkPasteboardType) {
        for (const QVariant& entry : pasteboard.propertyListForType(type).toList()) {
            const QVariantMap map = entry.toMap();
            const QString address = map.value(QStringLiteral("address")).toString();
            if (address.isEmpty())
                continue;
            // A missing label converts to a null string, so the bookmark shows its host.
            bookmarks.append(std::shared_ptr<CVWebBookmarkFile>(
                bookmarkWithName(map.value(QStringLiteral("label")).toString(), parseURL(address))));
        }
    } else if (type == PasteboardType::Url || type == PasteboardType::PublicUrl) {
        QUrl url = pasteboard.url();
        if (url.isEmpty())
            url = parseURL(pasteboard.stringForType(type));
        const QString name = pasteboard.types().contains(PasteboardType::PublicUrlName)
            ? pasteboard.stringForType(PasteboardType::PublicUrlName)
            : QString();
        bookmarks.append(std::shared_ptr<CVWebBookmarkFile>(bookmarkWithName(name, url)));
    } else if (type == PasteboardType::String) {
        QString text = pasteboard.stringForType(type).trimmed();
        if (text.contains(QLatin1Char('@')) && !text.contains(QLatin1String("://")) && !text.startsWith(QLatin1String("mailto:")))
            text.prepend(QStringLiteral("mailto:"));
        const QUrl url = parseURL(text);
        // A mail bookmark is named after the address without "mailto:", as it has no host to show.
        // Others stay unnamed and fall back to the host.
        const QString name = text.startsWith(QLatin1String("mailto:")) ? url.toString().mid(7) : QString();
        bookmarks.append(std::shared_ptr<CVWebBookmarkFile>(bookmarkWithName(name, url)));
    }
    return bookmarks;
}

// Writes the two list types that bookmarksWithPasteboard reads, for all bookmarks, and the plain
// URL and string types for the first one. The pointers must not be null.
bool CVWebBookmarkFile::writeBookmarkFiles(const QList<const CVWebBookmarkFile*>& bookmarks, platform::Pasteboard& pasteboard)
{
    using namespace platform;
    QVariantList urls;
    QVariantList titles;
    QVariantList dictionaries;
    for (const CVWebBookmarkFile* bookmark : bookmarks) {
        // An empty address still takes a place in the list, so that addresses and titles keep
        // matching positions.
        const QString url = bookmark->URL().isEmpty() ? PlaceholderURLString : bookmark->URL().toString();
        // Every title needs a string: the name, else the address.
        QString title = bookmark->name();
        if (title.isEmpty())
            title = url;
        urls.append(url);
        titles.append(title);
        dictionaries.append(QVariantMap{{QStringLiteral("label"), title}, {QStringLiteral("address"), url}});
    }
    pasteboard.setPropertyList(QVariantList{urls, titles}, CVWebURLsWithTitlesPboardType);
    pasteboard.setPropertyList(dictionaries, CVOWDictionaryBookmarkPasteboardType);
    // These types hold one address, so the first bookmark stands for the list; an empty list
    // leaves them unset.
    if (!bookmarks.isEmpty()) {
        pasteboard.setUrl(bookmarks.first()->URL());
        pasteboard.setString(bookmarks.first()->URL().toString(), PasteboardType::String);
    }
    return true;
}
