#pragma once

#include "platform/ui/window/WindowController.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class CVLibrary;

namespace platform {
class Control;
class FunctionObserver;
class PopUpButton;
class SegmentedControl;
class Slider;
class View;
}

// The View Options window: how the library window shows its source list and its items, changed at once
// with no apply step. Two tabs: the source tab shows the options of the list shown now ("VisibleSource": 0
// the groups list, 1 the tags list), the items tab those of the items pane's layout ("PreviewOrientation":
// 0 the list, 1 the thumbnails). When the library window switches list or layout while the window is open,
// the option view is swapped and the window resized with its top edge fixed (only when that tab is
// shown). Every control is bound through the shared user-defaults controller to the setting the source
// lists and the items pane read; option views not shown are kept for later. Main thread only.
//
// Frame saved as "View Options", centred the first time. The settings: "ShowGroupItemCounts",
// "GroupsIconSizeMode", "ShowTagItemCounts", "TagsSortOrder", "ShowSystemTags", "ShowTrashTags",
// "TagItemsDisplayMode", "ListIconSize" 16–128 and "ThumbnailsIconSize" 32–128 on continuous sliders,
// "ShowLabelColors", "ThumbnailsAdditionalInfo", and "Show<identifier>Column" for the list columns Kind,
// DateCreated, DateModified, DateAdded, Size, Rating, Label, Tags, Comments; a missing setting shows as its
// reader takes it.
class CVViewOptionsPanel : public platform::WindowController {
    Q_OBJECT

public:
    static inline const QString CVViewOptionsFrameAutosaveName = QStringLiteral("View Options");
    static inline const QString CVVisibleSourceKey = QStringLiteral("VisibleSource");
    static inline const QString CVPreviewOrientationKey = QStringLiteral("PreviewOrientation");
    // The settings of the option views.
    static inline const QString CVShowGroupItemCountsKey = QStringLiteral("ShowGroupItemCounts");
    static inline const QString CVGroupsIconSizeModeKey = QStringLiteral("GroupsIconSizeMode");
    static inline const QString CVShowTagItemCountsKey = QStringLiteral("ShowTagItemCounts");
    static inline const QString CVTagsSortOrderKey = QStringLiteral("TagsSortOrder");
    static inline const QString CVShowSystemTagsKey = QStringLiteral("ShowSystemTags");
    static inline const QString CVShowTrashTagsKey = QStringLiteral("ShowTrashTags");
    static inline const QString CVTagItemsDisplayModeKey = QStringLiteral("TagItemsDisplayMode");
    static inline const QString CVListIconSizeKey = QStringLiteral("ListIconSize");
    static inline const QString CVShowLabelColorsKey = QStringLiteral("ShowLabelColors");
    static inline const QString CVThumbnailsIconSizeKey = QStringLiteral("ThumbnailsIconSize");
    static inline const QString CVThumbnailsAdditionalInfoKey = QStringLiteral("ThumbnailsAdditionalInfo");
    // The items list's columns other than the name, each shown while "Show<identifier>Column" is on.
    static QStringList listColumnIdentifiers();
    static QString columnKeyForIdentifier(const QString& identifier);
    // Every setting the window edits.
    static QStringList settingKeys();

    CVViewOptionsPanel();
    ~CVViewOptionsPanel() override;

    // The open library, taken on first use.
    CVLibrary* library();
    // 0 the source options, 1 the items options.
    int selectedView() const { return m_selectedView; }
    void setSelectedView(int view);
    // The action of the tab control.
    Q_INVOKABLE void switchViews(QObject* sender);
    // The action of the bound controls: the control's value to its setting.
    Q_INVOKABLE void takeValueFromControl(QObject* sender);

    platform::SegmentedControl* tabControl() const { return m_tabControl; }
    platform::View* contentClipView() const { return m_contentClipView; }
    platform::View* sourceView() const { return m_sourceView; }
    platform::View* sourceContentView() const { return m_sourceContentView; }
    platform::View* groupsView() const { return m_groupsView; }
    platform::View* tagsView() const { return m_tagsView; }
    platform::View* itemsView() const { return m_itemsView; }
    platform::View* itemsContentView() const { return m_itemsContentView; }
    platform::View* landscapeView() const { return m_landscapeView; }
    platform::View* portraitView() const { return m_portraitView; }
    platform::Slider* landscapeIconSizeSlider() const { return m_landscapeIconSizeSlider; }
    platform::Slider* portraitIconSizeSlider() const { return m_portraitIconSizeSlider; }
    // The controls of a setting in an option view (groupsView() ... portraitView()); null when it has none.
    platform::Control* controlForKey(const QString& key, platform::View* optionView) const;

protected:
    void windowWillLoad() override;
    std::unique_ptr<platform::Window> makeWindow() override;
    void awakeFromNib() override;
    const platform::KeyValueAccessors* accessors() const override;

private:
    struct BoundControl {
        platform::Control* control;
        QString key;
        platform::View* optionView;
    };
    platform::View* makeGroupsView();
    platform::View* makeTagsView();
    platform::View* makeLandscapeView();
    platform::View* makePortraitView();
    platform::Control* addCheckbox(const QString& title, const QString& key, bool absentValue);
    platform::PopUpButton* addPopUp(const QString& key, const QList<QPair<QString, int>>& choices);
    platform::Slider* addSlider(const QString& key, double minimum, double maximum, double absentValue);
    void bindControl(platform::Control* control, const QString& key, const QVariant& absentValue);

    void showGroupsOptions();
    void showTagsOptions();
    void showLandscapeOptions();
    void showPortraitOptions();
    // Puts view into holder at its top edge in place of other, and resizes the window when tab is shown.
    void showOptionView(platform::View* view, platform::View* other, platform::View* holder, platform::View* page, int tab);
    // The content height for page showing optionView, and the window resized to it with its top edge fixed.
    void resizeWindowForPage(platform::View* page, platform::View* holder, platform::View* optionView);
    // The popups that stand for a setting by their items' tags follow it here.
    void showChoiceOfPopUp(platform::PopUpButton* popUp, const QString& key);

    CVLibrary* m_library = nullptr;
    bool m_hadSavedFrame = false;
    int m_selectedView = 0;
    platform::SegmentedControl* m_tabControl = nullptr;
    platform::View* m_contentClipView = nullptr;
    platform::View* m_sourceView = nullptr;
    platform::View* m_sourceContentView = nullptr;
    platform::View* m_groupsView = nullptr;
    platform::View* m_tagsView = nullptr;
    platform::View* m_itemsView = nullptr;
    platform::View* m_itemsContentView = nullptr;
    platform::View* m_landscapeView = nullptr;
    platform::View* m_portraitView = nullptr;
    platform::Slider* m_landscapeIconSizeSlider = nullptr;
    platform::Slider* m_portraitIconSizeSlider = nullptr;
    // The option view being built, and the rows placed so far (from the top).
    platform::View* m_building = nullptr;
    double m_buildingTop = 0;
    QList<BoundControl> m_controls;
    QList<QPair<platform::PopUpButton*, QString>> m_taggedPopUps;
    QList<QPointer<platform::View>> m_ownedViews;
    std::unique_ptr<platform::FunctionObserver> m_visibleSourceObserver;
    std::unique_ptr<platform::FunctionObserver> m_previewOrientationObserver;
    QList<std::shared_ptr<platform::FunctionObserver>> m_popUpObservers;
};
