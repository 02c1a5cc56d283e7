#pragma once

#include "content/core/CVPlugInManager.h"

// The program's load list of content plug-ins, and their installation at start-up. Each plug-in adds
// itself here, in its place of the load order: note; then text, movie, image, PDF, sound, HTML, web
// archive, web-page PDF, bookmark, source code (the ones "CVExcludedPlugIns" may leave out); then the
// encrypted-item plug-in and the Quick Look plug-in.
class CVBuiltInPlugIns {
public:
    static CVPlugInLoadList loadList();

    // Builds the shared registry from the load list and the "CVExcludedPlugIns" setting, and puts it in
    // the model's content-service slot. Main thread, at start-up, before any background work; later
    // calls change nothing (the registry is built once per process).
    static void installSharedManager();
};
