/*
 * Builds and runs the About panel from an application's info dictionary. The constructor only
 * works out the version text; makeWindow() creates the views later, when the window is first
 * needed, and windowDidLoad() then adjusts the finished window. As the window's delegate, the
 * panel starts the credits animation when the window becomes key and stops it when the window
 * closes.
 */
#include "framework/HVNAboutPanel.h"

#include "framework/HVNCreditsView.h"
#include "framework/HVNSolidColorView.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ImageView.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "platform/ui/window/Window.h"

#include <QApplication>
#include <QIcon>

namespace {

constexpr double kWidth = 340;
constexpr double kHeight = 380;
constexpr double kMargin = 20;

platform::TextField* centredLabel(const QString& text, const QFont& font, const QRectF& frame)
{
    platform::TextField* label = platform::TextField::labelWithString(text);
    label->setFont(font);
    label->setAlignment(platform::TextAlignment::Center);
    label->cell()->setLineBreakMode(platform::LineBreakMode::WordWrapping);
    label->setFrame(frame);
    // The flexible margin lies below the label, so it keeps its distance from the top edge if the
    // content's height changes.
    label->setAutoresizingMask(platform::View::WidthSizable | platform::View::MinYMargin);
    return label;
}

} // namespace

HVNAboutPanel& HVNAboutPanel::sharedAboutPanel()
{
    static HVNAboutPanel* panel = new HVNAboutPanel;
    // Kept for the rest of the process: its window cannot be destroyed after the application object.
    return *panel;
}

HVNAboutPanel::HVNAboutPanel(const QVariantMap& infoDictionary)
    : m_infoDictionary(infoDictionary)
{
    using platform::formatString;
    // Only the presence of the key counts, whatever its value. It also decides which build number
    // is shown: short version 2.1 with build 345 gives "2.1 (345)", with the store wording added
    // in the first case.
    m_isMacAppStoreVersion = m_infoDictionary.contains(QStringLiteral("LSApplicationCategoryType"));
    const QString shortVersion = m_infoDictionary.value(QStringLiteral("CFBundleShortVersionString")).toString();
    if (m_isMacAppStoreVersion)
        m_versionString = formatString(platform::localizedString(QStringLiteral("%@ (%@) Mac App Store Version")), shortVersion,
                                       m_infoDictionary.value(QStringLiteral("HSBuildVersion")).toString());
    else
        m_versionString = formatString(QStringLiteral("%@ (%@)"), shortVersion,
                                       m_infoDictionary.value(QStringLiteral("CFBundleVersion")).toString());
}

HVNAboutPanel::~HVNAboutPanel()
{
    // Asking first avoids building a window merely to tear it down. Clearing the delegate keeps a
    // closing window from calling into a destroyed panel.
    if (isWindowLoaded())
        window()->setDelegate(nullptr);
}

HVNCreditsView* HVNAboutPanel::creditsView()
{
    // Called for its effect: it makes sure the window exists, since makeWindow() is what sets the
    // field returned next.
    window();
    return m_creditsView;
}

platform::TextField* HVNAboutPanel::versionField()
{
    window();
    return m_versionField;
}

std::unique_ptr<platform::Window> HVNAboutPanel::makeWindow()
{
    using platform::TextAttributes;
    using platform::View;
    auto window = std::make_unique<platform::Window>(QRectF(0, 0, kWidth, kHeight),
                                                     platform::Window::Titled | platform::Window::Closable);
    window->setObjectName(QStringLiteral("AboutPanel"));
    const QString name = m_infoDictionary.value(QStringLiteral("CFBundleName")).toString();
    window->setTitle(platform::formatString(platform::localizedString(QStringLiteral("About %@")), name));

    auto* content = new HVNSolidColorView(QRectF(0, 0, kWidth, kHeight));
    window->setContentView(content);
    const double inner = kWidth - 2 * kMargin;
    // The y axis points up. This is the upper edge of the free space and moves down past each view
    // placed, while bottom further on moves up from below.
    double top = kHeight - 18;

    const QIcon icon = QApplication::windowIcon();
    // Without an icon no gap is left, and the name moves up into its place.
    if (!icon.isNull()) {
        auto* iconView = new platform::ImageView(QRectF((kWidth - 64) / 2, top - 64, 64, 64));
        iconView->setImage(platform::Image(icon.pixmap(64, 64).toImage()));
        content->addSubview(iconView);
        top -= 64 + 4;
    }
    platform::TextField* nameField = centredLabel(name, TextAttributes::boldSystemFont(20), QRectF(kMargin, top - 28, inner, 28));
    nameField->setObjectName(QStringLiteral("nameField"));
    content->addSubview(nameField);
    top -= 28 + 2;

    m_versionField = centredLabel(m_versionString, TextAttributes::systemFont(11), QRectF(kMargin, top - 16, inner, 16));
    m_versionField->setObjectName(QStringLiteral("versionField"));
    content->addSubview(m_versionField);
    top -= 16 + 12;

    const QString copyright = m_infoDictionary.value(QStringLiteral("NSHumanReadableCopyright")).toString();
    double bottom = 16;
    if (!copyright.isEmpty()) {
        platform::TextField* copyrightField =
            centredLabel(copyright, TextAttributes::systemFont(10), QRectF(kMargin, bottom, inner, 28));
        copyrightField->setObjectName(QStringLiteral("copyrightField"));
        // Replaces the mask set by centredLabel(), so that this label keeps to the bottom edge
        // instead of the top.
        copyrightField->setAutoresizingMask(View::WidthSizable | View::MaxYMargin);
        content->addSubview(copyrightField);
        bottom += 28 + 8;
    }
    m_creditsView = new HVNCreditsView(QRectF(kMargin, bottom, inner, top - bottom));
    m_creditsView->setObjectName(QStringLiteral("creditsView"));
    m_creditsView->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
    content->addSubview(m_creditsView);
    // Comes after m_creditsView is set, because the delegate methods below use that pointer
    // without a check.
    window->setDelegate(this);
    return window;
}

void HVNAboutPanel::windowDidLoad()
{
    platform::Window* panel = window();
    panel->center();
    panel->setBackgroundColor(Qt::white);
    // Escape closes the panel, as its close button would.
    panel->closeButton()->setKeyEquivalent(QString(QChar(0x1B)));
    // A mask of 0 means Escape alone, with no modifier key held.
    panel->closeButton()->setKeyEquivalentModifierMask(0);
}

void HVNAboutPanel::windowDidBecomeKey(platform::Window*)
{
    // Runs each time the window becomes key, not only on the first showing. Losing key status does
    // not stop the animation; only closing does.
    m_creditsView->startAnimation();
}

void HVNAboutPanel::windowWillClose(platform::Window*)
{
    m_creditsView->stopAnimation();
}
