#pragma once

#include "model/CVLibraryObject.h"

#include <QList>
#include <QString>

class CVFolder;
class CVItemGroup;
class CVTag;

// An item of the library: a note, document, image, sound, movie, bookmark or web page, kept as a file in
// the library folder.
class CVItem : public CVLibraryObject {
public:
    CVItem();
    ~CVItem() override;

    // The localized singular name of an item type ("Note" ... "Web Page"); a null string for other codes.
    static QString localizedStringForItemType(int itemType);

    int itemType() const;
    void setItemType(int itemType);
    double rating() const;
    void setRating(double rating);
    // The file's name in its folder.
    QString filename() const;
    void setFilename(const QString& filename);
    // The stored full path of the file.
    QString absoluteFilename() const;
    void setAbsoluteFilename(const QString& path);
    bool extensionHidden() const;
    void setExtensionHidden(bool hidden);
    QString linkIdentifier() const;

    QList<CVItemGroup*> groups() const;
    CVFolder* folder() const;
    QList<CVTag*> tags() const;
};
