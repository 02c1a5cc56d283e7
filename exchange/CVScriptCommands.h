#pragma once

#include "platform/scripting/ScriptingBus.h"

#include <QString>
#include <QVariantList>

// The six script commands of the application object (CVScriptingModel), each a method of its interface:
//
//   ImportFiles(as files, a{sv} options) -> b     files as absolute paths or file URLs; options
//        "fileImportOperationType" (i: 0 copy, 1 link, 2 move), "targetGroup" (o), "rating" (number),
//        "label" (o), "comments" (s), "tagsString" (s: names between commas)
//   ImportURL(s url, a{sv} options) -> b          http and https only; the options above without the
//        operation, with "webLinkImportType" (i: 0 bookmark, 1 web archive, 2 page PDF) and "name" (s)
//   Make(s class, o at, a{sv} properties, v data) -> o   class "note" (data: the note's text), "group",
//        "folder" or "label"; at: where ("/" for the default place); properties by the names of the new
//        object's settable properties ("Name", "Color", ...; the first letter may be small)
//   Export(ao objects, s destinationPath) -> b    one group: into a folder of its name; items: as they are
//   Add(ao objects, o to) -> b                    tags to an item, or items to a group
//   Remove(ao objects, o from) -> b               tags from an item, or items from a group
//
// A command that fails answers CVScriptingModel::CommandError with its message; imports and exports
// report their later failures through their jobs. Files are checked as opened files are: absolute,
// there, neither inside the library folder nor holding it; one that is not fails the whole command
// before anything is imported. Imports go through the one import request (CVImportInfo) and exports
// are queued on the file copy manager; the answer comes once the job is queued. Main thread.
class CVScriptCommands {
public:
    // Runs the command named method with the arguments in the forms the bus's model receives them.
    static platform::ScriptingReply perform(const QString& method, const QVariantList& arguments);
    // After a change: the main context's pending changes processed and the library saved.
    static void finishChange();

    static constexpr qsizetype MaximumURLLength = 64 * 1024;
};
