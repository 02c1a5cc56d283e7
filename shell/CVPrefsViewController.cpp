/*
 * Builds a preferences pane's view on demand and runs its help and reset buttons. view() asks the
 * subclass for its form, sets it above the button row, wraps both in a platform view and then
 * calls awakeFromNib. Reset comes in two overloads: the one with a sender, called by the button,
 * asks first, and the one without arguments does the work in the subclass. Help depends on both an
 * anchor and an installed help book.
 */
#include "shell/CVPrefsViewController.h"

#include "platform/core/LocalizedString.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"

#include <QFileInfo>
#include <cmath>
#include <QHBoxLayout>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int PrefsPaneMargin = 20;
// The answer for the first button added, so "Reset" must stay ahead of "Cancel" in the alert.
constexpr qint64 PrefsResetAnswer = 1000;

} // namespace

CVPrefsViewController::CVPrefsViewController(platform::Window* prefsWindow) : m_prefsWindow(prefsWindow) {}

CVPrefsViewController::~CVPrefsViewController()
{
    // A view the window no longer holds is still the pane's.
    if (m_view && !m_view->parent())
        delete m_view;
}

platform::Image CVPrefsViewController::toolbarImage() const { return platform::Image::imageNamed(identifier()); }

void CVPrefsViewController::revertToInitialValues(QObject*)
{
    auto* alert = new platform::Alert;
    alert->setMessageText(platform::localizedString(QStringLiteral("Are you sure you want to reset these preferences to their original values?")));
    alert->setInformativeText(platform::localizedString(QStringLiteral("This cannot be undone.")));
    alert->addButtonWithTitle(platform::localizedString(QStringLiteral("Reset")));
    alert->addButtonWithTitle(platform::localizedString(QStringLiteral("Cancel")));
    // The answer comes through a callback, and the pane may be gone by then; the QPointer turns
    // null in that case and the answer is dropped.
    QPointer<CVPrefsViewController> self(this);
    alert->beginSheetModalForWindow(m_prefsWindow, [self](platform::Alert* sheet, qint64 code, const QVariant&) {
        sheet->deleteLater();
        if (self && code == PrefsResetAnswer)
            self->revertToInitialValues();
    });
}

QString CVPrefsViewController::helpBookIndexPath()
{
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("Corvale/Help/index.html"));
}

// More than a query: each successful call also registers the book, which showHelp relies on before
// it opens an anchor.
bool CVPrefsViewController::helpIsAvailable()
{
    const QString index = helpBookIndexPath();
    if (index.isEmpty() || !QFileInfo(index).isFile())
        return false;
    platform::Application::sharedApplication().registerHelpBook(HelpBookName, QUrl::fromLocalFile(index));
    return true;
}

void CVPrefsViewController::showHelp(QObject*)
{
    // Checked again at the click, because the button's visibility was decided when the view was
    // built.
    if (!helpAnchor().isEmpty() && helpIsAvailable())
        platform::Application::sharedApplication().openHelpAnchor(helpAnchor(), HelpBookName);
}

platform::View* CVPrefsViewController::view()
{
    if (m_view)
        return m_view;
    QWidget* form = loadForm();
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(PrefsPaneMargin, PrefsPaneMargin, PrefsPaneMargin, PrefsPaneMargin);
    column->addWidget(form);
    auto* buttons = new QHBoxLayout;
    m_helpButton = new platform::Button(QRectF(0, 0, 24, 24));
    m_helpButton->setBezelStyle(platform::ButtonCell::BezelStyle::HelpButton);
    m_helpButton->setTitle(QStringLiteral("?"));
    m_helpButton->setFixedSize(24, 24);
    m_helpButton->setToolTip(platform::localizedString(QStringLiteral("Help")));
    m_helpButton->setTarget(this);
    m_helpButton->setAction(QStringLiteral("showHelp:"));
    // A pane without an anchor skips the help lookup, and so the registration, altogether.
    m_helpButton->setHidden(helpAnchor().isEmpty() || !helpIsAvailable());
    buttons->addWidget(m_helpButton);
    buttons->addStretch(1);
    if (hasResetButton()) {
        m_resetButton = new platform::Button(QRectF(0, 0, 140, 28));
        m_resetButton->setTitle(platform::localizedString(QStringLiteral("Reset to Defaults")));
        m_resetButton->setFixedSize(140, 28);
        m_resetButton->setTarget(this);
        m_resetButton->setAction(QStringLiteral("revertToInitialValues:"));
        buttons->addWidget(m_resetButton);
    }
    column->addLayout(buttons);
    // Takes the larger value in each direction: a hint of 300 by 200 becomes 420 by 200, while one
    // 500 wide stays 500.
    const QSize size = holder->sizeHint().expandedTo(QSize(420, 0));
    m_view = new platform::View(QRectF(0, 0, size.width(), size.height()));
    m_view->setObjectName(nibName());
    holder->setParent(m_view);
    holder->setGeometry(0, 0, size.width(), size.height());
    // A new parent hides a widget: the form shows whenever its view does.
    holder->show();
    m_holder = holder;
    // Runs after m_view is set, so a subclass hook that calls view() gets the finished view
    // instead of starting a second build.
    awakeFromNib();
    return m_view;
}

// Builds the view if needed. Fractions round up so the content is never short of the width asked
// for: from 420, a request for 512.3 gives 513, and one for 400 changes nothing.
void CVPrefsViewController::widenViewTo(double width)
{
    platform::View* shown = view();
    if (width <= shown->frame().width())
        return;
    shown->setFrameSize(QSizeF(std::ceil(width), shown->frame().height()));
    // No layout ties the holder to the view, so it has to be resized by hand.
    if (m_holder)
        m_holder->resize(int(std::ceil(width)), m_holder->height());
}
