#pragma once

#include <QList>
#include <QUrl>

namespace util {

// The user's login items as the application's login setting reads and changes them: a list in order,
// removal by index and appending. Each operation answers a status, 0 for success.
class LoginItems {
public:
    struct Entry {
        QUrl url;
        bool hidden = false;
    };

    virtual ~LoginItems() = default;

    virtual int list(QList<Entry>* entries) = 0;
    virtual int removeAt(qsizetype index) = 0;
    virtual int append(const QUrl& url, bool hidden) = 0;
};

} // namespace util
