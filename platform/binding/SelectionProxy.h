#pragma once

#include "platform/core/Object.h"

#include <QHash>
#include <QSet>
#include <QVariantList>

#include <memory>

namespace platform {

// The "selection" of a controller: one object that answers for all selected objects. A key answers
// the selected objects' common value, the multiple-values marker when they differ, or the no-selection
// marker when nothing is selected; setting a key sets it on every selected object. Every key read or
// observed through the proxy is watched on the selected objects, so observers of "selection.KEY" hear of
// changes of any selected object. A watched selected object that goes away drops out of the selection.
class SelectionProxy final : public Object {
public:
    SelectionProxy();
    ~SelectionProxy() override;

    const QVariantList& selectedObjects() const { return m_objects; }
    // The owning controller announces its "selection" key around this call.
    void setSelectedObjects(const QVariantList& objects);

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    bool validateValueForKey(QVariant& value, const QString& key, Error* error = nullptr) override;
    bool hasKey(const QString& key) const override;
    // A collection operator over the selected objects: "@sum.size", "@count", ...
    QVariant valueForOperatorPath(const QString& operatorPath) const;

    // Asked when an observer starts observing key on the proxy; the proxy starts watching it.
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

    QString className() const override { return QStringLiteral("SelectionProxy"); }

private:
    class Watcher;
    friend class Watcher;
    void watch(const QString& objectKey, const QString& announcedKey) const;
    void observeObjects(const QString& objectKey) const;
    void unobserveObjects();
    void selectedObjectWillGoAway(Object* object);
    void objectKeyWillChange(const QString& objectKey);
    void objectKeyDidChange(const QString& objectKey);

    QVariantList m_objects;
    // Keys of the selected objects watched, and the proxy keys a change of each announces.
    mutable QHash<QString, QSet<QString>> m_watched;
    std::unique_ptr<Watcher> m_watcher;
    bool m_setting = false;
};

} // namespace platform
