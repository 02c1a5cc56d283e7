#pragma once

#include "content/core/CVSearchTermSource.h"

// The editors' view of the search requests: the term of the request registered under an identifier, so
// a preview highlights what the library window's search field is searching for. Main thread only, as the
// requests are.
class CVLibrarySearchTermSource : public CVSearchTermSource {
public:
    // Puts the one source in place for the editors (once; later calls change nothing).
    static void install();

    QString searchTermForIdentifier(const QString& identifier) const override;
};
