#pragma once

#include <QString>

namespace platform {

// The string tests of predicates, shared by in-memory evaluation and the SQL functions, so both give the
// same answers. Options: case-insensitive folds case, diacritic-insensitive drops combining marks.
class StringMatching {
public:
    enum Option { CaseInsensitive = 0x1, DiacriticInsensitive = 0x2 };

    static QString fold(const QString& text, int options);
    static int compare(const QString& a, const QString& b, int options);
    static bool equals(const QString& a, const QString& b, int options);
    static bool beginsWith(const QString& text, const QString& prefix, int options);
    static bool endsWith(const QString& text, const QString& suffix, int options);
    static bool contains(const QString& text, const QString& part, int options);
    // "*" matches any run of characters, "?" one character, "\" escapes the next; the whole text must match.
    static bool like(const QString& text, const QString& pattern, int options);
    // A regular expression that must match the whole text; an invalid pattern matches nothing.
    static bool matches(const QString& text, const QString& pattern, int options);
};

} // namespace platform
