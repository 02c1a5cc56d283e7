#pragma once

#include <QVariant>

namespace platform {

// What a slideshow shows: a count and, for each index, a file URL, a file path or an image. The
// slideshow asks again whenever it reaches an index, so a source may change between runs.
class SlideshowDataSource {
public:
    virtual ~SlideshowDataSource() = default;

    virtual qsizetype numberOfSlideshowItems() = 0;
    virtual QVariant slideshowItemAtIndex(qsizetype index) = 0;
    // Told when the slideshow has ended (Escape, the close button or stopSlideshow).
    virtual void slideshowDidStop() {}
};

} // namespace platform
