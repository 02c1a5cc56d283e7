#pragma once

#include <QString>

// The extensions of encrypted item files, one per kind of item. They are compared as they stand
// (case-sensitive).
inline const QString CVEncryptedNoteFileExtension = QStringLiteral("cvencryptnote");
inline const QString CVEncryptedDocumentFileExtension = QStringLiteral("cvencryptdocument");
inline const QString CVEncryptedImageFileExtension = QStringLiteral("cvencryptimage");
inline const QString CVEncryptedMovieFileExtension = QStringLiteral("cvencryptmovie");
inline const QString CVEncryptedSoundFileExtension = QStringLiteral("cvencryptsound");
inline const QString CVEncryptedBookmarkFileExtension = QStringLiteral("cvencryptbookmark");
inline const QString CVEncryptedWebPageFileExtension = QStringLiteral("cvencryptwebpage");
