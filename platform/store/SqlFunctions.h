#pragma once

#include "platform/core/Error.h"

struct sqlite3;

namespace platform {

// SQL functions that give predicates translated to SQL the same string semantics as in memory:
//   cv_fold(text, options), cv_like(text, pattern, options), cv_matches(text, pattern, options),
//   cv_begins(text, prefix, options), cv_ends(text, suffix, options), cv_contains(text, part, options),
//   cv_compare(a, b, options).
// Collations cv_compare and cv_nocase order strings as the sort descriptors' "compare:" and
// "caseInsensitiveCompare:" do. A null text answers 0 (false), so NOT around them behaves as in memory.
class SqlFunctions {
public:
    static bool registerFunctions(sqlite3* db, Error* error = nullptr);
};

} // namespace platform
