#pragma once

class CVItem;

// The file status items keep (CVItem::fileExists and fileStatus): each item's answer is read from disk
// when first asked and kept until something about its file changes — its name, folder, path, attributes
// or placeholder flag, its own moves and renames — or until one of these calls. Lists ask only for the
// rows they draw, so opening a large library touches no file. A linked item's target lies outside the
// library, where no watch tells of its changes, so its answer is never kept.
namespace CVItemFileStatus {

// Forgets item's kept answer, so its next read looks on disk; observers of its "fileExists" and
// "fileStatus" are told. Main thread, or the thread of the item's context.
void invalidate(CVItem* item);
// Forgets every item's kept answer at once (after a change the watch cannot name items for); observers
// are not told, the next read of each item looks on disk. Any thread.
void invalidateAll();

} // namespace CVItemFileStatus
