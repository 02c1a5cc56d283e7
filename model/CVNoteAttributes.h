#pragma once

#include "platform/data/Range.h"

#include <QByteArray>
#include <QColor>
#include <QMetaType>
#include <QRectF>
#include <QVariantMap>

#include <optional>

// How a note was last viewed: background, ruler, the visible part and the selection of its text view,
// the typing attributes and the zoom. Kept in the store as a keyed archive ("noteAttributesData").
//
// The archive decodes only this class and the value classes (typing fonts as QFont in the archive, TextFont
// in memory) and refuses damaged or out-of-range records with a log line. Character ranges are cut to what
// a text view can hold, and a typing font without a family reads in the default family, so what reads
// once reads the same after it is written again.
struct CVNoteAttributes {
    // The zoom of new notes.
    static inline const QString DefaultNoteScaleFactorKey = QStringLiteral("DefaultNoteScaleFactor");
    static inline const QString ClassName = QStringLiteral("CVNoteAttributes");

    qint64 fileVersion = 1000;
    QColor backgroundColor = QColor(Qt::white);
    bool rulerVisible = false;
    QRectF windowFrame;
    QRectF visibleRect;
    platform::Range visibleChars;
    platform::Range selectedChars;
    QVariantMap typingAttributes;
    double scaleFactor = 0;

    // The values of a new record: those above, the zoom from the setting (0 when it is not set).
    static CVNoteAttributes defaultAttributes();

    QByteArray archivedData() const;
    // Archives come from stores and older libraries, so only this class and the plain value classes
    // are decoded, and values that no view can use are refused. A damaged archive gives nothing and
    // a log line.
    static std::optional<CVNoteAttributes> fromArchivedData(const QByteArray& data);

    bool operator==(const CVNoteAttributes&) const = default;
};

Q_DECLARE_METATYPE(CVNoteAttributes)
