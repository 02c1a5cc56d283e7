#pragma once

#include <QHash>
#include <QString>

#include <mutex>

inline const QString CVLibrarySearchIdentifier = QStringLiteral("CVLibrarySearchIdentifier");

// What the editors need of the library's search requests: the current term of the request registered
// under an identifier (empty when none runs). The search requests take this place when they exist
// (setShared); until then CVSearchTermSourceStandIn answers the terms it was given.
//
// In the program the library window installs CVLibrarySearchTermSource (shell), which answers the term of the
// registered library search request, so previews highlight it.
class CVSearchTermSource {
public:
    virtual ~CVSearchTermSource() = default;

    static CVSearchTermSource& shared();
    // Not owned; null puts the stand-in back.
    static void setShared(CVSearchTermSource* source);

    virtual QString searchTermForIdentifier(const QString& identifier) const = 0;
};

class CVSearchTermSourceStandIn : public CVSearchTermSource {
public:
    static CVSearchTermSourceStandIn& standIn();

    QString searchTermForIdentifier(const QString& identifier) const override;
    // An empty term removes the request's term.
    void setSearchTerm(const QString& identifier, const QString& term);

private:
    mutable std::mutex m_mutex;
    QHash<QString, QString> m_terms;
};
