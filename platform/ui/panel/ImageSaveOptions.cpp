/*
 * Tracks an output type and a map of image properties, edits both through a lazily built accessory
 * view, and writes images with them. Type changes from code and from the popup both go through
 * setImageUTType, which ends in updatePanel to bring the slider and the save panel into line. The
 * view, its controls and the panel are held by QPointer and may be absent at any time. writeImage
 * is static: it uses only the type and properties passed to it.
 */
#include "platform/ui/panel/ImageSaveOptions.h"

#include "platform/core/Error.h"
#include "platform/core/LocalizedString.h"
#include "platform/data/FileTypes.h"
#include "platform/ui/panel/SavePanel.h"

#include <QComboBox>
#include <QFormLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QSlider>
#include <QWidget>

namespace platform {

namespace {

// Shared by the slider, which stores the value, and writeImage, which gives it to the writer as a
// setting instead of a text entry.
const QString QualityKey = QStringLiteral("quality");

// The writer's format name for a type identifier ("jpeg" for "public.jpeg"); empty when it writes none.
QByteArray writerFormat(const QString& typeIdentifier)
{
    const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    // A type may have several extensions and the writer may know only some of them, so the first
    // one it supports wins.
    for (const QString& extension : FileTypes::extensions(typeIdentifier)) {
        const QByteArray format = extension.toLower().toLatin1();
        if (writable.contains(format))
            return format;
    }
    return {};
}

} // namespace

ImageSaveOptions::ImageSaveOptions(const QVariantMap& imageProperties, const QString& typeIdentifier, QObject* parent)
    : QObject(parent), m_properties(imageProperties)
{
    setImageUTType(typeIdentifier);
}

// The view may have been destroyed already by a parent widget; the QPointer is then null and the
// delete does nothing. Otherwise the popup and slider go with the view.
ImageSaveOptions::~ImageSaveOptions() { delete m_view; }

QVariantMap ImageSaveOptions::imagePropertiesOfFile(const QString& path)
{
    QVariantMap properties;
    QImageReader reader(path);
    for (const QString& key : reader.textKeys())
        properties.insert(key, reader.text(key));
    return properties;
}

QStringList ImageSaveOptions::outputTypes()
{
    QStringList types;
    // The order matters: popup rows follow it, and the first writable type is the fallback in
    // setImageUTType.
    for (const char* extension : {"png", "jpeg", "tiff", "webp", "bmp"}) {
        const QString type = FileTypes::identifierForExtension(QString::fromLatin1(extension));
        if (!writerFormat(type).isEmpty())
            types.append(type);
    }
    return types;
}

bool ImageSaveOptions::isLossy(const QString& typeIdentifier)
{
    const QByteArray format = writerFormat(typeIdentifier);
    // Both spellings are needed because writerFormat returns whichever supported extension comes
    // first. A type that cannot be written gives an empty format and so counts as not lossy.
    return format == "jpeg" || format == "jpg" || format == "webp";
}

void ImageSaveOptions::setImageUTType(const QString& typeIdentifier)
{
    const QStringList types = outputTypes();
    // value(0) gives an empty string instead of failing when the list is empty.
    m_type = types.contains(typeIdentifier) ? typeIdentifier : types.value(0);
    // Changing the index emits currentIndexChanged, which calls back in here with the same type.
    // The index is then already right, so no further signal follows and the recursion stops after
    // one round.
    if (m_typePopup)
        m_typePopup->setCurrentIndex(int(types.indexOf(m_type)));
    updatePanel();
}

void ImageSaveOptions::setImageProperty(const QString& key, const QVariant& value)
{
    if (value.isValid())
        m_properties.insert(key, value);
    else
        m_properties.remove(key);
}

QWidget* ImageSaveOptions::accessoryView()
{
    if (m_view)
        return m_view;
    m_view = new QWidget;
    auto* form = new QFormLayout(m_view);
    m_typePopup = new QComboBox(m_view);
    const QStringList types = outputTypes();
    for (const QString& type : types)
        m_typePopup->addItem(FileTypes::kindDescription(type), type);
    // Set before the signals are connected, so building the view does not count as a user's
    // choice. Rows and types share one order, so the index in the list is the row.
    m_typePopup->setCurrentIndex(int(types.indexOf(m_type)));
    m_qualitySlider = new QSlider(Qt::Horizontal, m_view);
    // The range comes before the value: a slider starts with 0 to 99 and would cut a stored
    // quality of 100 down to 99.
    m_qualitySlider->setRange(0, 100);
    m_qualitySlider->setValue(m_properties.value(QualityKey, 75).toInt());
    form->addRow(localizedString(QStringLiteral("Format:")), m_typePopup);
    form->addRow(localizedString(QStringLiteral("Quality:")), m_qualitySlider);
    connect(m_typePopup, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            setImageUTType(m_typePopup->itemData(index).toString());
    });
    connect(m_qualitySlider, &QSlider::valueChanged, this, [this](int value) { setImageProperty(QualityKey, value); });
    updatePanel();
    return m_view;
}

void ImageSaveOptions::addSaveOptionsAccessoryView(SavePanel& panel)
{
    m_panel = &panel;
    panel.setAccessoryView(accessoryView());
    // accessoryView() updates the panel only when it builds the view; this call covers a view that
    // existed already.
    updatePanel();
}

void ImageSaveOptions::updatePanel()
{
    // The constructor gets here before there is a slider or a panel, hence both checks.
    if (m_qualitySlider)
        m_qualitySlider->setEnabled(isLossy(m_type));
    if (m_panel) {
        m_panel->setAllowedFileTypes({FileTypes::preferredExtension(m_type)});
        m_panel->setAllowsOtherFileTypes(false);
    }
}

bool ImageSaveOptions::writeImage(const QImage& image, const QString& path, const QString& typeIdentifier,
                                  const QVariantMap& properties, Error* error)
{
    const QByteArray format = writerFormat(typeIdentifier);
    if (format.isEmpty() || image.isNull()) {
        setError(error, Error::make(QStringLiteral("ImageSaveOptions"), 1,
                                    localizedString(QStringLiteral("The image cannot be saved in this format.")),
                                    typeIdentifier));
        return false;
    }
    // QSaveFile writes to a temporary file and replaces path only in commit(), so a failure before
    // that leaves an existing file as it was.
    QSaveFile file(path);
    QImageWriter writer(&file, format);
    for (auto property = properties.cbegin(); property != properties.cend(); ++property) {
        if (property.key() == QualityKey)
            writer.setQuality(property.value().toInt());
        else
            writer.setText(property.key(), property.value().toString());
    }
    // The order is fixed: open, write, then commit. The first failure stops the chain, so a partly
    // written image is not committed.
    if (!file.open(QIODevice::WriteOnly) || !writer.write(image) || !file.commit()) {
        setError(error, Error::make(QStringLiteral("ImageSaveOptions"), 2,
                                    localizedString(QStringLiteral("The image could not be written.")),
                                    writer.errorString().isEmpty() ? file.errorString() : writer.errorString()));
        return false;
    }
    return true;
}

} // namespace platform
