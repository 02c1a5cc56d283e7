/*
 * Converts a saved page between three forms: the WebArchive object, a property list and MHTML.
 * Property lists are written and read by recursion, each subframe being an archive of its own, so
 * nesting is kept. MHTML is a flat run of parts: reading splits the body at the boundary, turns
 * each part into a WebResource and sorts the parts into page, frames and subresources, while
 * writing emits the page first and numbers the frames with one shared counter. Failed reads return
 * an invalid archive and report through the error argument.
 */
#include "platform/web/WebArchive.h"

#include "platform/core/PropertyList.h"

#include <QFile>
#include <QSaveFile>
#include <QUuid>

namespace platform {

namespace {

QString stringValue(const QVariantMap& map, const QString& key) { return map.value(key).toString(); }

// Header lines of one MIME part, folded lines joined; names in lower case.
QList<std::pair<QByteArray, QByteArray>> parseHeaders(const QByteArray& block)
{
    QList<std::pair<QByteArray, QByteArray>> headers;
    const QList<QByteArray> lines = block.split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // A continuation line needs a header to join, so an indented line before the first header
        // goes on to the colon test instead. For example "Content-Type: multipart/related;"
        // followed by an indented "boundary=x" gives the single value "multipart/related;
        // boundary=x".
        if ((line.startsWith(' ') || line.startsWith('\t')) && !headers.isEmpty()) {
            headers.last().second += ' ' + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // Lines with no colon, or with nothing before it, are dropped.
        if (colon <= 0)
            continue;
        headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    return headers;
}

// The first header of that name wins. The name must be passed in lower case, as parseHeaders
// stores it, and an absent header gives the same empty result as one without a value.
QByteArray headerValue(const QList<std::pair<QByteArray, QByteArray>>& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers) {
        if (key == name)
            return value;
    }
    return {};
}

// The parameter of a structured header value ("multipart/related; boundary=..."), quotes removed.
QByteArray headerParameter(const QByteArray& value, const QByteArray& name)
{
    for (const QByteArray& piece : value.split(';')) {
        const QByteArray trimmed = piece.trimmed();
        // Only the first "=" separates name from value, so a boundary that contains "=" itself
        // stays whole. The name is compared in lower case, but the value keeps its case because
        // boundaries are case-sensitive.
        const qsizetype equals = trimmed.indexOf('=');
        if (equals <= 0 || trimmed.left(equals).trimmed().toLower() != name)
            continue;
        QByteArray parameter = trimmed.mid(equals + 1).trimmed();
        if (parameter.size() >= 2 && parameter.startsWith('"') && parameter.endsWith('"'))
            parameter = parameter.mid(1, parameter.size() - 2);
        return parameter;
    }
    return {};
}

// The value of one hexadecimal digit in either case, or -1 for any other character.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Undoes quoted-printable in one pass: plain characters are copied, "=" at a line end disappears
// with the line break, and "=XX" becomes one byte.
QByteArray decodeQuotedPrintable(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '=') {
            out += c;
            continue;
        }
        // A soft line break joins two lines.
        if (i + 1 < text.size() && text[i + 1] == '\n') {
            i += 1;
            continue;
        }
        if (i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') {
            i += 2;
            continue;
        }
        // The index is tested before each read, so an "=" within the last two characters counts as
        // having no digit there.
        const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        // A malformed escape keeps its "=" and the characters after it are read as ordinary text,
        // so "=4G" comes out unchanged.
        if (high < 0 || low < 0) {
            out += c;
            continue;
        }
        // "=C3" gives 12 * 16 + 3 = 195.
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

struct MimePart {
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// Cuts a multipart body into parts. Text before the first delimiter and after the closing one is
// ignored, and a body without any delimiter gives an empty list.
QList<MimePart> splitMultipart(const QByteArray& body, const QByteArray& boundary)
{
    QList<MimePart> parts;
    const QByteArray delimiter = "--" + boundary;
    qsizetype position = body.indexOf(delimiter);
    while (position >= 0) {
        qsizetype start = position + delimiter.size();
        // The delimiter followed by "--" closes the multipart, so nothing after it is read.
        if (body.mid(start, 2) == "--")
            break;
        const qsizetype lineEnd = body.indexOf('\n', start);
        if (lineEnd < 0)
            break;
        start = lineEnd + 1;
        // Past the first one, a delimiter counts only at the start of a line, hence the line feed
        // in the search. Without a further delimiter the part runs to the end of the body, so a
        // truncated file still yields its last part.
        qsizetype next = body.indexOf(QByteArray("\n" + delimiter), start);
        const qsizetype end = next < 0 ? body.size() : next;
        QByteArray part = body.mid(start, end - start);
        // The line break before a delimiter belongs to the delimiter and not to the content; the
        // line feed is already outside the part, and this removes its carriage return.
        if (part.endsWith('\r'))
            part.chop(1);
        qsizetype split = part.indexOf("\r\n\r\n");
        qsizetype skip = 4;
        const qsizetype plainSplit = part.indexOf("\n\n");
        // The earlier of the two kinds of blank line ends the headers. Otherwise a part with bare
        // line feeds whose content happens to hold "\r\n\r\n" would have some of its content
        // parsed as headers.
        if (split < 0 || (plainSplit >= 0 && plainSplit < split)) {
            split = plainSplit;
            skip = 2;
        }
        MimePart mimePart;
        // With no blank line the whole part is taken as headers and the body stays empty.
        if (split < 0) {
            mimePart.headers = parseHeaders(part);
        } else {
            mimePart.headers = parseHeaders(part.left(split));
            mimePart.body = part.mid(split + skip);
        }
        parts.append(mimePart);
        // One past the line feed, so that position is again at the first "-" of the delimiter, as
        // the top of the loop expects.
        position = next < 0 ? -1 : next + 1;
    }
    return parts;
}

WebResource resourceOfPart(const MimePart& part)
{
    WebResource resource;
    const QByteArray type = headerValue(part.headers, "content-type");
    // Parameters are cut off and the rest lowered, so "Text/HTML; charset=utf-8" becomes
    // "text/html"; fromMhtml relies on this when it compares types exactly.
    resource.mimeType = QString::fromLatin1(type.split(';').value(0).trimmed().toLower());
    resource.textEncodingName = QString::fromLatin1(headerParameter(type, "charset"));
    resource.url = QString::fromUtf8(headerValue(part.headers, "content-location"));
    const QByteArray encoding = headerValue(part.headers, "content-transfer-encoding").toLower();
    // fromBase64 skips characters outside its alphabet by default, so the line breaks inside the
    // body need no removal first. An encoding other than the two decoded here, or none, leaves the
    // bytes as they are.
    if (encoding == "base64")
        resource.data = QByteArray::fromBase64(part.body);
    else if (encoding == "quoted-printable")
        resource.data = decodeQuotedPrintable(part.body);
    else
        resource.data = part.body;
    return resource;
}

// A header value as one line: a line break (or another control character) in a value from the archive
// would end its header early and start one of the value's choosing, so none is written.
QByteArray headerSafe(QByteArray value)
{
    value.removeIf([](char c) { return quint8(c) < 0x20 || c == 0x7f; });
    return value;
}

// Writes one part, from its delimiter to the blank line after its content. An empty contentId
// writes no Content-ID header, which is how the page and the subresources are written.
void appendPart(QByteArray& out, const QByteArray& boundary, const WebResource& resource, const QByteArray& contentId)
{
    out += "--" + boundary + "\r\n";
    QByteArray type = headerSafe(resource.mimeType.toLatin1());
    if (type.isEmpty())
        type = "application/octet-stream";
    const QByteArray charset = headerSafe(resource.textEncodingName.toLatin1());
    if (!charset.isEmpty())
        type += "; charset=" + charset;
    out += "Content-Type: " + type + "\r\n";
    if (!contentId.isEmpty())
        out += "Content-ID: <" + contentId + ">\r\n";
    // Everything is written as base64, text included: its alphabet has no "-", so no content can
    // be mistaken for a delimiter.
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Location: " + headerSafe(resource.url.toUtf8()) + "\r\n\r\n";
    const QByteArray encoded = resource.data.toBase64();
    // MIME limits encoded lines to 76 characters. For example 100 bytes encode to 136 characters,
    // written as lines of 76 and 60; empty data writes no line.
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    out += "\r\n";
}

// Writes each frame, its subresources and then its own frames, depth first. The counter is shared
// by reference through the recursion, so no two frames in the file get the same Content-ID,
// however deeply they are nested.
void appendFrames(QByteArray& out, const QByteArray& boundary, const QList<WebArchive>& frames, int& counter)
{
    for (const WebArchive& frame : frames) {
        appendPart(out, boundary, frame.mainResource(), "frame-" + QByteArray::number(++counter) + "@corvale");
        for (const WebResource& resource : frame.subresources())
            appendPart(out, boundary, resource, {});
        appendFrames(out, boundary, frame.subframeArchives(), counter);
    }
}

} // namespace

// Data and URL are written even when empty; the other keys are left out when they have no value,
// which fromPropertyList reads back as empty.
QVariantMap WebResource::propertyList() const
{
    QVariantMap plist;
    plist.insert(WebArchive::ResourceDataKey, data);
    if (!mimeType.isEmpty())
        plist.insert(WebArchive::ResourceMIMETypeKey, mimeType);
    plist.insert(WebArchive::ResourceURLKey, url);
    if (!textEncodingName.isEmpty())
        plist.insert(WebArchive::ResourceTextEncodingNameKey, textEncodingName);
    if (!frameName.isEmpty())
        plist.insert(WebArchive::ResourceFrameNameKey, frameName);
    if (!response.isEmpty())
        plist.insert(WebArchive::ResourceResponseKey, response);
    return plist;
}

// This does not fail: a missing key leaves its field empty, and whether the result is usable is
// decided by isValid on the archive around it.
WebResource WebResource::fromPropertyList(const QVariantMap& plist)
{
    WebResource resource;
    const QVariant data = plist.value(WebArchive::ResourceDataKey);
    // Some writers keep text resources as strings.
    resource.data = data.typeId() == QMetaType::QString ? data.toString().toUtf8() : data.toByteArray();
    resource.mimeType = stringValue(plist, WebArchive::ResourceMIMETypeKey);
    resource.url = stringValue(plist, WebArchive::ResourceURLKey);
    resource.textEncodingName = stringValue(plist, WebArchive::ResourceTextEncodingNameKey);
    resource.frameName = stringValue(plist, WebArchive::ResourceFrameNameKey);
    resource.response = plist.value(WebArchive::ResourceResponseKey).toByteArray();
    return resource;
}

WebArchive::WebArchive(WebResource mainResource, QList<WebResource> subresources, QList<WebArchive> subframeArchives)
    : m_mainResource(std::move(mainResource))
    , m_subresources(std::move(subresources))
    , m_subframeArchives(std::move(subframeArchives))
{
}

QVariantMap WebArchive::propertyList() const
{
    QVariantMap plist;
    plist.insert(MainResourceKey, m_mainResource.propertyList());
    if (!m_subresources.isEmpty()) {
        QVariantList list;
        for (const WebResource& resource : m_subresources)
            list.append(resource.propertyList());
        plist.insert(SubresourcesKey, list);
    }
    if (!m_subframeArchives.isEmpty()) {
        QVariantList list;
        for (const WebArchive& archive : m_subframeArchives)
            list.append(archive.propertyList());
        plist.insert(SubframeArchivesKey, list);
    }
    return plist;
}

WebArchive WebArchive::fromPropertyList(const QVariantMap& plist)
{
    // Without this test a missing or mistyped entry would turn into an empty map and be read as an
    // empty resource.
    if (plist.value(MainResourceKey).typeId() != QMetaType::QVariantMap)
        return {};
    WebArchive archive;
    archive.m_mainResource = WebResource::fromPropertyList(plist.value(MainResourceKey).toMap());
    for (const QVariant& entry : plist.value(SubresourcesKey).toList()) {
        if (entry.typeId() == QMetaType::QVariantMap)
            archive.m_subresources.append(WebResource::fromPropertyList(entry.toMap()));
    }
    for (const QVariant& entry : plist.value(SubframeArchivesKey).toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        // Recursion keeps the nesting of frames. A frame that is not valid is dropped with
        // everything below it, while the rest of the archive is kept.
        WebArchive frame = fromPropertyList(entry.toMap());
        if (frame.isValid())
            archive.m_subframeArchives.append(frame);
    }
    return archive;
}

QByteArray WebArchive::data() const { return PropertyList::toData(propertyList(), PropertyListFormat::Binary); }

WebArchive WebArchive::fromData(const QByteArray& data, Error* error)
{
    Error readError;
    const QVariant plist = PropertyList::fromData(data, nullptr, &readError);
    WebArchive archive = fromPropertyList(plist.toMap());
    if (!archive.isValid()) {
        // The reader's own error is preferred, as it says why the bytes could not be read; the
        // general message is for a property list that was read but holds no archive.
        setError(error, readError.isNull() ? Error::make(ErrorDomain, 1, QStringLiteral("The file is not a web archive."))
                                           : readError);
    }
    return archive;
}

WebArchive WebArchive::fromFile(const QString& path, Error* error)
{
    Error readError;
    const QVariant plist = PropertyList::fromFile(path, nullptr, &readError, MaximumSize);
    // A read error ends the call here, so the message below is left for files that were read but
    // are not archives.
    if (!readError.isNull()) {
        setError(error, readError);
        return {};
    }
    WebArchive archive = fromPropertyList(plist.toMap());
    if (!archive.isValid())
        setError(error, Error::make(ErrorDomain, 1, QStringLiteral("The file is not a web archive.")));
    return archive;
}

bool WebArchive::writeToFile(const QString& path, Error* error) const
{
    return PropertyList::writeToFile(propertyList(), path, PropertyListFormat::Binary, true, error);
}

WebArchive WebArchive::fromMhtml(const QByteArray& mhtml, Error* error)
{
    qsizetype split = mhtml.indexOf("\r\n\r\n");
    qsizetype skip = 4;
    const qsizetype plainSplit = mhtml.indexOf("\n\n");
    if (split < 0 || (plainSplit >= 0 && plainSplit < split)) {
        split = plainSplit;
        skip = 2;
    }
    // The headers of the file itself, which sit above the first part and carry the boundary. With
    // no blank line all of the input is parsed, but the test below then rejects it.
    const auto headers = parseHeaders(mhtml.left(split < 0 ? mhtml.size() : split));
    const QByteArray type = headerValue(headers, "content-type");
    const QByteArray boundary = headerParameter(type, "boundary");
    if (split < 0 || !type.trimmed().toLower().startsWith("multipart/related") || boundary.isEmpty()) {
        setError(error, Error::make(ErrorDomain, 2, QStringLiteral("The page was not saved as MIME HTML.")));
        return {};
    }
    const QList<MimePart> parts = splitMultipart(mhtml.mid(split + skip), boundary);
    if (parts.isEmpty()) {
        setError(error, Error::make(ErrorDomain, 2, QStringLiteral("The saved page has no parts.")));
        return {};
    }

    WebResource main = resourceOfPart(parts.first());
    const QString snapshotLocation = QString::fromUtf8(headerValue(headers, "snapshot-content-location"));
    // The page's own Content-Location comes first; the address in the file's headers only fills in
    // when the part has none.
    if (main.url.isEmpty())
        main.url = snapshotLocation;
    QList<WebResource> subresources;
    QList<std::pair<QByteArray, WebResource>> frames;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const WebResource resource = resourceOfPart(parts[i]);
        QByteArray contentId = headerValue(parts[i].headers, "content-id");
        // The angle brackets are not part of the identifier that "cid:" references use, so they
        // must go before the two can match.
        if (contentId.startsWith('<') && contentId.endsWith('>'))
            contentId = contentId.mid(1, contentId.size() - 2);
        const bool isDocument = resource.mimeType == QLatin1String("text/html")
            || resource.mimeType == QLatin1String("application/xhtml+xml");
        // Both conditions are needed: an HTML part without a Content-ID cannot be the target of a
        // "cid:" reference and is kept as a subresource, as is an image that has one.
        if (isDocument && !contentId.isEmpty())
            frames.append({contentId, resource});
        else
            subresources.append(resource);
    }
    // Frames are referred to by their Content-ID; the archive refers to them by their address.
    auto restoreFrameAddresses = [&frames](QByteArray data) {
        for (const auto& [contentId, frame] : frames) {
            // A frame without an address keeps its "cid:" references, since replacing them with
            // nothing would lose the link.
            if (!frame.url.isEmpty())
                data.replace(QByteArray("cid:" + contentId), frame.url.toUtf8());
        }
        return data;
    };
    main.data = restoreFrameAddresses(main.data);
    // A frame part with neither an address nor any content is no frame: the property-list form cannot
    // keep one, so it is left out here as there.
    QList<WebArchive> subframes;
    for (auto& [contentId, frame] : frames) {
        WebResource resource = frame;
        // Frames can embed other frames, so their content needs the same replacement as the page.
        // The frames themselves all end up directly under the page, since the parts carry no
        // nesting.
        resource.data = restoreFrameAddresses(resource.data);
        WebArchive subframe(resource);
        if (subframe.isValid())
            subframes.append(subframe);
    }
    return WebArchive(main, subresources, subframes);
}

QByteArray WebArchive::toMhtml() const
{
    // A fresh UUID for each call keeps the boundary from matching one used in another file. It is
    // written in quotes below because MIME does not allow a bare "=" in a parameter value.
    const QByteArray boundary = "----=_CorvaleArchive_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray out;
    out += "Snapshot-Content-Location: " + headerSafe(m_mainResource.url.toUtf8()) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: multipart/related;\r\n\ttype=\"text/html\";\r\n\tboundary=\"" + boundary + "\"\r\n\r\n";
    // The page must be the first part, because fromMhtml takes the first part as the page.
    appendPart(out, boundary, m_mainResource, {});
    for (const WebResource& resource : m_subresources)
        appendPart(out, boundary, resource, {});
    int counter = 0;
    appendFrames(out, boundary, m_subframeArchives, counter);
    out += "--" + boundary + "--\r\n";
    return out;
}

// Compares addresses as exact strings and returns the first match: the page, then its
// subresources, then each frame in the same order. The pointer leads into this archive, so it must
// not be used after the archive is changed or destroyed.
const WebResource* WebArchive::resourceForUrl(const QString& url) const
{
    // Resources without an address have an empty URL, and an empty search would otherwise match
    // one of them.
    if (url.isEmpty())
        return nullptr;
    if (m_mainResource.url == url)
        return &m_mainResource;
    for (const WebResource& resource : m_subresources) {
        if (resource.url == url)
            return &resource;
    }
    for (const WebArchive& frame : m_subframeArchives) {
        if (const WebResource* found = frame.resourceForUrl(url))
            return found;
    }
    return nullptr;
}

} // namespace platform
