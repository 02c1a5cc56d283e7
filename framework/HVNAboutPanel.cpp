#include "framework/HVNAboutPanel.h"

#include "framework/HVNCreditsView.h"
#include "framework/HVNSolidColorView.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/PropertyList.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

HVNAboutPanel& HVNAboutPanel::sharedAboutPanel()
{
    static HVNAboutPanel panel;
    return panel;
}

QVariantMap HVNAboutPanel::programInfoDictionary()
{
    QVariantMap info = platform::PropertyList::fromFile(QStringLiteral(":/Info.plist")).toMap();
    const auto fill = [&info](const QString& key, const QString& value) {
        if (info.value(key).toString().isEmpty() && !value.isEmpty())
            info.insert(key, value);
    };
    fill(QStringLiteral("CFBundleName"), QCoreApplication::applicationName());
    fill(QStringLiteral("CFBundleExecutable"), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    fill(QStringLiteral("CFBundleShortVersionString"), QCoreApplication::applicationVersion());
    return info;
}

HVNAboutPanel::HVNAboutPanel(const QVariantMap& infoDictionary)
    : m_infoDictionary(infoDictionary)
{
    using platform::formatString;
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
    // The shared panel goes at process exit, after the application object: its window can no longer be
    // destroyed then, and the process is ending anyway.
    if (!QCoreApplication::instance())
        (void)m_window.release();
}

QWidget* HVNAboutPanel::window()
{
    if (!m_window) {
        loadAboutPanelLayout();
        windowDidLoad();
    }
    return m_window.get();
}

HVNCreditsView* HVNAboutPanel::creditsView()
{
    window();
    return m_creditsView;
}

void HVNAboutPanel::loadAboutPanelLayout()
{
    auto window = std::make_unique<HVNSolidColorView>();
    window->setObjectName(QStringLiteral("AboutPanel"));
    window->setWindowFlag(Qt::Window);
    const QString name = m_infoDictionary.value(QStringLiteral("CFBundleName")).toString();
    window->setWindowTitle(platform::formatString(platform::localizedString(QStringLiteral("About %@")), name));

    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(4);

    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        auto* iconLabel = new QLabel;
        iconLabel->setPixmap(icon.pixmap(64, 64));
        iconLabel->setAlignment(Qt::AlignCenter);
        layout->addWidget(iconLabel);
    }
    auto* nameLabel = new QLabel(name);
    nameLabel->setObjectName(QStringLiteral("nameField"));
    QFont nameFont = nameLabel->font();
    nameFont.setBold(true);
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.6);
    nameLabel->setFont(nameFont);
    nameLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(nameLabel);

    auto* versionLabel = new QLabel(m_versionString);
    versionLabel->setObjectName(QStringLiteral("versionField"));
    QFont small = versionLabel->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    versionLabel->setFont(small);
    versionLabel->setAlignment(Qt::AlignCenter);
    versionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(versionLabel);
    layout->addSpacing(10);

    m_creditsView = new HVNCreditsView;
    m_creditsView->setObjectName(QStringLiteral("creditsView"));
    m_creditsView->setMinimumHeight(170);
    layout->addWidget(m_creditsView, 1);

    const QString copyright = m_infoDictionary.value(QStringLiteral("NSHumanReadableCopyright")).toString();
    if (!copyright.isEmpty()) {
        layout->addSpacing(8);
        auto* copyrightLabel = new QLabel(copyright);
        copyrightLabel->setObjectName(QStringLiteral("copyrightField"));
        copyrightLabel->setFont(small);
        copyrightLabel->setAlignment(Qt::AlignCenter);
        copyrightLabel->setWordWrap(true);
        layout->addWidget(copyrightLabel);
    }
    window->setFixedSize(340, 380);
    window->installEventFilter(this);
    m_window = std::move(window);
}

void HVNAboutPanel::windowDidLoad()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        m_window->move(screen->availableGeometry().center() - m_window->rect().center());
    static_cast<HVNSolidColorView*>(m_window.get())->setBackgroundColor(Qt::white);
    // Escape closes the panel, as its close button would.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_window.get());
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, m_window.get(), &QWidget::close);
}

void HVNAboutPanel::showWindow()
{
    QWidget* panel = window();
    panel->show();
    panel->raise();
    panel->activateWindow();
}

bool HVNAboutPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window.get()) {
        if (event->type() == QEvent::WindowActivate)
            windowDidBecomeKey();
        else if (event->type() == QEvent::Close)
            windowWillClose();
    }
    return QObject::eventFilter(watched, event);
}

void HVNAboutPanel::windowDidBecomeKey()
{
    m_creditsView->startAnimation();
}

void HVNAboutPanel::windowWillClose()
{
    m_creditsView->stopAnimation();
}
