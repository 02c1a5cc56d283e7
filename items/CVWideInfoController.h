#pragma once

#include "items/CVInfoController.h"

class CVWideInfoSectionView;

namespace platform {
class SegmentedControl;
class SplitView;
}

// The wide info panel, the strip below the thumbnails and preview: the icon, name, extension, label and
// rating at the left, and at the right one section chosen by a segmented control: the other file
// fields, the comments, the tags or the Where section. The choice is kept in "CVSelectedWideInfoSection"
// and shared by every wide panel.
class CVWideInfoController : public CVInfoController {
    Q_OBJECT

public:
    static inline const QString CVWideInfoDidChangeSectionNotification = QStringLiteral("CVWideInfoDidChangeSectionNotification");
    static inline const QString CVSelectedWideInfoSectionKey = QStringLiteral("CVSelectedWideInfoSection");
    enum Section : unsigned { FileSection = 0, CommentsSection = 1, TagsSection = 2, WhereSection = 3 };

    explicit CVWideInfoController(platform::ArrayController* itemsArrayController);
    explicit CVWideInfoController(CVItem* item);
    ~CVWideInfoController() override;

    unsigned selectedSection() const { return m_selectedSection; }
    void setSelectedSection(unsigned section);
    Q_INVOKABLE void changeSegment(QObject* sender);

    platform::SegmentedControl* rightSegmentedControl() const { return m_rightSegmentedControl; }
    // The view now shown at the right (null for a section outside 0 to 3).
    platform::View* currentSectionView() const { return m_currentSectionView; }
    platform::View* sectionView(unsigned section) const;

protected:
    void setupFields() override;
    const platform::KeyValueAccessors* accessors() const override;

private:
    void buildView();
    void updateRightSection();
    void readStoredSection();

    platform::SplitView* m_infoSplitView = nullptr;
    CVWideInfoSectionView* m_fileLeftView = nullptr;
    CVWideInfoSectionView* m_rightView = nullptr;
    platform::SegmentedControl* m_rightSegmentedControl = nullptr;
    platform::View* m_rightViewBox = nullptr;
    // The four sections; those not shown wait in a hidden view of the panel.
    platform::View* m_sectionStore = nullptr;
    platform::View* m_fileRightView = nullptr;
    platform::View* m_commentsView = nullptr;
    platform::View* m_tagsView = nullptr;
    platform::View* m_whereView = nullptr;
    unsigned m_selectedSection = 0;
    platform::View* m_currentSectionView = nullptr;
};
