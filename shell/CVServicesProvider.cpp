#include "shell/CVServicesProvider.h"

#include "shell/CVStandInLog.h"

#include <QObject>
#include <QPointer>

namespace {

QPointer<QObject>& provider()
{
    static QPointer<QObject> object;
    return object;
}

} // namespace

void CVServicesProvider::setServicesProvider(QObject* object)
{
    provider() = object;
    CVStandInLog::record(QStringLiteral("CVServicesProvider setServicesProvider ") +
                         (object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("none")));
}

QObject* CVServicesProvider::servicesProvider() { return provider(); }
