#pragma once

class QFont;

namespace platform {

// Fonts are sized in the units frames are laid out in: one point is one device-independent pixel, so a
// 13-point font is 13 pixels high on every screen, like a 13-point band. Qt's own points are 1/72 inch
// and grow with the logical DPI; every font the program makes, or whose size it reads, goes through these
// two functions. Fractional sizes stay fractional. Rich-text sizes are the same numbers the files store,
// and kit windows give Qt's own widgets in them the kit's system font.
void setFontSize(QFont& font, double size);
// The size of font in those units: its point size converted back the same way, or its pixel size when it
// was given one; 0 when it has neither.
double fontSize(const QFont& font);

} // namespace platform
