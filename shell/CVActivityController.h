#pragma once

#include <QObject>

// The activity window, which lists every background job. A stand-in until the window arrives: it notes
// each request in CVStandInLog.
class CVActivityController : public QObject {
    Q_OBJECT

public:
    CVActivityController();

    Q_INVOKABLE void showWindow(QObject* sender);
    void close();
    // Whether a job row asks for the user's attention.
    bool needsAttention() const { return false; }
};
