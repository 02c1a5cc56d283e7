#pragma once

#include "util/ui/CVGroupsOutlineCell.h"

// The row cell of the tags list: the row's name on a rounded token, prefixed by its kind for the groups
// shown under the system bundles ("kind: Images"), and at the right edge the item-count badge or the
// accessories of running work, laid out as the groups list's rows lay theirs out.
class CVTagsOutlineCell : public CVGroupsOutlineCell {
public:
    static constexpr double TokenInsetX = 3;
    static constexpr double TokenInsetY = 1;

    CVTagsOutlineCell();
    std::unique_ptr<platform::Cell> copy() const override;

    int groupType() const { return m_groupType; }
    void setGroupType(int type) { m_groupType = type; }
    bool folderIsInTrash() const { return m_folderIsInTrash; }
    void setFolderIsInTrash(bool flag) { m_folderIsInTrash = flag; }

    // The localized kind word of a group type ("library", "kind", "trash" for a folder in the trash, ...);
    // empty for tags, bundles and the root folder, which show their name alone.
    static QString kindWord(int groupType, bool folderIsInTrash);
    // What the row shows: "<kind>: <name>", or the name alone.
    QString displayString() const;
    platform::TextAttributes textAttributesInView(const platform::View* view) const;

    // The token behind the text and the text itself, for the last frame given.
    QRectF labelFrame() const { return m_labelFrame; }
    QRectF titleRectForBounds(const QRectF& bounds) const override;
    void drawWithFrame(const QRectF& cellFrame, platform::View* controlView) override;
    platform::TextAttributes textAttributes() const override;

protected:
    CVTagsOutlineCell(const CVTagsOutlineCell& other) = default;

private:
    QColor tokenColor(const platform::View* view) const;

    int m_groupType = 0;
    bool m_folderIsInTrash = false;
    mutable QRectF m_labelFrame;
    mutable const platform::View* m_drawingView = nullptr;
};
