#pragma once

#include "platform/ui/drawing/TextAttributes.h"
#include "util/ui/CVGroupsOutlineCell.h"

// The row cell of the tags list: the row's name on a rounded token, a kind word before it for the groups
// that are not tags ("kind: Images"), and at the right the same badge, progress, sync and warning
// accessories as a groups row, laid out, hit and tracked the same way.
//
// The token is coloured by selection, focus and window; only its text is editable, and its editor reaches the
// badge or the row's end.
class CVTagsOutlineCell : public CVGroupsOutlineCell {
public:
    static constexpr double TokenInsetX = 3;
    static constexpr double TokenInsetY = 1;

    CVTagsOutlineCell();
    ~CVTagsOutlineCell() override;
    std::unique_ptr<platform::Cell> copy() const override;

    // The group kind of the row (its groupType code), and whether it is a folder inside the trash.
    int groupType() const { return m_groupType; }
    void setGroupType(int type) { m_groupType = type; }
    bool folderIsInTrash() const { return m_folderIsInTrash; }
    void setFolderIsInTrash(bool flag) { m_folderIsInTrash = flag; }

    // The text shown: "kind: name" for the kinds that have a kind word, the name alone otherwise.
    QString displayString() const;
    // White plain text on the token; bold on a selected row, coloured by the window's state.
    platform::TextAttributes textAttributesInView(const platform::View* controlView) const;
    // The token's colour where the list has the focus.
    static QColor labelColor();

    // The layout of the last frame given: the token, and the text on it.
    QRectF labelFrame() const { return m_labelFrame; }
    QRectF tokenTextFrame() const { return m_tokenTextFrame; }
    void calculateTokenWithFrame(const QRectF& frame, const platform::View* controlView = nullptr) const;

    QRectF titleRectForBounds(const QRectF& bounds) const override;
    void drawWithFrame(const QRectF& cellFrame, platform::View* controlView) override;
    unsigned hitTestForEvent(const platform::Event& event, const QRectF& cellFrame, platform::View* controlView) override;
    void editWithFrame(const QRectF& rect, platform::View* controlView, platform::FieldEditor* editor, QObject* delegate,
                       const platform::Event& event) override;
    void selectWithFrame(const QRectF& rect, platform::View* controlView, platform::FieldEditor* editor, QObject* delegate,
                         int selectionStart, int selectionLength) override;
    // Only a name that does not fit expands: 2 points left of the text and 4 points wider than it.
    QRectF expansionFrameWithFrame(const QRectF& cellFrame, platform::View* view) const override;

protected:
    CVTagsOutlineCell(const CVTagsOutlineCell& other) = default;

private:
    // The field editor's frame: the text, widened to the badge or to the row's right edge.
    QRectF editingFrame(const QRectF& cellFrame) const;
    bool isActiveFirstResponder(const platform::View* controlView) const;

    int m_groupType = 0;
    bool m_folderIsInTrash = false;
    mutable QRectF m_labelFrame;
    mutable QRectF m_tokenTextFrame;
};
