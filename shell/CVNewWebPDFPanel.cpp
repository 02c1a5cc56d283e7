/*
 * Builds the sheet that asks for a web address and a smallest page size and turns them into a web
 * PDF placeholder item. showSheetOnWindow fills the values from the clipboard and the settings,
 * and the base class then runs the sheet. On Create, takeFields reads the fields into the members,
 * checkFields judges those members, and makeItem writes them into a CVWebPDFURLFile. The size
 * values live both in the members and in the text fields, so the setters write to both and
 * takeFields copies back only sizes it could read.
 */
#include "shell/CVNewWebPDFPanel.h"

#include "content/WebPDFPlugIn/CVWebPDFURLFile.h"
#include "model/CVFolder.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"
#include "shell/CVNewWebArchivePanel.h"
#include "util/CVStringToURLTransformer.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>

using platform::localizedString;

namespace {

// The disclosure button's strip lies directly above the options box. Together they reserve 24 + 64
// = 88 points, and closing the box gives 64 of them back.
constexpr double DisclosureHeight = 24;
constexpr double OptionsBoxHeight = 64;

// Adds one row of label, field and unit to the box. The label and unit sit 2 points higher than
// the field's bottom, and y counts from the bottom of the box, so the row at 36 appears above the
// row at 6.
platform::TextField* addSizeField(platform::View* box, const QString& label, double y)
{
    auto* title = platform::TextField::labelWithString(label);
    title->setFrame(QRectF(20, y + 2, 130, 20));
    box->addSubview(title);
    auto* field = new platform::TextField(QRectF(160, y, 80, 22));
    field->setEditable(true);
    field->setBezeled(true);
    field->setDrawsBackground(true);
    field->setBackgroundColor(platform::Color::textBackgroundColor());
    box->addSubview(field);
    auto* unit = platform::TextField::labelWithString(localizedString(QStringLiteral("points")));
    unit->setFrame(QRectF(248, y + 2, 60, 20));
    box->addSubview(unit);
    return field;
}

// A size as the field shows it: whole points without a fraction.
QString sizeString(double size) { return QString::number(size, 'g', 10); }

} // namespace

CVNewWebPDFPanel::CVNewWebPDFPanel()
    : CVNewWebItemPanel(localizedString(QStringLiteral("New Web PDF")), false)
{
}

QString CVNewWebPDFPanel::validatedUrlString(const QString& urlString)
{
    if (urlString.isEmpty() || urlString.contains(QLatin1String("://")))
        return urlString;
    return QStringLiteral("http://") + urlString;
}

void CVNewWebPDFPanel::setMinWidth(double width)
{
    // The member is set even when the field does not exist yet; addOptions copies it into the
    // field once the window is built.
    m_minWidth = width;
    if (m_minWidthField)
        m_minWidthField->setStringValue(sizeString(width));
}

void CVNewWebPDFPanel::setMinHeight(double height)
{
    m_minHeight = height;
    if (m_minHeightField)
        m_minHeightField->setStringValue(sizeString(height));
}

// Must equal the height addOptions fills while the box is open, as the window is laid out for the
// open state first.
double CVNewWebPDFPanel::optionsHeight() const { return DisclosureHeight + OptionsBoxHeight; }

void CVNewWebPDFPanel::addOptions(platform::View* content, double y)
{
    // The box starts at y and the button sits on top of it at y + 64. toggleOptions relies on this
    // stacking to tell what has to move.
    m_optionsBox = new platform::View(QRectF(0, y, content->frame().width(), OptionsBoxHeight));
    m_optionsBox->setObjectName(QStringLiteral("optionsBox"));
    content->addSubview(m_optionsBox);
    m_minHeightField = addSizeField(m_optionsBox, localizedString(QStringLiteral("Minimum height:")), 6);
    m_minWidthField = addSizeField(m_optionsBox, localizedString(QStringLiteral("Minimum width:")), 36);
    m_minWidthField->setStringValue(sizeString(m_minWidth));
    m_minHeightField->setStringValue(sizeString(m_minHeight));

    m_moreOptionsButton = new platform::Button(QRectF(20, y + OptionsBoxHeight, 200, 20));
    m_moreOptionsButton->setButtonType(platform::ButtonCell::ButtonType::PushOnPushOff);
    m_moreOptionsButton->setBezelStyle(platform::ButtonCell::BezelStyle::Disclosure);
    m_moreOptionsButton->setTitle(localizedString(QStringLiteral("Page Size")));
    m_moreOptionsButton->setTarget(this);
    m_moreOptionsButton->setAction(QStringLiteral("toggleOptions:"));
    m_moreOptionsButton->setState(1);
    content->addSubview(m_moreOptionsButton);
    // Made open, then closed once: the sheet starts with the options out of the way.
    m_isExpanded = true;
    // Needs the box and the button already in the content view: toggleOptions finds the sheet
    // through the box, and moves the button down with everything else above the box.
    toggleOptions(nullptr);
}

void CVNewWebPDFPanel::toggleOptions(QObject*)
{
    // The box's own window: also while the sheet is being made.
    platform::Window* sheet = m_optionsBox ? m_optionsBox->window() : nullptr;
    // Without a window nothing changes, not even m_isExpanded, so the flag keeps matching what is
    // shown.
    if (!sheet)
        return;
    platform::View* content = sheet->contentView();
    // With the box at 50, closing moves views from 113.5 upwards down by 64, so the disclosure
    // button goes from 114 to 50. Opening then uses 49.5 and lifts the button from 50 back to 114.
    // The half point absorbs rounding in the frames. Views below the box, such as those at 20,
    // stay put both ways.
    const double boxBottom = m_optionsBox->frame().y();
    // Closing, what lies above the box moves down over it; opening, what lies above its bottom moves up.
    const double threshold = (m_isExpanded ? boxBottom + OptionsBoxHeight : boxBottom) - 0.5;
    const double change = m_isExpanded ? -OptionsBoxHeight : OptionsBoxHeight;
    // The threshold and the change above are worked out from the old state, so the flag may be
    // flipped only after them.
    m_isExpanded = !m_isExpanded;
    m_optionsBox->setHidden(!m_isExpanded);
    m_moreOptionsButton->setState(m_isExpanded ? 1 : 0);
    for (platform::View* view : content->subviews()) {
        // The box itself stays where it is, hidden or not, because its bottom is the reference for
        // the next toggle.
        if (view != m_optionsBox && view->frame().y() >= threshold)
            view->setFrameOrigin(QPointF(view->frame().x(), view->frame().y() + change));
    }
    const QSizeF size = content->frame().size();
    sheet->setContentSize(QSizeF(size.width(), size.height() + change));
}

platform::TextField* CVNewWebPDFPanel::minWidthField()
{
    // Called for its effect: the field is created by addOptions while the window is being made, so
    // it would be null before that.
    window();
    return m_minWidthField;
}

platform::TextField* CVNewWebPDFPanel::minHeightField()
{
    window();
    return m_minHeightField;
}

void CVNewWebPDFPanel::showSheetOnWindow(platform::Window* window, CVGroup* group, DidEndHandler didEnd)
{
    showSheetOnWindow(window, CVNewWebArchivePanel::urlStringFromPasteboard(platform::Pasteboard::generalPasteboard()), group,
                      std::move(didEnd));
}

void CVNewWebPDFPanel::showSheetOnWindow(platform::Window* window, const QString& urlString, CVGroup* group,
                                         DidEndHandler didEnd)
{
    // The sizes are taken from the settings at each start, replacing whatever was typed the last
    // time. They must be set before beginSheet so the sheet opens with them.
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    setUrlString(urlString);
    setMinWidth(defaults.floatForKey(QStringLiteral("WebPDFMinWidth")));
    setMinHeight(defaults.floatForKey(QStringLiteral("WebPDFMinHeight")));
    beginSheet(window, group, std::move(didEnd));
}

void CVNewWebPDFPanel::takeFields()
{
    // The base class reads the address field first; only then can the typed address be given its
    // scheme.
    CVNewWebItemPanel::takeFields();
    setUrlString(validatedUrlString(urlString()));
    bool widthRead = false;
    bool heightRead = false;
    const double width = m_minWidthField ? m_minWidthField->stringValue().trimmed().toDouble(&widthRead) : m_minWidth;
    const double height = m_minHeightField ? m_minHeightField->stringValue().trimmed().toDouble(&heightRead) : m_minHeight;
    // Both fields are created together, so testing one is enough. Without fields the members count
    // as readable. Otherwise both texts must be numbers above zero: "612" and "0" fail as a pair,
    // and then neither member changes, so a half-read size is never kept.
    m_sizesReadable = !m_minWidthField || (widthRead && heightRead && width > 0 && height > 0);
    if (m_sizesReadable) {
        m_minWidth = width;
        m_minHeight = height;
    }
}

QUrl CVNewWebPDFPanel::typedURL() const
{
    return CVStringToURLTransformer().reverseTransformedValue(urlString()).toUrl();
}

QPair<QString, QString> CVNewWebPDFPanel::checkFields() const
{
    const QString again = localizedString(QStringLiteral("Please enter the URL of a web page and try again."));
    // The first problem found is the one reported, in the order address missing, address not
    // acceptable, page size unreadable. An empty pair means that Create may go on.
    if (urlString().trimmed().isEmpty())
        return {localizedString(QStringLiteral("No URL Entered")), again};
    // The editor loads the page from the web: nothing but web addresses.
    if (!CVGroupPasteboard::isAcceptableWebLink(typedURL()))
        return {localizedString(QStringLiteral("Invalid Web Archive URL")), again};
    if (!m_sizesReadable)
        return {localizedString(QStringLiteral("Invalid Page Size")),
                localizedString(QStringLiteral("Please enter the smallest width and height of the page in points and try again."))};
    return {};
}

CVItem* CVNewWebPDFPanel::makeItem()
{
    // The writer borrows this local placeholder by reference, so it has to run before makeItem
    // returns and must not be stored. Both sizes are set before the call, as writing may happen at
    // any point inside it.
    CVWebPDFURLFile placeholder(typedURL());
    placeholder.setMinWidth(m_minWidth);
    placeholder.setMinHeight(m_minHeight);
    return makeWebPagePlaceholderItem(typedURL(), CVWebPDFURLFileExtension, QStringLiteral("web PDF"),
                                      [&placeholder](const QString& path) { return placeholder.writeToFile(path); });
}
