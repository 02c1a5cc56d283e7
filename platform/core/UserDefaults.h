#pragma once

#include "platform/core/Error.h"
#include "platform/core/Object.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <mutex>

namespace platform {

// The program's settings: one property-list file, read at first use and written atomically (the
// previous file stays whole until the new one replaces it) at the event-loop pass after a change, on
// synchronize() and when the defaults object goes away. Nothing is registered: a key that was never set
// reads as absent, and the program writes each setting's initial value itself. Observers of a key (its
// name as the key path) are told of every change of it. Safe to read and write from any thread;
// observers run on the thread that made the change.
class UserDefaults : public Object {
public:
    // The settings file; readOnly domains never write.
    explicit UserDefaults(const QString& filePath, bool readOnly = false);
    ~UserDefaults() override;

    // The program's own domain, $XDG_CONFIG_HOME/Corvale/com.halvern.Corvale.plist.
    static UserDefaults& standardUserDefaults();
    static QString standardFilePath();
    // Another program's settings domain, read only. Linux has no shared domains of other programs, so
    // these read as empty.
    static std::unique_ptr<UserDefaults> foreignDomain(const QString& domainName);

    QVariant objectForKey(const QString& key) const;
    // An invalid value removes the key.
    void setObject(const QVariant& value, const QString& key);
    void removeObjectForKey(const QString& key);
    bool hasKey(const QString& key) const override;

    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    float floatForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;
    QStringList stringArrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;
    QDateTime dateForKey(const QString& key) const;

    void setBool(bool value, const QString& key);
    void setInteger(qint64 value, const QString& key);
    void setDouble(double value, const QString& key);
    void setFloat(float value, const QString& key);

    QVariantMap dictionaryRepresentation() const;

    // Writes pending changes now; answers false (with the reason) when the file cannot be written.
    bool synchronize(Error* error = nullptr);

    QString filePath() const { return m_filePath; }
    bool isReadOnly() const { return m_readOnly; }

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

private:
    void load();
    void scheduleWrite();

    QString m_filePath;
    bool m_readOnly;
    mutable std::recursive_mutex m_mutex;
    QVariantMap m_values;
    bool m_dirty = false;
    bool m_writeScheduled = false;
    // The scheduled write runs in this context's thread and is dropped if the defaults go away first.
    std::unique_ptr<QObject> m_writeContext;
};

} // namespace platform
