#pragma once

namespace platform {

// What a save does with an object that another context (or coordinator) saved since this one read it.
enum class MergePolicy {
    // The save fails with a merge error and changes nothing.
    Error,
    // Property by property: what this context changed wins, everything else keeps the stored value.
    MergeByPropertyObjectTrump,
    // Property by property: what the other save changed wins; this context's other changes are written.
    MergeByPropertyStoreTrump,
    // Every property of the object is written as this context holds it.
    Overwrite,
    // This context's changes to the object are dropped in favour of the stored row.
    Rollback,
};

} // namespace platform
