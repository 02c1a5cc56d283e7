#pragma once

#include <QString>

// The marker every drag that starts in a shelf list declares first. Its data (the dragged objects' URIs)
// is never read: the shelf's drop targets only look for the type, to refuse drags of their own.
inline const QString CVShelfItemsPboardType = QStringLiteral("CVShelfItemsPboardType");
