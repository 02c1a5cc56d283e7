// Arbitrary text as a predicate format over a small store of six items (the predicate tests' objects):
// a predicate that parses must pick the same items judged in memory as fetched through SQL (counted and
// as object IDs too), and one the SQL path cannot take must fail as an error, never a wrong answer.
//   build-fuzz/fuzz/predicates/fuzz_predicate -max_len=512 -dict=fuzz/predicates/predicate.dict CORPUS
#include "fuzz/predicates/PredicateStore.h"

using namespace fuzzstore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Store* store = makeStore();
    const QString format = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const PredicatePtr predicate = Predicate::predicateWithFormat(format);
    if (!predicate)
        return 0;
    checkAgreement(*store, predicate, format);
    return 0;
}
