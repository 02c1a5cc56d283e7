#pragma once

class QObject;

// The object that answers the desktop's Services requests (the library window controller). A stand-in
// until the Services part of the program arrives: it notes each request in CVStandInLog.
class CVServicesProvider {
public:
    static void setServicesProvider(QObject* provider);
    static QObject* servicesProvider();
};
