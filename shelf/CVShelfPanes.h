#pragma once

#include "platform/core/Error.h"

#include <QStringList>

namespace platform {
class Object;
class View;
class Window;
}

class CVShelfController;
class CVShelfWindow;

// What the shelf controller asks of the browse view (the Library, Favorites and Quick Note panes and
// the shelf's Quick Look window): the panes live beside the controller, which reaches them only through
// this, so it is built and tested apart from them.
class CVShelfBrowsePanes {
public:
    enum Pane : unsigned { LibraryPane = 0, FavoritesPane = 1, NotePane = 2 };

    virtual ~CVShelfBrowsePanes() = default;
    virtual platform::View* view() = 0;
    virtual unsigned selectedView() const = 0;
    virtual void setSelectedView(unsigned pane) = 0;
    virtual void setShelfWindow(CVShelfWindow* window) = 0;
    // The Library pane's search field takes the keyboard.
    virtual void makeSearchFieldFirstResponder() = 0;
    // The pane's natural first responder (favorites table, note text view) takes the keyboard.
    virtual void focusSelectedPane() = 0;
    virtual void hideQuickLookPreview() = 0;
    virtual bool isQuickLookWindow(const platform::Window* window) const = 0;
    // Saves the quick note; false (with the reason) when it could not be saved, the text then staying in
    // the pane.
    virtual bool saveNote(platform::Error* error) = 0;
    virtual bool noteHasUnsavedChanges() const = 0;
};

// What the shelf controller asks of the drop list (the groups a drag over the closed shelf can be
// dropped on).
class CVShelfDropList {
public:
    virtual ~CVShelfDropList() = default;
    virtual platform::View* view() = 0;
    virtual void setShelfController(CVShelfController* controller) = 0;
    // The pasteboard types the drop list takes, in order of preference.
    virtual QStringList groupsDragTypes() const = 0;
    virtual void reload() = 0;
    virtual void collapseAll() = 0;
    virtual int arrangedObjectCount() const = 0;
    virtual int rowCount() const = 0;
    virtual double rowHeight() const = 0;
    // The drop list's controller as the object of its drag notifications.
    virtual platform::Object* notificationObject() const = 0;
};
