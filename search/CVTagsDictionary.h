#pragma once

#include "platform/core/Error.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <mutex>
#include <optional>

// The tags dictionary of automatic tagging: which category of the library's tag map stands for which tag
// (by the URI string of the tag's object ID), both ways. Only training jobs add pairs, from their thread;
// the manager writes it as a keyed archive ("Tags.xref") whose root is a dictionary with "Tags" (URI ->
// category number) and "Categories" (category number, as a string key -> URI).
class CVTagsDictionary {
public:
    static inline const QString CVTagsDictionaryTagsIndexKey = QStringLiteral("Tags");
    static inline const QString CVTagsDictionaryCategoriesIndexKey = QStringLiteral("Categories");

    // 0 when the tag has no category yet.
    quint32 categoryForTag(const QString& tagURI) const;
    // Empty when no tag has the category.
    QString tagForCategory(quint32 category) const;
    void setCategoryForTag(quint32 category, const QString& tagURI);
    int count() const;
    // The highest category number held (0 for none).
    quint32 highestCategory() const;

    QVariantMap propertyList() const;
    // A dictionary read back: none when the two halves are not each other's inverse or a number is not a
    // category (0 or not a number), so a damaged file leads to a rebuild.
    static std::optional<QVariantMap> validatedPropertyList(const QVariant& root);
    bool setPropertyList(const QVariantMap& plist);

    bool writeToFile(const QString& path, platform::Error* error = nullptr) const;
    // Loads path; false (the dictionary left empty) when it is missing, unreadable or inconsistent.
    bool readFromFile(const QString& path, platform::Error* error = nullptr);

private:
    mutable std::mutex m_mutex;
    QHash<QString, quint32> m_tags;
    QHash<quint32, QString> m_categories;
};
