#pragma once

#include "platform/data/ArchiveCoding.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace platform {

// Orders objects by the value at a key path, ascending or not, with a comparator named by its selector:
// "compare:" (numbers, dates, strings by code unit), "caseInsensitiveCompare:", "localizedCompare:",
// "localizedCaseInsensitiveCompare:", or any comparator registered by name (the utilities register
// "filenameCompare:"). A nil value sorts before every other value.
class SortDescriptor {
public:
    using Comparator = std::function<int(const QVariant&, const QVariant&)>;

    SortDescriptor() = default;
    explicit SortDescriptor(const QString& key, bool ascending = true,
                            const QString& selector = QStringLiteral("compare:"));

    const QString& key() const { return m_key; }
    bool ascending() const { return m_ascending; }
    const QString& selector() const { return m_selector; }
    SortDescriptor reversedSortDescriptor() const { return SortDescriptor(m_key, !m_ascending, m_selector); }

    // -1, 0 or 1 for the objects' values at the key path, this descriptor's direction applied.
    int compareObjects(const QVariant& a, const QVariant& b) const;
    // The same for values already taken from the objects.
    int compareValues(const QVariant& a, const QVariant& b) const;

    static void registerComparator(const QString& selector, Comparator comparator);
    static bool hasComparator(const QString& selector);
    // Stable sort of objects by the descriptors in order.
    static QVariantList sortedArray(const QVariantList& objects, const QList<SortDescriptor>& descriptors);

    // A plain dictionary form ("key", "ascending", "selector").
    QVariantMap toVariantMap() const;
    static SortDescriptor fromVariantMap(const QVariantMap& map);
    // How keyed archives write a descriptor (a QVariant holding a SortDescriptor): class "NSSortDescriptor"
    // with "NSKey", "NSAscending" and "NSSelector". Registered with the archive registry at start-up.
    static ArchiveCoding archiveCoding();

    bool operator==(const SortDescriptor& other) const
    {
        return m_key == other.m_key && m_ascending == other.m_ascending && m_selector == other.m_selector;
    }

private:
    QString m_key;
    bool m_ascending = true;
    QString m_selector = QStringLiteral("compare:");
};

} // namespace platform

Q_DECLARE_METATYPE(platform::SortDescriptor)
