#pragma once

#include "platform/ui/drawing/Image.h"

#include <QString>

// The small images of the source lists, drawn here: the split-view grabbers ("HorizontalGrabber",
// "VerticalGrabber"), the warning accessory in its four looks ("SidebarWarning", "SidebarWarningH",
// "SidebarWarningI", "SidebarWarningHI") and the frames of the sync progress ("SyncProgress01" to
// "SyncProgress08"). Each name is registered with the named images unless an image of that name is found
// among them already, so an image folder can replace the artwork.
namespace SourceListArtwork {

void registerImages();
// The named image, registering the artwork first.
platform::Image imageNamed(const QString& name);
// How many sync progress frames the artwork has.
constexpr int SyncProgressFrameCount = 8;

} // namespace SourceListArtwork
