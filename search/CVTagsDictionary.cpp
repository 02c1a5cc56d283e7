/*
 * Keeps tag URIs and category numbers paired in two hashes, one for each direction, with one mutex
 * guarding both. Saving copies the hashes into a property list and archives that; loading
 * unarchives a list, validates it and only then replaces the pairs. The mutex is not recursive, so
 * a method that holds it must not call another one that locks.
 */
#include "search/CVTagsDictionary.h"

#include "platform/data/KeyedArchiver.h"
#include "platform/data/KeyedUnarchiver.h"

#include <QFileInfo>

quint32 CVTagsDictionary::categoryForTag(const QString& tagURI) const
{
    std::lock_guard lock(m_mutex);
    return m_tags.value(tagURI, 0);
}

QString CVTagsDictionary::tagForCategory(quint32 category) const
{
    std::lock_guard lock(m_mutex);
    return m_categories.value(category);
}

// Both the tag and the number should be unpaired, because an old partner is not removed. Moving
// tag A from 1 to 2 would leave 1 -> A beside 2 -> A: one tag against two categories, which
// validatedPropertyList refuses.
void CVTagsDictionary::setCategoryForTag(quint32 category, const QString& tagURI)
{
    std::lock_guard lock(m_mutex);
    m_tags.insert(tagURI, category);
    m_categories.insert(category, tagURI);
}

int CVTagsDictionary::count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_tags.size());
}

quint32 CVTagsDictionary::highestCategory() const
{
    std::lock_guard lock(m_mutex);
    quint32 highest = 0;
    for (auto it = m_categories.cbegin(); it != m_categories.cend(); ++it)
        highest = std::max(highest, it.key());
    return highest;
}

QVariantMap CVTagsDictionary::propertyList() const
{
    // One lock spans both loops, so the two halves come from the same moment.
    std::lock_guard lock(m_mutex);
    QVariantMap tags;
    QVariantMap categories;
    for (auto it = m_tags.cbegin(); it != m_tags.cend(); ++it)
        tags.insert(it.key(), qulonglong(it.value()));
    for (auto it = m_categories.cbegin(); it != m_categories.cend(); ++it)
        categories.insert(QString::number(it.key()), it.value());
    return {{CVTagsDictionaryTagsIndexKey, tags}, {CVTagsDictionaryCategoriesIndexKey, categories}};
}

std::optional<QVariantMap> CVTagsDictionary::validatedPropertyList(const QVariant& root)
{
    if (root.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap plist = root.toMap();
    const QVariant tagsValue = plist.value(CVTagsDictionaryTagsIndexKey);
    const QVariant categoriesValue = plist.value(CVTagsDictionaryCategoriesIndexKey);
    if (tagsValue.typeId() != QMetaType::QVariantMap || categoriesValue.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap tags = tagsValue.toMap();
    const QVariantMap categories = categoriesValue.toMap();
    // Equal sizes complete the check below: each tag must be named back by its own category, so no
    // two tags share one, and equal counts then leave no category without a tag.
    if (tags.size() != categories.size())
        return std::nullopt;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
        bool ok = false;
        const qulonglong category = it.value().toULongLong(&ok);
        // The upper bound keeps the later cast to quint32 lossless. An empty URI is refused
        // because a missing category also reads as an empty string and would match it.
        if (!ok || category == 0 || category > 0xffffffffu || it.key().isEmpty()
            || categories.value(QString::number(category)).toString() != it.key())
            return std::nullopt;
    }
    return plist;
}

bool CVTagsDictionary::setPropertyList(const QVariantMap& plist)
{
    // Validation precedes the clearing, so a refused list leaves the present pairs untouched.
    const std::optional<QVariantMap> valid = validatedPropertyList(plist);
    if (!valid)
        return false;
    std::lock_guard lock(m_mutex);
    m_tags.clear();
    m_categories.clear();
    const QVariantMap tags = valid->value(CVTagsDictionaryTagsIndexKey).toMap();
    for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
        const quint32 category = quint32(it.value().toULongLong());
        m_tags.insert(it.key(), category);
        m_categories.insert(category, it.key());
    }
    return true;
}

bool CVTagsDictionary::writeToFile(const QString& path, platform::Error* error) const
{
    // propertyList() releases the lock before the archiver runs, so other threads are not held up
    // by the file.
    return platform::KeyedArchiver::archiveRootObject(propertyList(), path, error);
}

bool CVTagsDictionary::readFromFile(const QString& path, platform::Error* error)
{
    // A missing file answers false without touching error.
    if (!QFileInfo::exists(path))
        return false;
    const QVariant root = platform::KeyedUnarchiver::unarchiveObjectWithFile(path, platform::KeyedUnarchiver::valueClasses(), error);
    const std::optional<QVariantMap> plist = validatedPropertyList(root);
    return plist && setPropertyList(*plist);
}
