#pragma once

#include <QStringList>

// What the movie and sound viewers treat as sound.
namespace HSExtensions {

// The type identifiers of the audio formats this system knows, then the extensions and quoted type
// codes of sound files that older files and other programs name: "aac", "adts", "caf", "caff",
// "'MPG3'", "'M4A '", "'M4B '", "'Midi'", "midi", "mid", "'amr '", "cdda", "'CDDA'", "m4b".
QStringList soundFileTypes();
// Those extensions and type codes alone, in that order.
QStringList olderSoundFileTypes();

} // namespace HSExtensions
