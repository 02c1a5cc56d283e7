#pragma once

#include <QHash>
#include <QMimeType>
#include <QString>
#include <QStringList>

namespace platform {

// Which preview a file gets: the in-process registry the generic preview asks before it reads anything.
// A file is judged by its extension first (kinds the type database does not tell apart, such as mail
// files saved by other programs), then by its MIME type (from name and content) and that type's
// ancestors, most specific first, each against the exact types and then the families ("image/*").
// Later registrations win. The shared registry starts with the built-in table: PDF, the image types
// the image readers decode, sound, movie, web content, mail messages and text; anything else has no
// preview (the file's icon is shown). Read from any thread once set up; register on the main thread
// before previews are asked for.
class PreviewRegistry {
public:
    enum class Kind { NoPreview, Text, Image, PDF, Movie, Sound, WebContent, MailMessage };

    PreviewRegistry();
    static PreviewRegistry& sharedRegistry();

    // kind for mimeType and every type that inherits from it; "family/*" stands for the whole family.
    void registerMimeType(const QString& mimeType, Kind kind);
    // kind for files whose lower-cased extension (without the dot) is extension, whatever their content.
    void registerExtension(const QString& extension, Kind kind);

    Kind previewKindForFile(const QString& path) const;
    Kind previewKindForMimeType(const QMimeType& mimeType) const;

    static QString nameOfKind(Kind kind);

private:
    bool lookUp(const QString& name, Kind* kind) const;

    QHash<QString, Kind> m_mimeTypes;
    QHash<QString, Kind> m_extensions;
};

} // namespace platform
