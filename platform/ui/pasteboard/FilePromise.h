#pragma once

#include "platform/core/Error.h"

#include <QList>
#include <QStringList>
#include <QUrl>

namespace platform {

class FilePromiseProvider;
class Pasteboard;

// Promised files: a drag source that will write files only where they are dropped. Inside the
// program the destination hands its folder to the source's provider. Other programs cannot name a
// drop folder, so for them the source writes into a private staging folder (0700, under the runtime
// folder, removed at quit) at the moment the drop asks for text/uri-list, and the files are offered
// from there; a promise from another program is received by copying its staged files.
class FilePromise {
public:
    // Declares the promise (the promised file types, such as extensions or "'FOLD'") on pasteboard, in
    // addition to its other types, with provider as the source of the files.
    static bool writePromise(Pasteboard& pasteboard, const QStringList& fileTypes, FilePromiseProvider* provider);
    static QStringList promisedFileTypes(const Pasteboard& pasteboard);

    // Takes up the promise: the files appear in destinationFolder; answers their names there (empty with
    // an error when nothing could be received). Names from another program are reduced to one sanitised
    // name each, made unique in the folder and checked to stay inside it.
    static QStringList receivePromisedFiles(Pasteboard& pasteboard, const QString& destinationFolder,
                                            Error* error = nullptr);

    // Asks provider to write its files into a fresh folder under the staging folder; their URLs.
    static QList<QUrl> stagePromisedFiles(FilePromiseProvider* provider, Error* error = nullptr);
    // The private staging folder of this process, made on first use.
    static QString stagingFolder(Error* error = nullptr);

    // One file name from outside: the last path component, with characters no file name may hold
    // replaced; empty for names that cannot be one ("", ".", "..").
    static QString sanitizedFileName(const QString& name);
    // name, or "name 2.ext", "name 3.ext", ... whichever does not exist in folder.
    static QString uniqueFileName(const QString& folder, const QString& name);
};

} // namespace platform
