/*
 * Keeps a save panel's allowed file types in step with one selected format and offers the formats
 * in a pop-up. A choice in the pop-up reaches chooseFormat, which hands the format to
 * setSelectedFormat; that tells observers, passes the types to the panel and moves the pop-up to
 * match. The pop-up's index is read as an index into m_formats, so a change of the list must be
 * followed by reloadPopup. Panel, view and pop-up are held by QPointer and read as null once
 * destroyed elsewhere.
 */
#include "content/CVSaveAccessoryView.h"

#include "platform/core/Accessors.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/panel/SavePanel.h"
#include "platform/ui/view/View.h"

#include <QList>

CVSaveAccessoryView::CVSaveAccessoryView(platform::SavePanel* panel)
    : m_savePanel(panel)
{
}

CVSaveAccessoryView::~CVSaveAccessoryView()
{
    // A view a panel took is the panel's; one nobody took is ours.
    if (m_view && !m_view->parentWidget() && !(m_savePanel && m_savePanel->accessoryView() == m_view))
        delete m_view.data();
}

const platform::KeyValueAccessors* CVSaveAccessoryView::accessors() const
{
    // Built on the first call and shared by all instances; it starts from the base class's table,
    // so the base's keys still resolve.
    static const platform::Accessors<CVSaveAccessoryView> table =
        platform::Accessors<CVSaveAccessoryView>(platform::Object::accessors())
            .property(FormatsKey, &CVSaveAccessoryView::formatsValue)
            .property(SelectedFormatKey, &CVSaveAccessoryView::selectedFormatValue);
    return &table;
}

QVariant CVSaveAccessoryView::formatsValue() const
{
    QVariantList list;
    for (const CVPlugInFormatPointer& format : m_formats)
        list.append(QVariant::fromValue(format));
    return list;
}

QVariant CVSaveAccessoryView::selectedFormatValue() const
{
    // No selection gives an invalid QVariant rather than a valid one that wraps a null pointer.
    return m_selectedFormat ? QVariant::fromValue(m_selectedFormat) : QVariant();
}

QWidget* CVSaveAccessoryView::view()
{
    if (!m_view) {
        auto* view = new platform::View(QRectF(0, 0, 300, 40));
        platform::TextField* label = platform::TextField::labelWithString(platform::localizedString(QStringLiteral("Format:")));
        label->setParent(view);
        label->setFrame(QRectF(17, 12, 60, 17));
        m_formatPopup = new platform::PopUpButton(QRectF(80, 6, 200, 26), false, view);
        m_formatPopup->setTarget(this);
        m_formatPopup->setAction(QStringLiteral("chooseFormat:"));
        m_view = view;
        // Formats set before the view existed found no pop-up to fill, so it is filled here.
        reloadPopup();
    }
    return m_view;
}

void CVSaveAccessoryView::reloadPopup()
{
    if (!m_formatPopup)
        return;
    m_formatPopup->removeAllItems();
    for (const CVPlugInFormatPointer& format : m_formats)
        m_formatPopup->addItemWithTitle(format->localizedName());
    // The items are new, so the selection is put back by index; -1 (no selection, or a format not
    // in the list) leaves the pop-up alone.
    const qsizetype selected = m_formats.indexOf(m_selectedFormat);
    if (selected >= 0)
        m_formatPopup->selectItemAtIndex(int(selected));
}

void CVSaveAccessoryView::chooseFormat(QObject*)
{
    if (m_formatPopup)
        setSelectedFormat(m_formats.value(m_formatPopup->indexOfSelectedItem()));
}

void CVSaveAccessoryView::setFormats(const CVPlugInFormatList& formats)
{
    QList<qsizetype> indexes;
    for (qsizetype index = 0; index < m_formats.size(); ++index)
        indexes.append(index);
    willChange(platform::ChangeKind::Replacement, indexes, FormatsKey);
    m_formats = formats;
    didChange(platform::ChangeKind::Replacement, indexes, FormatsKey);
    reloadPopup();
    // Runs after the reload, so setSelectedFormat finds the new items. For an empty list value(0)
    // is a null format, which opens the panel to all types.
    if (!m_formats.contains(m_selectedFormat))
        setSelectedFormat(m_formats.value(0));
}

void CVSaveAccessoryView::insertObjectInFormatsAtIndex(const CVPlugInFormatPointer& format, qsizetype index)
{
    // Clamped before it is announced, so observers hear the index really used: with 2 formats, 5
    // becomes 2 (append) and -1 becomes 0.
    index = std::clamp<qsizetype>(index, 0, m_formats.size());
    willChange(platform::ChangeKind::Insertion, {index}, FormatsKey);
    m_formats.insert(index, format);
    didChange(platform::ChangeKind::Insertion, {index}, FormatsKey);
    reloadPopup();
}

void CVSaveAccessoryView::removeObjectFromFormatsAtIndex(qsizetype index)
{
    if (index < 0 || index >= m_formats.size())
        return;
    willChange(platform::ChangeKind::Removal, {index}, FormatsKey);
    m_formats.removeAt(index);
    didChange(platform::ChangeKind::Removal, {index}, FormatsKey);
    reloadPopup();
}

void CVSaveAccessoryView::setSelectedFormat(const CVPlugInFormatPointer& format)
{
    willChangeValueForKey(SelectedFormatKey);
    m_selectedFormat = format;
    didChangeValueForKey(SelectedFormatKey);
    applyFormatToPanel();
    if (m_formatPopup) {
        const qsizetype selected = m_formats.indexOf(format);
        if (selected >= 0)
            m_formatPopup->selectItemAtIndex(int(selected));
    }
}

void CVSaveAccessoryView::setSavePanel(platform::SavePanel* panel)
{
    // The view stays with a panel that still holds it; the next one gets a view of its own.
    if (m_savePanel && m_savePanel != panel && m_view && m_savePanel->accessoryView() == m_view) {
        // Both are cleared together, because view() tests only m_view while reloadPopup tests only
        // m_formatPopup.
        m_view = nullptr;
        m_formatPopup = nullptr;
    }
    m_savePanel = panel;
    applyFormatToPanel();
}

void CVSaveAccessoryView::applyFormatToPanel()
{
    const QStringList fileTypes = m_selectedFormat ? m_selectedFormat->fileTypes() : QStringList();
    // Set before the panel check, so the answer is right even with no panel.
    m_canSelectHiddenExtension = !fileTypes.isEmpty();
    if (!m_savePanel)
        return;
    // No allowed types: any name is taken as typed.
    m_savePanel->setAllowedFileTypes(fileTypes);
    m_savePanel->setAllowsOtherFileTypes(fileTypes.isEmpty());
    if (!m_canSelectHiddenExtension)
        m_savePanel->setExtensionHidden(false);
}
