#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QComboBox;
class QSlider;
class QWidget;

namespace platform {

class Error;
class SavePanel;

// The options of saving an image in another format: the output type (a type identifier such as
// "public.jpeg") and the image properties the writer takes ("quality", 0–100 for the lossy types; the
// image's own text entries, such as "Description", carried over under their names). Its accessory view
// for a save panel offers the types the image writer writes, with a quality slider for the lossy ones,
// and keeps the panel's allowed file type in step with the chosen type. Main thread.
class ImageSaveOptions : public QObject {
    Q_OBJECT

public:
    // Starts with typeIdentifier (PNG when the writer cannot write that type) and properties.
    ImageSaveOptions(const QVariantMap& imageProperties, const QString& typeIdentifier, QObject* parent = nullptr);
    ~ImageSaveOptions() override;

    // The properties of the image file at path as the image reader sees them: its text entries.
    static QVariantMap imagePropertiesOfFile(const QString& path);
    // The type identifiers the writer writes, in the order offered.
    static QStringList outputTypes();
    static bool isLossy(const QString& typeIdentifier);

    QString imageUTType() const { return m_type; }
    void setImageUTType(const QString& typeIdentifier);
    QVariantMap imageProperties() const { return m_properties; }
    void setImageProperty(const QString& key, const QVariant& value);

    // Puts the accessory view into panel and lets the user hide the extension.
    void addSaveOptionsAccessoryView(SavePanel& panel);
    QWidget* accessoryView();

    // Writes image to path, whole or not at all, as typeIdentifier with properties; false (with error)
    // when the writer cannot write that type or the file cannot be written.
    static bool writeImage(const QImage& image, const QString& path, const QString& typeIdentifier,
                           const QVariantMap& properties, Error* error = nullptr);

private:
    void updatePanel();

    QString m_type;
    QVariantMap m_properties;
    QPointer<SavePanel> m_panel;
    QPointer<QWidget> m_view;
    QPointer<QComboBox> m_typePopup;
    QPointer<QSlider> m_qualitySlider;
};

} // namespace platform
