/*
 * Installs string functions and two collations on an SQLite connection, so that SQL text tests run
 * through the same StringMatching code as other callers. Each callback converts its UTF-8
 * arguments to QString, calls StringMatching or QString::compare, and hands back a plain SQLite
 * result. SQLite keeps functions and collations per connection, so registerFunctions has to run on
 * every connection before a statement uses these names.
 */
#include "platform/store/SqlFunctions.h"

#include "platform/store/StoreError.h"
#include "platform/store/StringMatching.h"

#include <sqlite3.h>

namespace platform {

namespace {
QString textArgument(sqlite3_value* value)
{
    // The text must be fetched before its length: sqlite3_value_text may convert the value, and
    // sqlite3_value_bytes then gives the size of the converted form.
    const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return QString::fromUtf8(data, sqlite3_value_bytes(value));
}

void foldFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArray folded = StringMatching::fold(textArgument(argv[0]), sqlite3_value_int(argv[1])).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is required because folded is destroyed
    // on return.
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// The test is a template argument, so each instantiation is an ordinary function with the
// signature SQLite expects and needs no user data.
template <bool (*Test)(const QString&, const QString&, int)>
void testFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    sqlite3_result_int(context, Test(textArgument(argv[0]), textArgument(argv[1]), sqlite3_value_int(argv[2])) ? 1 : 0);
}

void compareFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    // A NULL on either side gives NULL, unlike the tests above, which answer 0.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const int result = StringMatching::compare(textArgument(argv[0]), textArgument(argv[1]), sqlite3_value_int(argv[2]));
    sqlite3_result_int(context, result < 0 ? -1 : (result > 0 ? 1 : 0));
}
// The texts come with byte lengths and need not be null-terminated. The context pointer is used
// only as a flag: null compares case-sensitively, non-null ignores case.
int collate(void* caseInsensitive, int lengthA, const void* a, int lengthB, const void* b)
{
    const QString x = QString::fromUtf8(static_cast<const char*>(a), lengthA);
    const QString y = QString::fromUtf8(static_cast<const char*>(b), lengthB);
    const int order = QString::compare(x, y, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
} // namespace

bool SqlFunctions::registerFunctions(sqlite3* db, Error* error)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    struct Entry {
        const char* name;
        void (*function)(sqlite3_context*, int, sqlite3_value**);
    };
    const Entry entries[] = {
        {"cv_fold", nullptr},
        {"cv_like", &testFunction<&StringMatching::like>},
        {"cv_matches", &testFunction<&StringMatching::matches>},
        {"cv_begins", &testFunction<&StringMatching::beginsWith>},
        {"cv_ends", &testFunction<&StringMatching::endsWith>},
        {"cv_contains", &testFunction<&StringMatching::contains>},
        {"cv_compare", &compareFunction},
    };
    for (const Entry& entry : entries) {
        // A null function in the table marks cv_fold, which takes text and options; the other
        // entries take a third argument.
        const int argc = entry.function ? 3 : 2;
        auto* function = entry.function ? entry.function : &foldFunction;
        // Stops at the first failure, with the functions registered so far left in place.
        if (sqlite3_create_function_v2(db, entry.name, argc, flags, nullptr, function, nullptr, nullptr, nullptr) != SQLITE_OK) {
            setError(error, StoreError::make(StoreError::PersistentStoreOpen, QStringLiteral("The store could not be opened."),
                                             QString::fromUtf8(sqlite3_errmsg(db))));
            return false;
        }
    }
    static int sensitive = 0;
    // Only its address is used, as the non-null context for collate. Being static, it stays valid
    // as long as the connection may use it.
    static int insensitive = 1;
    if (sqlite3_create_collation_v2(db, "cv_compare", SQLITE_UTF8, nullptr, &collate, nullptr) != SQLITE_OK
        || sqlite3_create_collation_v2(db, "cv_nocase", SQLITE_UTF8, &insensitive, &collate, nullptr) != SQLITE_OK) {
        setError(error, StoreError::make(StoreError::PersistentStoreOpen, QStringLiteral("The store could not be opened."),
                                         QString::fromUtf8(sqlite3_errmsg(db))));
        return false;
    }
    Q_UNUSED(sensitive);
    return true;
}

} // namespace platform
