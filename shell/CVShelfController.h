#pragma once

#include <QObject>

// The shelf, the floating window at a screen edge. A stand-in until the shelf arrives: it notes each
// request in CVStandInLog.
class CVShelfController : public QObject {
    Q_OBJECT

public:
    CVShelfController();

    // Brings the shelf's window to the front without making it key.
    void orderFront();
    void close();
    // Saves the quick note.
    Q_INVOKABLE void saveDocument(QObject* sender);
};
