#include "platform/desktop/PreviewRegistry.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>

namespace platform {

PreviewRegistry::PreviewRegistry()
{
    registerMimeType(QStringLiteral("text/plain"), Kind::Text);
    registerMimeType(QStringLiteral("audio/*"), Kind::Sound);
    registerMimeType(QStringLiteral("video/*"), Kind::Movie);
    // Only the image types a reader here decodes: an image type nothing reads has no picture to show.
    for (const QByteArray& type : QImageReader::supportedMimeTypes())
        registerMimeType(QString::fromLatin1(type), Kind::Image);
    registerMimeType(QStringLiteral("application/pdf"), Kind::PDF);
    registerMimeType(QStringLiteral("text/html"), Kind::WebContent);
    registerMimeType(QStringLiteral("application/xhtml+xml"), Kind::WebContent);
    registerMimeType(QStringLiteral("message/rfc822"), Kind::MailMessage);
    registerExtension(QStringLiteral("eml"), Kind::MailMessage);
    registerExtension(QStringLiteral("emlx"), Kind::MailMessage);
}

PreviewRegistry& PreviewRegistry::sharedRegistry()
{
    static PreviewRegistry registry;
    return registry;
}

// insert replaces the value under an equal key, which is what lets a later registration override a
// built-in one.
void PreviewRegistry::registerMimeType(const QString& mimeType, Kind kind) { m_mimeTypes.insert(mimeType, kind); }

void PreviewRegistry::registerExtension(const QString& extension, Kind kind)
{
    // The key is lower-cased here and the suffix in previewKindForFile, so "EML" and "eml" meet;
    // both sides have to keep doing it.
    m_extensions.insert(extension.toLower(), kind);
}

// Writes kind only on a match. A type registered as NoPreview still counts as a match, so it ends
// the search instead of falling through to an ancestor.
bool PreviewRegistry::lookUp(const QString& name, Kind* kind) const
{
    const auto exact = m_mimeTypes.constFind(name);
    if (exact != m_mimeTypes.constEnd()) {
        *kind = *exact;
        return true;
    }
    const auto family = m_mimeTypes.constFind(name.section(QLatin1Char('/'), 0, 0) + QStringLiteral("/*"));
    if (family != m_mimeTypes.constEnd()) {
        *kind = *family;
        return true;
    }
    return false;
}

PreviewRegistry::Kind PreviewRegistry::previewKindForMimeType(const QMimeType& mimeType) const
{
    Kind kind = Kind::NoPreview;
    if (!mimeType.isValid())
        return kind;
    if (lookUp(mimeType.name(), &kind))
        return kind;
    // A type may have been registered under another of its names than the one the database
    // reports.
    for (const QString& alias : mimeType.aliases())
        if (lookUp(alias, &kind))
            return kind;
    // Ancestors come nearest first: text/html is web content, though it is also text.
    for (const QString& ancestor : mimeType.allAncestors())
        if (lookUp(ancestor, &kind))
            return kind;
    return Kind::NoPreview;
}

PreviewRegistry::Kind PreviewRegistry::previewKindForFile(const QString& path) const
{
    const QFileInfo info(path);
    // suffix() is the part after the last dot, so "a.b.EML" gives "eml". A match returns before
    // the disk is consulted, so it holds for a missing file or a folder too.
    const auto byExtension = m_extensions.constFind(info.suffix().toLower());
    if (byExtension != m_extensions.constEnd())
        return *byExtension;
    if (!info.isFile())
        return Kind::NoPreview;
    return previewKindForMimeType(QMimeDatabase().mimeTypeForFile(info));
}

QString PreviewRegistry::nameOfKind(Kind kind)
{
    switch (kind) {
    case Kind::NoPreview: return QStringLiteral("none");
    case Kind::Text: return QStringLiteral("text");
    case Kind::Image: return QStringLiteral("image");
    case Kind::PDF: return QStringLiteral("pdf");
    case Kind::Movie: return QStringLiteral("movie");
    case Kind::Sound: return QStringLiteral("sound");
    case Kind::WebContent: return QStringLiteral("web");
    case Kind::MailMessage: return QStringLiteral("mail");
    }
    // Reached only with a value outside the enumeration; a new Kind needs its own case above.
    return QString();
}

} // namespace platform
