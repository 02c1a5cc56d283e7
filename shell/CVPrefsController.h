#pragma once

#include <QObject>

// The preferences window. A stand-in until the window arrives: it notes each request in CVStandInLog.
class CVPrefsController : public QObject {
    Q_OBJECT

public:
    CVPrefsController();

    void showPrefsWindow();
};
