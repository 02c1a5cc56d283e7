/*
 * Typed data sits in a table per pasteboard, and the general pasteboard also keeps that table in
 * step with the desktop clipboard. Going out, declareTypes or addTypes puts a MimeData on the
 * clipboard, and a later request runs through retrieveData, dataForMimeType and dataForType, which
 * asks the owner if the data is still pending. Coming in, syncFromClipboard notices a new
 * clipboard object and readMimeData turns it into types and data. The change count ties the two
 * together: a MimeData made at an older count no longer answers from the pasteboard. Types must be
 * declared before data is written.
 */
#include "platform/ui/pasteboard/Pasteboard.h"

#include "platform/core/PropertyList.h"
#include "platform/core/Uuid.h"
#include "platform/ui/pasteboard/FilePromise.h"
#include "platform/ui/pasteboard/PasteboardOwner.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include <map>

namespace platform {

namespace {

// The map holds pointers, so a reference handed out by pasteboardWithName stays good when more
// names are added.
std::map<QString, std::unique_ptr<Pasteboard>>& namedPasteboards()
{
    static std::map<QString, std::unique_ptr<Pasteboard>> pasteboards;
    return pasteboards;
}

// Null without a QGuiApplication, for example in a console program or once the application object
// is gone at exit. The general pasteboard then works as a plain store inside the process.
QClipboard* clipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// text/x-moz-url: UTF-16 lines, a URL and its title for each link.
QByteArray mozUrlData(const QList<QUrl>& urls, const QStringList& titles)
{
    QStringList lines;
    // A missing title becomes an empty line, which keeps the pairs aligned: two URLs with one
    // title still give four lines.
    for (qsizetype i = 0; i < urls.size(); ++i) {
        lines.append(urls.at(i).toString());
        lines.append(titles.value(i));
    }
    const QString text = lines.join(QLatin1Char('\n'));
    // The size of a QString counts UTF-16 units, so the byte count is twice that. The array copies
    // the bytes, because text ends with this function.
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

void parseMozUrl(const QByteArray& data, QList<QUrl>& urls, QStringList& titles)
{
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Lines are taken in pairs. A pair whose URL is empty or invalid is dropped with its title, so
    // urls and titles grow together; a last URL without a title line gets an empty title.
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        const QUrl url(lines.at(i).trimmed());
        if (!url.isValid() || url.isEmpty())
            continue;
        urls.append(url);
        titles.append(lines.value(i + 1));
    }
}

QByteArray uriListData(const QList<QUrl>& urls)
{
    QByteArray data;
    for (const QUrl& url : urls)
        data += url.toEncoded() + "\r\n";
    return data;
}

} // namespace

// Offers a pasteboard's types to Qt (clipboard, drags) and takes each format's data from the pasteboard
// only when it is asked for, so lazily declared types stay lazy.
class Pasteboard::MimeData final : public QMimeData {
public:
    // The format list and the count are fixed here. Types added later do not show up in this
    // object, which is why addTypes publishes a new one.
    MimeData(const Pasteboard* pasteboard, qint64 changeCount)
        : m_pasteboard(pasteboard)
        , m_changeCount(changeCount)
        , m_formats(pasteboard->mimeFormats())
    {
    }
    const Pasteboard* pasteboard() const { return m_pasteboard; }
    qint64 changeCount() const { return m_changeCount; }
    void detach() { m_pasteboard = nullptr; }

    QStringList formats() const override
    {
        // The pasteboard's formats come first, followed by those stored directly on this object
        // with setData.
        QStringList all = m_formats;
        for (const QString& format : QMimeData::formats())
            if (!all.contains(format))
                all.append(format);
        return all;
    }
    bool hasFormat(const QString& mimeType) const override
    {
        return m_formats.contains(mimeType) || QMimeData::hasFormat(mimeType);
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        // Data stored directly on this object wins. Otherwise the pasteboard must still exist and
        // be at the count this object was made for, so old MIME data cannot hand out newer
        // contents. The null test has to come before changeCount(), which may itself take in a new
        // clipboard and move the count.
        if (QMimeData::formats().contains(mimeType) || !m_pasteboard || m_pasteboard->changeCount() != m_changeCount
            || !m_formats.contains(mimeType))
            return QMimeData::retrieveData(mimeType, type);
        const QByteArray data = m_pasteboard->dataForMimeType(mimeType);
        if (type.id() == QMetaType::QString)
            return QString::fromUtf8(data);
        // QMimeData::urls() asks for a list of variants rather than bytes. Splitting "a\r\nb\r\n"
        // at the newlines gives "a\r", "b\r" and an empty piece; trimming and the empty test leave
        // two URLs.
        if (type.id() == QMetaType::QVariantList && mimeType == PasteboardTypes::MimeUriList) {
            QVariantList urls;
            for (const QByteArray& line : data.split('\n'))
                if (!line.trimmed().isEmpty())
                    urls.append(QUrl::fromEncoded(line.trimmed()));
            return urls;
        }
        return data;
    }

private:
    const Pasteboard* m_pasteboard;
    qint64 m_changeCount;
    QStringList m_formats;
};

Pasteboard& Pasteboard::generalPasteboard()
{
    return pasteboardWithName(GeneralPboard);
}

Pasteboard& Pasteboard::pasteboardWithName(const QString& name)
{
    auto& pasteboards = namedPasteboards();
    auto it = pasteboards.find(name);
    if (it == pasteboards.end())
        it = pasteboards.emplace(name, std::make_unique<Pasteboard>(name)).first;
    return *it->second;
}

// Owned by the caller and not entered in the map, so pasteboardWithName with the same name would
// make a different pasteboard.
std::unique_ptr<Pasteboard> Pasteboard::pasteboardWithUniqueName()
{
    return std::make_unique<Pasteboard>(QStringLiteral("Corvale pasteboard ") + Uuid::createString());
}

Pasteboard::Pasteboard(const QString& name)
    : m_name(name)
{
}

Pasteboard::~Pasteboard()
{
    // MIME data handed to the clipboard may outlive the pasteboard; it then offers nothing more.
    if (QClipboard* board = isGeneral() ? clipboard() : nullptr)
        if (auto* mine = dynamic_cast<const MimeData*>(board->mimeData()); mine && mine->pasteboard() == this)
            const_cast<MimeData*>(mine)->detach();
}

// Takes in a pending clipboard change first, so this const call can replace the contents and
// notify the old owner.
qint64 Pasteboard::changeCount() const
{
    syncFromClipboard();
    return m_changeCount;
}

// The new owner is stored before the old one is told, so the callback already sees the new state.
// An owner that declares again is not notified about itself.
void Pasteboard::changeOwner(PasteboardOwner* owner)
{
    PasteboardOwner* previous = m_owner;
    m_owner = owner;
    if (previous && previous != owner)
        previous->pasteboardChangedOwner(*this);
}

qint64 Pasteboard::declareTypes(const QStringList& types, PasteboardOwner* owner)
{
    // A pending clipboard change is taken in first and counts on its own: at count 4 with a
    // foreign copy waiting, the sync makes it 5 and this declaration 6.
    syncFromClipboard();
    ++m_changeCount;
    m_types.clear();
    m_data.clear();
    m_promisedFileUrls.clear();
    // The provider belongs to the old contents, so setFilePromiseProvider has to be called after
    // declareTypes.
    m_promiseProvider = nullptr;
    for (const QString& type : types)
        if (!m_types.contains(type))
            m_types.append(type);
    changeOwner(owner);
    // Publishing comes last because MimeData copies the types and the count when it is made.
    publishToClipboard();
    return m_changeCount;
}

// Keeps the count, the data and the provider, since the contents are extended and not replaced. A
// null owner leaves the present one in place; another owner then answers for all types still
// pending, the earlier ones included.
qint64 Pasteboard::addTypes(const QStringList& types, PasteboardOwner* owner)
{
    syncFromClipboard();
    for (const QString& type : types)
        if (!m_types.contains(type))
            m_types.append(type);
    if (owner)
        m_owner = owner;
    publishToClipboard();
    return m_changeCount;
}

qint64 Pasteboard::clearContents()
{
    // Declaring nothing still raises the count, tells the old owner and, for the general
    // pasteboard, publishes MIME data without pasteboard formats.
    return declareTypes({}, nullptr);
}

QStringList Pasteboard::types() const
{
    syncFromClipboard();
    return m_types;
}

QString Pasteboard::availableTypeFromArray(const QStringList& types) const
{
    syncFromClipboard();
    // The caller's order decides, not the order of declaration.
    for (const QString& type : types)
        if (m_types.contains(type))
            return type;
    return {};
}

bool Pasteboard::setData(const QByteArray& data, const QString& type)
{
    syncFromClipboard();
    if (!m_types.contains(type))
        return false;
    // The count stays as it is, so MIME data already published for these types goes on answering
    // and picks up the new bytes. Owners rely on this when they write during a request.
    m_data.insert(type, data);
    return true;
}

bool Pasteboard::setString(const QString& string, const QString& type)
{
    return setData(string.toUtf8(), type);
}

bool Pasteboard::setPropertyList(const QVariant& propertyList, const QString& type)
{
    Error error;
    const QByteArray data = PropertyList::toData(propertyList, PropertyListFormat::Xml, &error);
    // Empty output counts as a failed conversion, and data already stored for the type is left
    // alone.
    if (data.isEmpty())
        return false;
    return setData(data, type);
}

QByteArray Pasteboard::dataForType(const QString& type) const
{
    syncFromClipboard();
    if (!m_types.contains(type))
        return {};
    auto it = m_data.constFind(type);
    // A declared type without an entry is pending. The owner is expected to call setData, which
    // stores the bytes, so later reads do not ask again; if it writes nothing, the next read asks
    // once more. While m_providing is set, a pending type read from inside the callback comes back
    // empty instead of calling the owner again.
    if (it == m_data.constEnd() && m_owner && !m_providing) {
        m_providing = true;
        m_owner->pasteboardProvideDataForType(const_cast<Pasteboard&>(*this), type);
        m_providing = false;
        // Looked up again because the owner's write changes the hash, and the earlier iterator is
        // no longer usable.
        it = m_data.constFind(type);
    }
    return it == m_data.constEnd() ? QByteArray() : it.value();
}

QString Pasteboard::stringForType(const QString& type) const
{
    if (!types().contains(type))
        return {};
    return QString::fromUtf8(dataForType(type));
}

QVariant Pasteboard::propertyListForType(const QString& type) const
{
    const QByteArray data = dataForType(type);
    if (data.isEmpty())
        return {};
    return PropertyList::fromData(data);
}

bool Pasteboard::setUrl(const QUrl& url)
{
    return setPropertyList(QVariantList { url.toString(), QString() }, PasteboardType::Url);
}

QUrl Pasteboard::url() const
{
    const QVariantList list = propertyListForType(PasteboardType::Url).toList();
    if (!list.isEmpty()) {
        const QUrl url(list.first().toString());
        if (url.isValid())
            return url;
    }
    const QString publicUrl = stringForType(PasteboardType::PublicUrl);
    if (!publicUrl.isEmpty())
        return QUrl(publicUrl);
    // Plain text such as "readme.txt" also parses as a valid relative URL, so the scheme test is
    // what keeps ordinary text from being taken for a link.
    const QUrl text(stringForType(PasteboardType::String).trimmed());
    if (text.isValid() && (text.scheme() == QLatin1String("http") || text.scheme() == QLatin1String("https")))
        return text;
    return {};
}

bool Pasteboard::setFileNames(const QStringList& paths)
{
    return setPropertyList(QVariant(paths), PasteboardType::FileNames);
}

QStringList Pasteboard::fileNames() const
{
    QStringList paths;
    for (const QVariant& path : propertyListForType(PasteboardType::FileNames).toList())
        paths.append(path.toString());
    return paths;
}

QList<QUrl> Pasteboard::promisedFileUrls() const
{
    syncFromClipboard();
    return m_promisedFileUrls;
}

QStringList Pasteboard::mimeFormats() const
{
    // Each type's own MIME name comes first, then the shared forms. String alone gives
    // "text/plain;charset=utf-8" and "text/plain". Forms added here need a matching branch in
    // dataForMimeType.
    QStringList formats;
    for (const QString& type : std::as_const(m_types))
        formats.append(PasteboardTypes::mimeTypeForType(type));
    // A promise offers a URI list only with a provider to write the files. Setting the provider
    // does not publish, so a MimeData made before that lacks the format.
    const bool promise = m_types.contains(PasteboardType::FilesPromise) && m_promiseProvider;
    if (m_types.contains(PasteboardType::FileNames) || promise || m_types.contains(PasteboardType::Url))
        formats.append(PasteboardTypes::MimeUriList);
    if (m_types.contains(PasteboardType::Url) || m_types.contains(PasteboardType::WebUrlsWithTitles))
        formats.append(PasteboardTypes::MimeMozUrl);
    if (m_types.contains(PasteboardType::String))
        formats.append(PasteboardTypes::MimePlainText);
    return formats;
}

QByteArray Pasteboard::dataForMimeType(const QString& mimeType) const
{
    // Real file names go before promised files, and those before a link.
    if (mimeType == PasteboardTypes::MimeUriList) {
        if (m_types.contains(PasteboardType::FileNames)) {
            QList<QUrl> urls;
            for (const QString& path : fileNames())
                urls.append(QUrl::fromLocalFile(path));
            return uriListData(urls);
        }
        // The provider writes its files during this call. Nothing is kept here, so each request
        // for the list stages them again.
        if (m_types.contains(PasteboardType::FilesPromise) && m_promiseProvider)
            return uriListData(stagePromisedFiles());
        const QUrl link = url();
        return link.isValid() ? uriListData({ link }) : QByteArray();
    }
    if (mimeType == PasteboardTypes::MimeMozUrl) {
        const QVariantList withTitles = propertyListForType(PasteboardType::WebUrlsWithTitles).toList();
        // The expected shape is two parallel lists, URLs and titles; with anything else the single
        // URL is used.
        if (withTitles.size() == 2) {
            QList<QUrl> urls;
            for (const QVariant& url : withTitles.at(0).toList())
                urls.append(QUrl(url.toString()));
            QStringList titles;
            for (const QVariant& title : withTitles.at(1).toList())
                titles.append(title.toString());
            return mozUrlData(urls, titles);
        }
        const QUrl link = url();
        return link.isValid() ? mozUrlData({ link }, { stringForType(PasteboardType::PublicUrlName) }) : QByteArray();
    }
    if (mimeType == PasteboardTypes::MimePlainText)
        return dataForType(PasteboardType::String);
    const QString type = PasteboardTypes::typeForMimeType(mimeType);
    return type.isEmpty() ? QByteArray() : dataForType(type);
}

QList<QUrl> Pasteboard::stagePromisedFiles() const
{
    Error error;
    return FilePromise::stagePromisedFiles(m_promiseProvider, &error);
}

QMimeData* Pasteboard::createMimeData() const
{
    // Bound to the present count: after the next declareTypes this object stops answering from the
    // pasteboard.
    return new MimeData(this, m_changeCount);
}

void Pasteboard::readMimeData(const QMimeData& mime)
{
    ++m_changeCount;
    changeOwner(nullptr);
    m_types.clear();
    m_data.clear();
    m_promisedFileUrls.clear();
    m_promiseProvider = nullptr;
    // The first data for a type wins. Exact formats are read before the URL conversions, so file
    // names sent under their own MIME type are not overwritten by those derived from
    // text/uri-list.
    auto add = [this](const QString& type, const QByteArray& data) {
        if (type.isEmpty() || m_types.contains(type))
            return;
        m_types.append(type);
        m_data.insert(type, data);
    };
    const QStringList formats = mime.formats();
    for (const QString& format : formats)
        if (format != PasteboardTypes::MimeUriList && format != PasteboardTypes::MimeMozUrl)
            add(PasteboardTypes::typeForMimeType(format), mime.data(format));

    QList<QUrl> links;
    QStringList titles;
    if (mime.hasFormat(PasteboardTypes::MimeMozUrl))
        parseMozUrl(mime.data(PasteboardTypes::MimeMozUrl), links, titles);
    if (mime.hasUrls()) {
        const QList<QUrl> urls = mime.urls();
        // Beside a promise, the URI list names staged files, so it is kept apart and not reported
        // as ordinary file names.
        if (m_types.contains(PasteboardType::FilesPromise)) {
            m_promisedFileUrls = urls;
        } else {
            QVariantList paths;
            for (const QUrl& url : urls) {
                // Local files become paths and other URLs become links. A link already read from
                // text/x-moz-url keeps its title: with A titled "T" there and A and B in the URI
                // list, the links are A and B with titles "T" and "".
                if (url.isLocalFile())
                    paths.append(url.toLocalFile());
                else if (!links.contains(url)) {
                    links.append(url);
                    titles.append(QString());
                }
            }
            if (!paths.isEmpty())
                add(PasteboardType::FileNames, PropertyList::toData(QVariant(paths), PropertyListFormat::Xml));
        }
    }
    if (!links.isEmpty()) {
        // The URL type has room for one link, so it gets the first; the whole list goes into
        // WebUrlsWithTitles.
        add(PasteboardType::Url,
            PropertyList::toData(QVariantList { links.first().toString(), QString() }, PropertyListFormat::Xml));
        QVariantList urlStrings;
        QVariantList titleList;
        for (qsizetype i = 0; i < links.size(); ++i) {
            urlStrings.append(links.at(i).toString());
            titleList.append(titles.value(i));
        }
        add(PasteboardType::WebUrlsWithTitles,
            PropertyList::toData(QVariantList { urlStrings, titleList }, PropertyListFormat::Xml));
    }
}

void Pasteboard::releaseOwner(PasteboardOwner* owner)
{
    if (!owner || owner != m_owner)
        return;
    // Reading each type makes the owner write what is still pending; types with data are not asked
    // for. The loop walks m_types in place, so the owner may write data here but must not declare
    // types.
    for (const QString& type : std::as_const(m_types))
        dataForType(type);
    m_owner = nullptr;
}

void Pasteboard::publishToClipboard()
{
    QClipboard* board = isGeneral() ? clipboard() : nullptr;
    if (!board)
        return;
    auto* mime = new MimeData(this, m_changeCount);
    // The clipboard takes ownership of mime. The pointer it reports afterwards is remembered, as
    // that is what syncFromClipboard compares.
    board->setMimeData(mime);
    m_clipboardSeen = board->mimeData();
}

void Pasteboard::syncFromClipboard() const
{
    QClipboard* board = isGeneral() ? clipboard() : nullptr;
    if (!board)
        return;
    const QMimeData* current = board->mimeData();
    if (current == m_clipboardSeen)
        return;
    // Recorded before anything is read, so that calls made back into this pasteboard, such as from
    // pasteboardChangedOwner, return early and do not start a second read.
    m_clipboardSeen = current;
    // Our own MimeData is just a view of this pasteboard; reading it back would drop the owner and
    // the types still pending.
    if (auto* mine = dynamic_cast<const MimeData*>(current); mine && mine->pasteboard() == this)
        return;
    // Another program (or Qt code of ours) copied: its MIME data becomes the contents.
    auto* self = const_cast<Pasteboard*>(this);
    if (current) {
        self->readMimeData(*current);
    } else {
        ++m_changeCount;
        self->changeOwner(nullptr);
        m_types.clear();
        m_data.clear();
        m_promisedFileUrls.clear();
    }
}

} // namespace platform
