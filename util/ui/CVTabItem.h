#pragma once

#include "platform/core/Object.h"

#include <QString>

// One tab of a CVTabView: its identifier (unique within the tab view), title and display flags. The
// tab view sets isActiveTab; owners set the rest, or bind them to their model.
class CVTabItem : public platform::Object {
public:
    CVTabItem(const QString& title, const QString& identifier);

    QString identifier() const { return m_identifier; }
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    bool isActiveTab() const { return m_isActiveTab; }
    void setIsActiveTab(bool flag);
    bool isEdited() const { return m_isEdited; }
    void setIsEdited(bool flag);
    bool isCloseable() const { return m_isCloseable; }
    void setIsCloseable(bool flag);
    bool drawActiveTabBorder() const { return m_drawActiveTabBorder; }
    void setDrawActiveTabBorder(bool flag);
    bool isLocked() const { return m_isLocked; }
    void setIsLocked(bool flag);
    bool canDragTab() const { return m_canDragTab; }
    void setCanDragTab(bool flag) { m_canDragTab = flag; }
    bool canReorderTab() const { return m_canReorderTab; }
    void setCanReorderTab(bool flag) { m_canReorderTab = flag; }

protected:
    const platform::KeyValueAccessors* accessors() const override;

private:

    QString m_identifier;
    QString m_title;
    bool m_isActiveTab = false;
    bool m_isEdited = false;
    bool m_isCloseable = false;
    bool m_drawActiveTabBorder = false;
    bool m_isLocked = false;
    bool m_canDragTab = true;
    bool m_canReorderTab = true;
};
