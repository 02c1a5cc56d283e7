#pragma once

#include "platform/core/Error.h"
#include "platform/data/FileWrapper.h"
#include "platform/text/AttributedString.h"
#include "platform/text/RtfdPackage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace platform {

// Reading and writing attributed strings in the document formats rich text comes in, by document type
// (TextAttributes.h): RTF, RTFD, plain text, HTML and, for writing, OpenDocument text and the Word
// formats: Word 2007 (DocxWriter), Word 2003 XML (WordMLWriter) and, while an office suite is installed,
// Word 97 (DocWriter). Word documents cannot be read here and say so, so callers offer only what works.
class TextDocumentIO {
public:
    struct ReadOptions {
        // Read as this document type instead of detecting it (plain text for HTML shown as source).
        QString documentType;
        // The encoding to try first for plain text.
        QByteArray characterEncoding;
        // Attributes given to plain text.
        QVariantMap defaultAttributes;
    };

    // Detects RTF, HTML and plain text in data (RTFD needs its package). The document attributes hold the
    // type read and, for plain text, the encoding it was read in.
    static bool readData(const QByteArray& data, const ReadOptions& options, AttributedString* text,
                         QVariantMap* documentAttributes = nullptr, Error* error = nullptr);
    // A package folder reads as RTFD; a file by its contents, helped by its extension.
    static bool readFile(const QString& path, const ReadOptions& options, AttributedString* text,
                         QVariantMap* documentAttributes = nullptr, Error* error = nullptr);

    // The text in the document type the attributes name (RTF when they name none). Plain text is written
    // in UTF-8 unless the attributes name another encoding. RTFD is a package: see fileWrapperFromAttributedString.
    static QByteArray dataFromAttributedString(const AttributedString& text, const QVariantMap& documentAttributes,
                                               Error* error = nullptr);
    // The document as a file wrapper: the RTFD package (the type when the attributes name none), or a
    // regular file of the data of a single-file type.
    static std::optional<FileWrapper> fileWrapperFromAttributedString(const AttributedString& text,
                                                                      const QVariantMap& documentAttributes,
                                                                      Error* error = nullptr);
    // Reads a document from a file wrapper: a directory as RTFD, a regular file by its contents.
    static bool readFileWrapper(const FileWrapper& wrapper, const ReadOptions& options, AttributedString* text,
                                QVariantMap* documentAttributes = nullptr, Error* error = nullptr);

    static QStringList readableDocumentTypes();
    static QStringList writableDocumentTypes();
    static bool canReadDocumentType(const QString& documentType);
    static bool canWriteDocumentType(const QString& documentType);

    // The text of a web archive's main resource. Web archives are not readable here yet: this always
    // answers false with an error that says so.
    static bool readWebArchiveMainResource(const QByteArray& webArchiveData, AttributedString* text,
                                           QVariantMap* documentAttributes = nullptr, Error* error = nullptr);

    // HTML and plain text on their own.
    static AttributedString fromHtml(const QString& html);
    static QString toHtml(const AttributedString& text);
    static QByteArray toOpenDocument(const AttributedString& text, Error* error = nullptr);
    static QString decodeHtml(const QByteArray& data, QString* encodingUsed = nullptr);
};

} // namespace platform
