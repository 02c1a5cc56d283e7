/*
 * Exercises the shelf preferences pane against the process-wide user defaults and a hot key center
 * that belongs to the fixture. The tests act on the pane in two ways: they hand it combinations
 * through keyComboDidChange, or they write defaults directly and rely on the pane to react.
 * Results are read back from the defaults, the recorders and the center. Since the defaults are
 * shared by all tests in the process, the fixture clears the combination keys before building each
 * pane and again after destroying it.
 */
#include "platform/core/UserDefaults.h"
#include "platform/desktop/HotKeyCenter.h"
#include "platform/desktop/KeyCombination.h"
#include "platform/ui/view/Event.h"
#include "shell/CVAppController.h"
#include "shell/CVImportPrefsController.h"
#include "shell/CVShelfPrefsController.h"

#include <gtest/gtest.h>

namespace {

platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }

// Only the characters vary: keyCode stays 40 for every combination, yet the first test expects "f"
// to be stored as Qt::Key_F, so the stored key must follow the characters.
platform::KeyCombo combo(const QString& characters)
{
    platform::KeyCombo result;
    result.flags = platform::Event::CommandKeyMask | platform::Event::AlternateKeyMask;
    result.keyCode = 40;
    result.characters = characters;
    return result;
}

// The order matches the pane's recorder rows, so recorder(1) writes ComboKeys[1]; the tests use
// one index for both.
const QStringList ComboKeys = {QStringLiteral("CVShelfLibraryKeyCombo"), QStringLiteral("CVShelfFindKeyCombo"),
                               QStringLiteral("CVShelfFavoritesKeyCombo"), QStringLiteral("CVShelfNoteKeyCombo")};

class ShelfPrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CVAppController::registerValueTransformers();
        for (const QString& key : ComboKeys)
            defaults().removeObjectForKey(key);
        // Set before each pane is built, because a test may leave the shelf switched off and the
        // recorders are disabled while it is.
        defaults().setBool(true, QStringLiteral("ShowShelf"));
        pane = std::make_unique<CVShelfPrefsController>(nullptr, &center, [this](const QString& action) { performed.append(action); });
        pane->view();
    }
    void TearDown() override
    {
        // The pane holds the center's address and a callback capturing the fixture, so it goes
        // first. With it gone, nothing in the pane reacts to the removals below.
        pane.reset();
        center.unregisterAll();
        for (const QString& key : ComboKeys + QStringList{QStringLiteral("CVShelfOnlyShowWhenShortcutKeyPressed"),
                                                          QStringLiteral("CVShelfShowOptionsForImports"), QStringLiteral("CVImportHotKeyCombo")})
            defaults().removeObjectForKey(key);
    }

    platform::HotKeyCenter center;
    QStringList performed;
    std::unique_ptr<CVShelfPrefsController> pane;
};

} // namespace

// A combination for the find key is stored in the start-up's form under its key alone, even where the
// display grabs no keys now; clearing the last shelf key switches "only by hot key" off.
TEST_F(ShelfPrefsTest, HotKeysAreStoredPerKeyAndTheLastClearedEndsShortcutOnly)
{
    pane->keyComboDidChange(pane->recorder(1), combo(QStringLiteral("f")));
    const QVariantMap stored = defaults().objectForKey(QStringLiteral("CVShelfFindKeyCombo")).toMap();
    // The Command and Alternate flags from combo() are expected here as Qt's Control and Alt
    // modifiers.
    EXPECT_EQ(stored, (platform::KeyCombination{int(Qt::Key_F), int(Qt::ControlModifier | Qt::AltModifier)}.dictionary()));
    for (const QString& other : {ComboKeys[0], ComboKeys[2], ComboKeys[3]})
        EXPECT_FALSE(defaults().objectForKey(other).isValid()) << other.toStdString();
    EXPECT_TRUE(pane->canOnlyOpenShelfWhenShortcutKeyPressed());
    // The offscreen display takes no hot keys: the pane says why under the recorders.
    EXPECT_FALSE(pane->hotKeyNote()->stringValue().isEmpty());

    pane->keyComboDidChange(pane->recorder(3), combo(QStringLiteral("n")));
    defaults().setBool(true, QStringLiteral("CVShelfOnlyShowWhenShortcutKeyPressed"));
    // An empty combination clears row 1. Row 3 still holds its key, so the shortcut-only setting
    // must survive this step and fall only when row 3 is cleared too.
    pane->keyComboDidChange(pane->recorder(1), platform::KeyCombo());
    EXPECT_TRUE(defaults().boolForKey(QStringLiteral("CVShelfOnlyShowWhenShortcutKeyPressed")));
    pane->keyComboDidChange(pane->recorder(3), platform::KeyCombo());
    EXPECT_FALSE(defaults().boolForKey(QStringLiteral("CVShelfOnlyShowWhenShortcutKeyPressed")));
    EXPECT_FALSE(pane->canOnlyOpenShelfWhenShortcutKeyPressed());
}

// Switching the shelf off or on switches its import options off and disables the recorders while off.
TEST_F(ShelfPrefsTest, ShowShelfTurnsImportOptionsOff)
{
    // Starts as true because a missing key also reads as false, which would let the check below
    // pass without any reaction from the pane.
    defaults().setBool(true, QStringLiteral("CVShelfShowOptionsForImports"));
    defaults().setBool(false, QStringLiteral("ShowShelf"));
    EXPECT_FALSE(defaults().boolForKey(QStringLiteral("CVShelfShowOptionsForImports")));
    for (int row = 0; row < 4; ++row)
        EXPECT_FALSE(pane->recorder(row)->isEnabled());
    // Turned on again while the shelf is off, so that switching the shelf on has something to
    // clear.
    defaults().setBool(true, QStringLiteral("CVShelfShowOptionsForImports"));
    defaults().setBool(true, QStringLiteral("ShowShelf"));
    EXPECT_FALSE(defaults().boolForKey(QStringLiteral("CVShelfShowOptionsForImports")));
}

// The reset writes the initial values and removes the four shelf keys; the import hot key stays.
TEST_F(ShelfPrefsTest, ResetClearsTheShelfKeysOnly)
{
    const QVariantMap importKey = platform::KeyCombination{int(Qt::Key_K), int(Qt::ControlModifier)}.dictionary();
    defaults().setObject(importKey, QStringLiteral("CVImportHotKeyCombo"));
    // Rows 0 to 3 get the letters a to d, so each row holds a different combination.
    for (int row = 0; row < 4; ++row)
        pane->keyComboDidChange(pane->recorder(row), combo(QString(QChar(char16_t('a' + row)))));
    // These three values are the opposite of what the checks after the reset expect (0 against 1,
    // true against false, false against true), so a reset that skipped one would show.
    defaults().setInteger(0, QStringLiteral("ShelfTabPosition"));
    defaults().setBool(true, QStringLiteral("CVShelfHideTab"));
    defaults().setBool(false, QStringLiteral("CVShelfSaveQuickNoteWhenClosed"));
    pane->revertToInitialValues();
    for (int row = 0; row < 4; ++row) {
        EXPECT_FALSE(defaults().objectForKey(ComboKeys[row]).isValid());
        EXPECT_TRUE(pane->recorder(row)->keyCombo().isEmpty());
    }
    EXPECT_TRUE(center.identifiers().isEmpty());
    // Combinations not registered with the display could still be waiting in the center, so both
    // lists have to be empty.
    EXPECT_TRUE(center.waitingIdentifiers().isEmpty());
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("ShelfTabPosition")), 1);
    EXPECT_FALSE(defaults().boolForKey(QStringLiteral("CVShelfHideTab")));
    EXPECT_TRUE(defaults().boolForKey(QStringLiteral("CVShelfSaveQuickNoteWhenClosed")));
    EXPECT_TRUE(defaults().boolForKey(QStringLiteral("ShowShelf")));
    EXPECT_EQ(defaults().objectForKey(QStringLiteral("CVImportHotKeyCombo")).toMap(), importKey);
}
