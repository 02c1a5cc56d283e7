#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Services that later parts of the program provide (the index, tag and file-change managers, the
// thumbnails, the shelf, the activity and preferences windows, the library window, ...) are small
// stand-in objects until they arrive. Each stand-in notes here what it was asked, in order, as
// "<class> <operation>", so the start-up, quit and switch sequences can be read back.
//
// The ways in from outside note themselves here too; the shell's tests read the log to check the order.
class CVStandInLog {
public:
    using Listener = std::function<void(const QString& call)>;

    static void record(const QString& call);
    static QStringList calls();
    static void clear();
    // Told of every call as it is recorded (to look at the program's state at that moment).
    static void setListener(Listener listener);
};
