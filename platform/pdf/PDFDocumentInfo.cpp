/*
 * Reads and rewrites three text entries of a PDF's Info dictionary through qpdf. Both directions
 * first take the file into memory and parse it there. Writing builds the complete new PDF in a
 * second buffer before the file on disk is touched, then swaps it in through QSaveFile. Exceptions
 * from qpdf stop here and become an Error.
 */
#include "platform/pdf/PDFDocumentInfo.h"

#include <QFile>
#include <QSaveFile>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>

namespace platform {

namespace {

// The code tells the stage that failed: 1 opening the file, 2 parsing or rebuilding the PDF, 3
// writing the result. The path goes along in the user info.
Error failure(qint64 code, const QString& description, const QString& path)
{
    Error error = Error::make(PDFDocumentInfoErrorDomain, code, description);
    error.setUserInfoValue(Error::FilePathKey, path);
    return error;
}

// A missing dictionary, a missing key and a value that is not a string all give a null QString, so
// odd entries read as absent rather than as errors.
QString stringValue(QPDFObjectHandle dictionary, const char* key)
{
    if (!dictionary.isDictionary() || !dictionary.hasKey(key))
        return QString();
    QPDFObjectHandle value = dictionary.getKey(key);
    return value.isString() ? QString::fromStdString(value.getUTF8Value()) : QString();
}

// The whole file in memory: qpdf reads objects lazily, and the file is replaced while it is still open.
bool readFile(const QString& path, QByteArray* data, Error* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, failure(1, QStringLiteral("The PDF file could not be opened: %1").arg(file.errorString()), path));
        return false;
    }
    *data = file.readAll();
    return true;
}

} // namespace

PDFDocumentInfo PDFDocumentInfo::read(const QString& path, Error* error)
{
    PDFDocumentInfo info;
    QByteArray data;
    if (!readFile(path, &data, error))
        return info;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        // qpdf reads from data without copying it, so data is declared outside the try block and
        // outlives pdf. The path only names the source in qpdf's messages.
        pdf.processMemoryFile(path.toLocal8Bit().constData(), data.constData(), size_t(data.size()));
        QPDFObjectHandle dictionary = pdf.getTrailer().getKey("/Info");
        info.creator = stringValue(dictionary, "/Creator");
        info.title = stringValue(dictionary, "/Title");
        info.subject = stringValue(dictionary, "/Subject");
    } catch (const std::exception& exception) {
        setError(error, failure(2, QString::fromLocal8Bit(exception.what()), path));
    }
    return info;
}

bool writePDFDocumentInfo(const QString& path, const PDFDocumentInfo& info, Error* error)
{
    QByteArray data;
    if (!readFile(path, &data, error))
        return false;
    // Declared outside the try block because the finished bytes are needed after the QPDF and its
    // writer are gone.
    std::shared_ptr<Buffer> written;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile(path.toLocal8Bit().constData(), data.constData(), size_t(data.size()));
        QPDFObjectHandle trailer = pdf.getTrailer();
        QPDFObjectHandle dictionary = trailer.getKey("/Info");
        if (!dictionary.isDictionary()) {
            // The trailer refers to Info as an indirect object. The handle and the trailer share
            // that object, so keys set afterwards reach the written file.
            dictionary = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", dictionary);
        }
        const auto set = [&dictionary](const char* key, const QString& value) {
            if (!value.isEmpty())
                dictionary.replaceKey(key, QPDFObjectHandle::newUnicodeString(value.toStdString()));
        };
        set("/Creator", info.creator);
        set("/Title", info.title);
        set("/Subject", info.subject);
        QPDFWriter writer(pdf);
        // The order matters: the output is chosen before write(), and the buffer can be fetched
        // only after it.
        writer.setOutputMemory();
        writer.write();
        written = writer.getBufferSharedPointer();
    } catch (const std::exception& exception) {
        setError(error, failure(2, QString::fromLocal8Bit(exception.what()), path));
        return false;
    }
    QSaveFile file(path);
    const auto size = qint64(written->getSize());
    // QSaveFile writes to a temporary file and replaces the target in commit(). A short write
    // skips commit(), and the destructor then discards the temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char*>(written->getBuffer()), size) != size
        || !file.commit()) {
        setError(error, failure(3, QStringLiteral("The PDF file could not be written: %1").arg(file.errorString()), path));
        return false;
    }
    return true;
}

bool writePDFDocumentInfoFields(const QString& path, const QString& creator, const QString& title, const QString& subject,
                                Error* error)
{
    // The fields are filled by position, so this order has to follow the struct's; swapped strings
    // would still compile.
    return writePDFDocumentInfo(path, PDFDocumentInfo{creator, title, subject}, error);
}

} // namespace platform
