#pragma once

#include "platform/core/Object.h"
#include "platform/ui/toolbar/ToolbarDelegate.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class CVLibraryController;
class CVMenuButton;
class CVToolbar;

namespace platform {
class FunctionObserver;
class Menu;
class ProgressIndicator;
class SearchField;
class ToolbarItem;
class UserDefaults;
class View;
}

// Builds the library window's toolbar: New Note, the Add and Labels buttons with their menus, Encrypt,
// View Options, the search field with its progress, and Remove. The items send their actions up the
// responder chain, where the library window and the application perform and validate them. The
// toolbar saves its arrangement under "LibraryToolbar"; an arrangement an older version saved under
// its former name and item identifiers is taken over once.
//
// The Add and Labels pull-down buttons are CVToolbarItems whose menu forms own the buttons' menus; images are
// under ":/images/". It follows the CVToolbar size notices (24 or 32 points for the two buttons). The old
// arrangement is taken over (migrateIBToolbar) when the settings version is 205 or lower and no "NSToolbar
// Configuration LibraryToolbar" exists yet; the old identifiers are renamed and the old entry left. The
// search field sends search: to the window as the user types, or only on Return while
// "CVSearchLibraryOnEnter" is on (followed at once through the defaults controller).
class CVLibraryToolbarController : public QObject, public platform::Object, public platform::ToolbarDelegate {
    Q_OBJECT

public:
    static inline const QString CVLibraryToolbarIdentifier = QStringLiteral("LibraryToolbar");
    // Search only when Return is pressed (the whole string), not while typing.
    static inline const QString CVSearchLibraryOnEnterKey = QStringLiteral("CVSearchLibraryOnEnter");
    // The item identifiers.
    static inline const QString NewNoteItem = QStringLiteral("NewNote");
    static inline const QString ImportItem = QStringLiteral("Import");
    static inline const QString LabelsItem = QStringLiteral("Labels");
    static inline const QString EncryptItem = QStringLiteral("Encrypt");
    static inline const QString ViewOptionsItem = QStringLiteral("ViewOptions");
    static inline const QString SearchItem = QStringLiteral("Search");
    static inline const QString SearchProgressItem = QStringLiteral("SearchProgress");
    static inline const QString SearchFieldItem = QStringLiteral("SearchField");
    static inline const QString RemoveItem = QStringLiteral("Remove");
    // The settings version after which no older arrangement is looked for, and that arrangement's key.
    static constexpr qint64 CVLastVersionWithOldToolbar = 205;
    static inline const QString CVOldToolbarConfigurationKey =
        QStringLiteral("NSToolbar Configuration DD9650B1-FADF-420C-B99F-225944434AF3");

    explicit CVLibraryToolbarController(CVLibraryController* libraryController, QObject* parent = nullptr);
    ~CVLibraryToolbarController() override;

    platform::ProgressIndicator* searchProgress() const { return m_searchProgress; }
    platform::SearchField* searchField() const { return m_searchField; }
    platform::Menu* labelsMenu() const { return m_labelsMenu; }
    CVMenuButton* labelsButton() const { return m_labelsButton; }
    CVMenuButton* importButton() const { return m_importButton; }
    platform::Menu* importMenu() const { return m_importMenu; }
    CVToolbar* toolbar() const { return m_toolbar; }
    CVLibraryController* libraryController() const { return m_libraryController; }
    // The item built for an identifier (the same one every time), or null.
    platform::ToolbarItem* itemWithIdentifier(const QString& identifier) const { return m_itemsDict.value(identifier); }

    // Takes over the arrangement an older version saved, once: only when the stored settings version is
    // 205 or lower, no arrangement of "LibraryToolbar" is stored yet and the old one exists. Its item
    // identifiers are renamed, everything else is kept, and the old entry stays. Answers whether it did.
    static bool migrateIBToolbar(platform::UserDefaults& defaults);
    // The identifiers of the older version and their names now.
    static const QMap<QString, QString>& oldItemIdentifiers();

    // The window became key: the search item is enabled.
    void libraryWindowDidBecomeKey();

    // Toolbar delegate.
    platform::ToolbarItem* itemForItemIdentifier(platform::Toolbar* toolbar, const QString& identifier, bool willBeInserted) override;
    QStringList allowedItemIdentifiers(platform::Toolbar* toolbar) override;
    QStringList defaultItemIdentifiers(platform::Toolbar* toolbar) override;

private:
    void loadView();
    void awakeFromNib();
    void createToolbar();
    platform::ToolbarItem* createItem(const QString& imageName, const QString& identifier, const QString& label,
                                      const QString& toolTip, QObject* target, const QString& action);
    void toolbarSizeWillChange(int newSize);
    void toolbarSizeDidChange(int newSize);
    void setButtonItemsSize(double side);
    void applySearchOnEnter();

    QPointer<CVLibraryController> m_libraryController;
    std::unique_ptr<platform::View> m_view;
    CVMenuButton* m_importButton = nullptr;
    CVMenuButton* m_labelsButton = nullptr;
    platform::Menu* m_importMenu = nullptr;
    platform::Menu* m_labelsMenu = nullptr;
    platform::View* m_progressContainerView = nullptr;
    platform::SearchField* m_searchField = nullptr;
    platform::ProgressIndicator* m_searchProgress = nullptr;
    QStringList m_itemIdentifiersArray;
    QMap<QString, platform::ToolbarItem*> m_itemsDict;
    CVToolbar* m_toolbar = nullptr;
    std::unique_ptr<platform::FunctionObserver> m_searchOnEnterObserver;
};
