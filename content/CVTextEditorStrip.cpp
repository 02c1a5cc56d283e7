/*
 * Builds a fixed-height strip of four controls that send their actions by selector name, and lays
 * them out by hand. The constructor ends with placeControls, and a resize runs it again. The zoom
 * pop-up's items are in the order of CVTextZoom's labels and factors, so one index serves all
 * three, which selectScaleFactor depends on.
 */
#include "content/CVTextEditorStrip.h"

#include "content/CVTextZoom.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/SegmentedControl.h"
#include "platform/ui/menu/MenuItem.h"
#include "util/ui/CVMultiActionSegmentedControl.h"


using platform::localizedString;

CVTextEditorStrip::CVTextEditorStrip(QObject* editor, QWidget* parent)
    : CVEditToolbarView(QRectF(0, 0, 480, 28), parent)
{
    setFixedHeight(28);

    m_style = new CVMultiActionSegmentedControl(QRectF(0, 0, 150, 22), this);
    m_style->setSegmentCount(3);
    const QStringList styleLabels = {localizedString(QStringLiteral("Fonts")), localizedString(QStringLiteral("Colors")),
                                     localizedString(QStringLiteral("Ruler"))};
    for (int segment = 0; segment < 3; ++segment)
        m_style->setLabel(styleLabels[segment], segment);
    m_style->setAction(QStringLiteral("toggleFontPanel:"), 0);
    m_style->setAction(QStringLiteral("toggleColorPanel:"), 1);
    m_style->setAction(QStringLiteral("toggleRuler:"), 2);
    // Segments 0 and 1 get no target here, which leaves the panel actions to the responder chain;
    // the ruler belongs to the editor.
    m_style->setTarget(editor, 2);

    m_link = new platform::SegmentedControl(QRectF(0, 0, 60, 22), this);
    m_link->setSegmentCount(1);
    m_link->setLabel(localizedString(QStringLiteral("Links")), 0);
    m_link->setTarget(editor);
    m_link->setAction(QStringLiteral("checkForLinks:"));

    m_utilities = new CVMultiActionSegmentedControl(QRectF(0, 0, 120, 22), this);
    m_utilities->setSegmentCount(2);
    m_utilities->setLabel(localizedString(QStringLiteral("Find")), 0);
    m_utilities->setLabel(localizedString(QStringLiteral("Spelling")), 1);
    m_utilities->setAction(QStringLiteral("findText:"), 0);
    m_utilities->setTarget(editor, 0);
    m_utilities->setAction(QStringLiteral("showGuessPanel:"), 1);
    m_utilities->setTag(1);

    m_zoom = new platform::PopUpButton(QRectF(0, 0, 80, 22), false, this);
    const QStringList& labels = CVTextZoom::labels();
    for (int index = 0; index < labels.size(); ++index) {
        m_zoom->addItemWithTitle(platform::localizedString(labels[index], QStringLiteral("ZoomValues")));
        platform::MenuItem* item = m_zoom->itemAtIndex(index);
        item->setTarget(editor);
        item->setAction(QStringLiteral("chooseScaleFactor:"));
        // The factor travels with the item, so the receiver need not parse a localized title.
        item->setRepresentedObject(CVTextZoom::factors()[index]);
    }
    m_zoom->selectItemAtIndex(CVTextZoom::DefaultIndex);

    placeControls();
}

void CVTextEditorStrip::resizeSubviewsWithOldSize(const QSizeF&)
{
    placeControls();
}

void CVTextEditorStrip::placeControls()
{
    const int top = 3;
    int x = 6;
    for (QWidget* control : {static_cast<QWidget*>(m_style), static_cast<QWidget*>(m_link),
                             static_cast<QWidget*>(m_utilities)}) {
        // A control never gets narrower: at 150 wide, a hint of 130 keeps 150 and a hint of 170
        // widens it.
        const QSize size = control->sizeHint().isValid() ? control->sizeHint() : control->size();
        control->setGeometry(x, top, std::max(size.width(), control->width()), 22);
        x += control->width() + 8;
    }
    // At a width of 480 this is 394, leaving 6 pixels at the right. In a narrow strip x wins, so
    // the pop-up does not cover the other controls.
    m_zoom->setGeometry(std::max(x, width() - 86), top, 80, 22);
}

void CVTextEditorStrip::selectScaleFactor(double factor)
{
    // An exact comparison; a factor between steps gives -1 and the pop-up keeps its item.
    const int index = CVTextZoom::factors().indexOf(factor);
    if (index >= 0)
        m_zoom->selectItemAtIndex(index);
}
