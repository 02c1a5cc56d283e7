/*
 * Lays out the wide info panel as a split view, with the file's main fields on the left and a
 * four-segment switch over a box on the right. The box holds at most one section view; the others
 * wait in a hidden store. A click on a segment goes through changeSegment to setSelectedSection,
 * which swaps the views, saves the choice in the user defaults and posts a notification. Other
 * panels answer that by reading the saved choice, so they all show the same section.
 */
#include "items/CVWideInfoController.h"

#include "items/CVInfoSectionView.h"
#include "items/CVInfoWidgetHost.h"
#include "items/CVWideInfoSectionView.h"
#include "items/CVWhereController.h"
#include "platform/core/Accessors.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/SegmentedControl.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/control/TokenField.h"
#include "platform/ui/splitview/SplitView.h"
#include "util/ui/CVRatingIndicator.h"

#include <QTextEdit>

using namespace platform;

namespace {

constexpr double PanelWidth = 720;
constexpr double PanelHeight = 150;
constexpr double LeftWidth = 300;
constexpr double SegmentsHeight = 26;

// Takes the untranslated text, since the lookup happens here, and returns a field with no
// superview that the caller must add to one.
TextField* caption(const QString& text, const QRectF& frame)
{
    auto* field = new TextField(frame);
    field->setEditable(false);
    field->setSelectable(false);
    field->setBordered(false);
    field->setBezeled(false);
    field->setDrawsBackground(false);
    field->setAlignment(TextAlignment::Right);
    field->setTextColor(QColor(96, 96, 96));
    field->setFont(TextAttributes::systemFont(TextAttributes::smallSystemFontSize()));
    field->setStringValue(localizedString(text));
    return field;
}

// A plain container whose subviews are placed from the top.
View* flippedView(const QRectF& frame)
{
    auto* view = new CVInfoSectionView(frame);
    view->setDrawsBackground(false);
    return view;
}

} // namespace

// The order is fixed: setupFields fills the section views that buildView creates, and the fields
// are bound to the data once they are in place.
CVWideInfoController::CVWideInfoController(ArrayController* itemsArrayController) : CVInfoController(itemsArrayController)
{
    buildView();
    setupFields();
    bindFieldsToArrayController();
}

CVWideInfoController::CVWideInfoController(CVItem* item) : CVInfoController(item)
{
    buildView();
    setupFields();
    bindFieldsToItem();
}

// The observer added in setupFields captures this, so it must be gone before the panel is.
CVWideInfoController::~CVWideInfoController() { NotificationCenter::defaultCenter().removeObserver(this); }

void CVWideInfoController::buildView()
{
    auto* root = new CVInfoSectionView(QRectF(0, 0, PanelWidth, PanelHeight));
    root->setDrawsBackground(false);
    setInfoView(root);
    // Parent of the sections that aren't on show. Being hidden, it keeps them in the view tree
    // without drawing them.
    m_sectionStore = new View(QRectF(0, 0, 1, 1));
    m_sectionStore->setHidden(true);
    root->addSubview(m_sectionStore);

    m_infoSplitView = new SplitView;
    m_infoSplitView->setVertical(true);
    m_infoSplitView->setDividerThickness(1);
    auto* splitHost = new CVInfoWidgetHost(QRectF(0, 0, PanelWidth, PanelHeight), m_infoSplitView);
    splitHost->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
    root->addSubview(splitHost);

    // Left: icon, name, extension, label and rating.
    m_fileLeftView = new CVWideInfoSectionView(QRectF(0, 0, LeftWidth, PanelHeight));
    iconView()->setFrame(QRectF(10, 12, 64, 64));
    // The width leaves a margin of 8 at the right: 84 + (300 - 92) ends at 292 of 300.
    nameField()->setFrame(QRectF(84, 12, LeftWidth - 92, 18));
    nameField()->setAutoresizingMask(View::WidthSizable);
    extensionCheckbox()->setFrame(QRectF(84, 34, LeftWidth - 92, 18));
    m_fileLeftView->addSubview(caption(QStringLiteral("Label:"), QRectF(80, 60, 50, 16)));
    labelPopup()->setFrame(QRectF(134, 58, 130, 20));
    m_fileLeftView->addSubview(caption(QStringLiteral("Rating:"), QRectF(80, 86, 50, 16)));
    ratingIndicator()->setFrame(QRectF(134, 88, 65, 13));
    for (View* view : std::initializer_list<View*>{iconView(), nameField(), extensionCheckbox(), labelPopup(), ratingIndicator()})
        m_fileLeftView->addSubview(view);

    // Right: the segments over the box that shows one section.
    const double rightWidth = PanelWidth - LeftWidth - 1;
    // The extra 1 taken off the width is the divider's thickness, so the right side gets 720 - 300
    // - 1 = 419.
    m_rightView = new CVWideInfoSectionView(QRectF(0, 0, rightWidth, PanelHeight));
    m_rightSegmentedControl = new SegmentedControl(QRectF(8, 4, 300, 20));
    m_rightSegmentedControl->setSegmentCount(4);
    const QStringList titles{QStringLiteral("Info"), QStringLiteral("Comments"), QStringLiteral("Tags"), QStringLiteral("Where")};
    for (int i = 0; i < 4; ++i) {
        m_rightSegmentedControl->setLabel(localizedString(titles.at(i)), i);
        // Four segments of 74 take 296 of the control's 300.
        m_rightSegmentedControl->setWidth(74, i);
    }
    m_rightSegmentedControl->setTarget(this);
    // The action is found by this text, so it has to change together with the name of
    // changeSegment.
    m_rightSegmentedControl->setAction(QStringLiteral("changeSegment:"));
    m_rightView->addSubview(m_rightSegmentedControl);
    // The box starts at 28, below the segments and a gap of 2, and is 150 - 26 - 2 = 122 high, the
    // same size as sectionFrame below.
    m_rightViewBox = flippedView(QRectF(0, SegmentsHeight + 2, rightWidth, PanelHeight - SegmentsHeight - 2));
    m_rightViewBox->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
    m_rightView->addSubview(m_rightViewBox);

    const QRectF sectionFrame(0, 0, rightWidth, PanelHeight - SegmentsHeight - 2);
    m_fileRightView = flippedView(sectionFrame);
    struct Row {
        const char* caption;
        View* field;
    };
    const Row rows[] = {{"Kind:", kindField()},         {"Created:", createdField()}, {"Modified:", modifiedField()},
                        {"Imported:", importedField()}, {"Size:", sizeField()}};
    // The five rows start at 4, 24, 44, 64 and 84, so the last one ends at 100, inside the
    // section's 122. A further row would end at 120 and just fit.
    double y = 4;
    for (const Row& row : rows) {
        m_fileRightView->addSubview(caption(QString::fromLatin1(row.caption), QRectF(4, y, 70, 16)));
        row.field->setFrame(QRectF(78, y, rightWidth - 90, 16));
        row.field->setAutoresizingMask(View::WidthSizable);
        m_fileRightView->addSubview(row.field);
        y += 20;
    }
    m_commentsView = new CVInfoWidgetHost(sectionFrame, commentsText());
    m_tagsView = flippedView(sectionFrame);
    m_whereView = flippedView(sectionFrame);
    // Every section starts in the store; updateRightSection later moves the selected one into the
    // box.
    for (View* section : {m_fileRightView, m_commentsView, m_tagsView, m_whereView}) {
        section->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
        m_sectionStore->addSubview(section);
    }
    m_infoSplitView->addSubview(m_fileLeftView);
    m_infoSplitView->addSubview(m_rightView);
}

// Needs the views from buildView. The tags field and the Where view are put into their sections
// before the stored section is read, so the first section shown is already filled.
void CVWideInfoController::setupFields()
{
    CVInfoController::setupFields();
    m_fileLeftView->setDrawsTopBorder(true);
    m_rightView->setDrawsTopBorder(true);
    m_infoSplitView->adjustSubviews();

    const QRectF tags = m_tagsView->bounds();
    tagsField()->setFrame(QRectF(1, tags.y(), tags.width() - 1, tags.height()));
    tagsField()->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
    m_tagsView->addSubview(tagsField());
    View* where = whereController()->view();
    const QRectF whereBounds = m_whereView->bounds();
    where->setFrame(QRectF(1, whereBounds.y(), whereBounds.width() - 1, whereBounds.height()));
    where->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
    m_whereView->addSubview(where);

    readStoredSection();
    NotificationCenter::defaultCenter().addObserver(this, CVWideInfoDidChangeSectionNotification, nullptr,
                                                    [this](const Notification& notification) {
                                                        // The panel that posted has already switched, so it
                                                        // skips its own notification; the others load the
                                                        // value it saved.
                                                        if (notification.object != this)
                                                            readStoredSection();
                                                    });
}

// Takes over the saved section without saving or posting again, so panels answering a notification
// don't set off another round. As this goes around setSelectedSection, it announces the key's
// change itself.
void CVWideInfoController::readStoredSection()
{
    const qint64 stored = UserDefaults::standardUserDefaults().integerForKey(CVSelectedWideInfoSectionKey);
    willChangeValueForKey(QStringLiteral("selectedSection"));
    // A negative stored value becomes the largest unsigned number, which matches no section: no
    // segment is selected and the box stays empty.
    m_selectedSection = stored < 0 ? unsigned(-1) : unsigned(stored);
    didChangeValueForKey(QStringLiteral("selectedSection"));
    m_rightSegmentedControl->setSelectedSegment(m_selectedSection < 4 ? int(m_selectedSection) : -1);
    updateRightSection();
}

View* CVWideInfoController::sectionView(unsigned section) const
{
    switch (section) {
    case FileSection:
        return m_fileRightView;
    case CommentsSection:
        return m_commentsView;
    case TagsSection:
        return m_tagsView;
    case WhereSection:
        return m_whereView;
    default:
        return nullptr;
    }
}

void CVWideInfoController::setSelectedSection(unsigned section)
{
    // Stops here when nothing changes, so setting the same section again neither saves nor posts.
    if (section == m_selectedSection)
        return;
    willChangeValueForKey(QStringLiteral("selectedSection"));
    m_selectedSection = section;
    didChangeValueForKey(QStringLiteral("selectedSection"));
    m_rightSegmentedControl->setSelectedSegment(section < 4 ? int(section) : -1);
    updateRightSection();
    // Saved before the notification is posted, because the other panels read the defaults while
    // handling it.
    UserDefaults::standardUserDefaults().setInteger(qint64(section), CVSelectedWideInfoSectionKey);
    NotificationCenter::defaultCenter().postNotificationName(CVWideInfoDidChangeSectionNotification, this);
}

void CVWideInfoController::changeSegment(QObject*)
{
    const int segment = m_rightSegmentedControl->selectedSegment();
    // With no segment selected the index is -1; it is ignored and the current section stays.
    if (segment >= 0)
        setSelectedSection(unsigned(segment));
}

void CVWideInfoController::updateRightSection()
{
    m_rightView->setDrawsLeftBorder(true);
    // The old section goes back to the store before the new one is looked up, so the box never
    // holds two and a section taken off show keeps a parent.
    if (m_currentSectionView) {
        m_currentSectionView->removeFromSuperview();
        m_sectionStore->addSubview(m_currentSectionView);
    }
    m_currentSectionView = sectionView(m_selectedSection);
    // An unknown section leaves the box empty and the pointer null, so the next switch has nothing
    // to put back.
    if (!m_currentSectionView)
        return;
    m_currentSectionView->removeFromSuperview();
    // The frame is set afresh on each switch, since the box may have been resized while this
    // section was in the store.
    m_currentSectionView->setFrame(m_rightViewBox->bounds());
    m_rightViewBox->addSubview(m_currentSectionView);
    m_currentSectionView->show();
}

// Adds "selectedSection" to the base class's keys. Writing it by key goes through
// setSelectedSection, so it also saves the choice and tells the other panels; a value that doesn't
// convert to a number selects section 0.
const KeyValueAccessors* CVWideInfoController::accessors() const
{
    static const Accessors<CVWideInfoController> table =
        Accessors<CVWideInfoController>(CVInfoController::accessors())
            .value(QStringLiteral("selectedSection"),
                   [](const CVWideInfoController* self) { return QVariant(self->m_selectedSection); },
                   [](CVWideInfoController* self, const QVariant& value) { self->setSelectedSection(value.toUInt()); });
    return &table;
}
