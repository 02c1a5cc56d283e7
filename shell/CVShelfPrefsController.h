#pragma once

#include "platform/desktop/KeyCombination.h"
#include "platform/ui/control/KeyComboRecorder.h"
#include "shell/CVPrefsViewController.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace platform {
class FunctionObserver;
class HotKeyCenter;
class TextField;
}

// The Shelf pane: the shelf's settings ("ShowShelf", "ShelfTabPosition", "ShelfScreenEdge",
// "CVShelfHideTab", "CVShelfShowLibraryName", "CVShelfOnlyShowWhenShortcutKeyPressed",
// "ShelfShowFavoritesWhenDragging", "CVShelfSaveQuickNoteWhenClosed") and its four hot keys.
//
// A combination recorded for a shelf key replaces that hot key at once and is stored under its key
// ("CVShelfLibraryKeyCombo", ...) in the form the start-up reads; one the display will not grab now is
// still stored (the hot key waits for the key to be free) and the pane says so under the recorders.
// Clearing the last of the four switches "CVShelfOnlyShowWhenShortcutKeyPressed" off, since the shelf
// could not be opened any more. The recorders follow "ShowShelf", and every change of "ShowShelf" turns
// "CVShelfShowOptionsForImports" off. The reset writes the initial values and removes the four hot keys,
// leaving the import hot key alone.
class CVShelfPrefsController : public CVPrefsViewController, public platform::KeyComboRecorderDelegate {
    Q_OBJECT

public:
    struct HotKeyRow {
        QString comboKey;
        QString identifier;
        QString action;
    };
    // The rows in the order library, find, favorites, note.
    static const QList<HotKeyRow>& hotKeyRows();

    // center: the hot-key center (null: the program's); perform: what a hot key does with its action
    // name (null: the application delegate's action).
    explicit CVShelfPrefsController(platform::Window* prefsWindow, platform::HotKeyCenter* center = nullptr,
                                    std::function<void(const QString& action)> perform = {});
    ~CVShelfPrefsController() override;
    using CVPrefsViewController::revertToInitialValues;

    QString nibName() const override { return QStringLiteral("ShelfPrefs"); }
    QString identifier() const override { return QStringLiteral("ShelfPrefs"); }
    QString prefsTitle() const override;
    QString helpAnchor() const override { return QStringLiteral("shelf_prefs"); }
    bool endShowPrefs() override;
    void revertToInitialValues() override;

    // Whether any shelf hot key is stored (the "only by shortcut" switch needs one).
    bool canOnlyOpenShelfWhenShortcutKeyPressed() const;

    void keyComboDidChange(platform::KeyComboRecorder* recorder, const platform::KeyCombo& combo) override;
    // The recorder of a row (0 library, 1 find, 2 favorites, 3 note).
    platform::KeyComboRecorder* recorder(int row) const { return m_recorders[row]; }
    platform::TextField* hotKeyNote() const { return m_hotKeyNote; }

protected:
    QWidget* loadForm() override;
    void awakeFromNib() override;

private:
    platform::HotKeyCenter* center() const;
    void updateRecordersEnabled();

    platform::HotKeyCenter* m_center;
    std::function<void(const QString& action)> m_perform;
    QPointer<platform::KeyComboRecorder> m_recorders[4];
    QPointer<platform::TextField> m_hotKeyNote;
    QPointer<QWidget> m_onlyShortcutBox;
    std::unique_ptr<platform::FunctionObserver> m_showShelfObserver;
};
