#pragma once

#include "content/core/CVPlugInManager.h"

// The program's load list of content plug-ins, and their installation at start-up. Each plug-in adds
// itself here, in its place of the load order: note; then text, movie, image, PDF, sound, HTML, web
// archive, web-page PDF, bookmark, source code (the ones "CVExcludedPlugIns" may leave out); then the
// encrypted-item plug-in and the Quick Look plug-in.
class CVBuiltInPlugIns {
public:
    static CVPlugInLoadList loadList();

    // Builds the shared registry from the load list and the "CVExcludedPlugIns" setting, and puts its
    // content service in the model's slot. Main thread, at start-up, before any background work; the
    // registry is built once per process, later calls only put the service in the slot again.
    static void installSharedManager();
};
