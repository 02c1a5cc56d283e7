#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// The pictures of a note file (an RTFD package): a PDF preview laid out like the printed note, one page
// of the shared paper's printable area each, and a thumbnail of the first page drawn 384 x 512 points
// and fitted into the size asked (never enlarged); in icon mode the thumbnail carries the word "NOTE"
// at its bottom centre. A file that cannot be read as a note gives an empty page. Each call makes and
// releases its own objects; widgets are made, so calls come from the thread of the application object.
namespace CVQuickLookGenerator {

inline constexpr double ThumbnailPageWidth = 384;
inline constexpr double ThumbnailPageHeight = 512;

// Stops between pages (answering an empty document) as soon as cancelled answers true.
QByteArray generatePreviewForNote(const QString& path, const std::function<bool()>& cancelled = {});
QImage generateThumbnailForNote(const QString& path, const QSize& maximumSize, bool iconMode);

} // namespace CVQuickLookGenerator
