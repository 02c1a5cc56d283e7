#pragma once

#include "util/LoginItems.h"

#include <QString>

namespace util {

// Login items as desktop entries in the user's autostart folder ($XDG_CONFIG_HOME/autostart): each
// entry that starts at login is one item, its URL the program its Exec line runs, in file-name order.
// Entries the session would skip (Hidden=true, or switched off in the desktop's own key) are not login
// items. The hidden flag is kept in the key X-Corvale-Hidden: the desktop entry's own Hidden key means
// "do not start", which is not what a hidden login item is.
class AutostartLoginItems : public LoginItems {
public:
    // The user's own autostart folder.
    AutostartLoginItems();
    explicit AutostartLoginItems(const QString& folder);

    static QString userAutostartFolder();

    int list(QList<Entry>* entries) override;
    int removeAt(qsizetype index) override;
    // Writes "<name>.desktop" (a free variant of it when taken) naming the program at url; name is the
    // application's name.
    int append(const QUrl& url, bool hidden) override;

    QString folder() const { return m_folder; }

private:
    struct Record {
        QString fileName;
        Entry entry;
    };
    int read(QList<Record>* records) const;

    QString m_folder;
};

} // namespace util
