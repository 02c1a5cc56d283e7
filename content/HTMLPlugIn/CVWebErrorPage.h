#pragma once

#include <QString>

// The page the web editors show in place of one that could not be loaded. Title and message come from
// errors, which may carry text from the page or the server: both are HTML-escaped before they are put
// into the page.
class CVWebErrorPage {
public:
    static QString htmlWithTitle(const QString& title, const QString& message);
    // The page for an error description (empty: "An unknown error occurred.").
    static QString htmlForError(const QString& title, const QString& description);
};
