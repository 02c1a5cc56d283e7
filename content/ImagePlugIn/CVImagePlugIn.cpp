/*
 * Turns the image formats Qt reads into the plug-in's file formats, and TIFF data from a
 * pasteboard into image files. suggestedNameForDataOfType and writeDataOfType both ask
 * promisedFormat which format the pasteboard announces, so the suggested extension and the written
 * bytes agree while the pasteboard stays the same. An empty answer from promisedFormat means TIFF
 * to both.
 */
#include "content/ImagePlugIn/CVImagePlugIn.h"

#include "content/ImagePlugIn/CVImageEditor.h"
#include "content/ImagePlugIn/CVImagePlugInPrefsController.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "util/FileManagerExtensions.h"
#include "util/StringExtensions.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

CVImagePlugIn::CVImagePlugIn()
{
    // One format per readable image type; PICT is left to the generic preview.
    for (const QByteArray& type : QImageReader::supportedImageFormats()) {
        const QString extension = QString::fromLatin1(type).toLower();
        if (extension == QLatin1String("pict") || extension == QLatin1String("pct") || extension == QLatin1String("pic"))
            continue;
        QString name = HSExtensions::kindStringForExtension(extension);
        // An extension without a kind string is named after itself, so "xyz" becomes "XYZ image"
        // in English.
        if (name.isEmpty())
            name = platform::localizedString(QStringLiteral("%1 image")).arg(extension.toUpper());
        // Spellings that Qt lists separately, such as "jpg" and "jpeg", stay separate formats with
        // one extension each.
        m_formats.append(std::make_shared<CVPlugInFormat>(QStringList{extension}, name, classIdentifier(), 3));
    }
}

QStringList CVImagePlugIn::readablePasteboardTypes() const { return {platform::PasteboardType::Tiff}; }

CVPlugInEditor* CVImagePlugIn::editorForItem(CVItem* item) { return new CVImageEditor(item, this); }

QByteArray CVImagePlugIn::bitmapFormatForFileType(const QString& fileType)
{
    // Compared in lower case, so "JPG" and "public.jpeg" both give "jpeg". The result is also the
    // name handed to QImageWriter, so it has to be one that Qt knows.
    const QString type = fileType.toLower();
    if (type == QLatin1String("tif") || type == QLatin1String("tiff") || type == QLatin1String("public.tiff") ||
        type == QLatin1String("'tiff'"))
        return "tiff";
    if (type == QLatin1String("bmp") || type == QLatin1String("com.microsoft.bmp") || type == QLatin1String("'bmpf'"))
        return "bmp";
    if (type == QLatin1String("gif") || type == QLatin1String("com.compuserve.gif") || type == QLatin1String("'gifF'"))
        return "gif";
    if (type == QLatin1String("jpg") || type == QLatin1String("jpeg") || type == QLatin1String("public.jpeg") ||
        type == QLatin1String("'jpeg'"))
        return "jpeg";
    if (type == QLatin1String("png") || type == QLatin1String("public.png") || type == QLatin1String("'png '"))
        return "png";
    if (type == QLatin1String("jp2") || type == QLatin1String("public.jpeg-2000"))
        return "jp2";
    return {};
}

namespace {

QByteArray promisedFormat(platform::Pasteboard& pasteboard)
{
    if (!pasteboard.types().contains(platform::PasteboardType::FilesPromise))
        return {};
    const QVariant promised = pasteboard.propertyListForType(platform::PasteboardType::FilesPromise);
    const QStringList types = promised.toStringList();
    // Only the first promised type counts. A type outside the table gives the same empty result as
    // no promise at all.
    return types.isEmpty() ? QByteArray() : CVImagePlugIn::bitmapFormatForFileType(types.first());
}

QString extensionForFormat(const QByteArray& format)
{
    // The one format whose usual extension differs from its Qt name; the others serve as both.
    return format == "jpeg" ? QStringLiteral("jpg") : QString::fromLatin1(format);
}

} // namespace

QString CVImagePlugIn::suggestedNameForDataOfType(const QString& type, platform::Pasteboard& pasteboard)
{
    const bool tiff = type == platform::PasteboardType::Tiff;
    QString base;
    if (tiff && pasteboard.types().contains(platform::PasteboardType::PublicUrlName))
        base = pasteboard.stringForType(platform::PasteboardType::PublicUrlName);
    // Sanitized before the emptiness test, so a name with nothing usable left also falls back to
    // the default.
    base = HSExtensions::stringSanitizedForFileName(base);
    if (base.isEmpty())
        base = platform::localizedString(QStringLiteral("New Image"));

    const QByteArray format = tiff ? promisedFormat(pasteboard) : QByteArray();
    QString extension = format.isEmpty() ? QString() : extensionForFormat(format);
    const QString ownExtension = QFileInfo(base).suffix();
    // With "photo.jpeg" and a promised JPEG, the extension starts as "jpg", but "jpeg" maps to the
    // same format, so the result is "photo.jpeg". With "photo.png" and the same promise the
    // formats differ, and the result is "photo.png.jpg".
    if (!extension.isEmpty() && !ownExtension.isEmpty() &&
        (ownExtension.compare(extension, Qt::CaseInsensitive) == 0 || bitmapFormatForFileType(ownExtension) == format)) {
        // The name already carries the format's extension (or another spelling of it): keep that one.
        extension = ownExtension;
        // The extra 1 takes the dot away too, since the return statement puts one back.
        base.chop(ownExtension.size() + 1);
    }
    if (extension.isEmpty())
        extension = QStringLiteral("tiff");
    return base + QLatin1Char('.') + extension;
}

bool CVImagePlugIn::writeDataOfType(const QString& type, platform::Pasteboard& pasteboard, const QString& path)
{
    if (type != platform::PasteboardType::Tiff)
        return false;
    const QByteArray data = pasteboard.dataForType(type);
    // Decoded even when the bytes are later written as they are, because this is the test that
    // they hold an image.
    const QImage image = QImage::fromData(data, "TIFF");
    if (image.isNull())
        return false;
    const QByteArray format = promisedFormat(pasteboard);
    // QSaveFile collects the output in a temporary file and replaces path only in commit(), so a
    // return before that leaves a file already at path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (format.isEmpty() || format == "tiff") {
        // The original bytes are written rather than the decoded image, which keeps what a single
        // QImage cannot hold, such as further pages.
        if (file.write(data) != data.size())
            return false;
    } else {
        QImageWriter writer(&file, format);
        if (!writer.write(image))
            return false;
    }
    return file.commit();
}

CVPlugInPrefsViewController* CVImagePlugIn::prefsViewController() { return new CVImagePlugInPrefsController; }
