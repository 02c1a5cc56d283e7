#pragma once

#include "shelf/CVShelfGroupsController.h"

// The drop list the shelf shows while something from outside the library is dragged over the closed
// shelf: only groups that take new items (with "ShelfShowFavoritesWhenDragging", the library group and the
// favorite groups that do), none selectable. A change of the favorites reloads it too.
class CVShelfDragGroupsController : public CVShelfGroupsController {
    Q_OBJECT

public:
    static inline const QString ShelfShowFavoritesWhenDraggingKey = QStringLiteral("ShelfShowFavoritesWhenDragging");

    explicit CVShelfDragGroupsController(QObject* parent = nullptr);
    QList<CVGroup*> arrangedObjects() const override;

protected:
    void registerNotifications() override;
};
