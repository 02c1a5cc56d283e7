/*
 * Asks for a password in a modal alert and repeats the question until the input is accepted or the
 * user cancels. showPanelForRequestType first stores the request, because the three text methods
 * and runOnce choose their wording and fields from it. runOnce shows one alert and copies the
 * typed text into the members, which the loop around it then judges. Only encryption requests are
 * checked and can reach the keychain callback. The save setting links the two methods: runOnce
 * writes it from the checkbox, and the loop reads it back once the checks have passed.
 */
#include "content/EncryptedItemPlugIn/CVEncryptionPasswordPanel.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/view/View.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using platform::localizedString;

namespace {

// The field is returned without a parent; adding it to the form's layout gives it to the accessory
// view.
QLineEdit* passwordField(const QString& objectName)
{
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setEchoMode(QLineEdit::Password);
    field->setMinimumWidth(220);
    return field;
}

// Blocks until dismissed, so the password question comes back only after the message has been
// read.
void showProblem(const QString& message, const QString& informative)
{
    platform::Alert alert;
    alert.setMessageText(message);
    alert.setInformativeText(informative);
    alert.addButtonWithTitle(localizedString(QStringLiteral("OK")));
    alert.runModal();
}

} // namespace

CVEncryptionPasswordPanel::CVEncryptionPasswordPanel(std::function<void(const QString&)> saveToKeychain)
    : m_saveToKeychain(std::move(saveToKeychain))
{
}

QString CVEncryptionPasswordPanel::messageText() const
{
    // The item name appears only in the single-item texts. A value outside RequestType gives an
    // empty text here and in the two methods below.
    switch (m_requestType) {
    case EncryptOneItem: return platform::formatString(localizedString(QStringLiteral("Enter your password to encrypt the item \"%@\".")), m_itemName);
    case EncryptItems: return localizedString(QStringLiteral("Enter your password to encrypt these items."));
    case DecryptOneItem: return platform::formatString(localizedString(QStringLiteral("Enter your password to decrypt the item \"%@\".")), m_itemName);
    case DecryptItems: return localizedString(QStringLiteral("Enter your password to decrypt these items."));
    case ViewOneItem: return platform::formatString(localizedString(QStringLiteral("Enter your password to view the item \"%@\".")), m_itemName);
    default: return QString();
    }
}

QString CVEncryptionPasswordPanel::buttonText() const
{
    switch (m_requestType) {
    case EncryptOneItem:
    case EncryptItems: return localizedString(QStringLiteral("Encrypt"));
    case DecryptOneItem:
    case DecryptItems: return localizedString(QStringLiteral("Decrypt"));
    case ViewOneItem: return localizedString(QStringLiteral("View"));
    default: return QString();
    }
}

QString CVEncryptionPasswordPanel::informativeText() const
{
    switch (m_requestType) {
    case EncryptOneItem:
    case EncryptItems:
        return localizedString(QStringLiteral("If you choose to save the password in your keychain, it will be used for encrypting items in the future."));
    case DecryptOneItem: return localizedString(QStringLiteral("The item's file will be decrypted permanently."));
    case DecryptItems: return localizedString(QStringLiteral("The items' files will be decrypted permanently."));
    case ViewOneItem:
        return localizedString(QStringLiteral("The item's file will be decrypted temporarily. Once you finish viewing the item, the original file will be saved and encrypted again."));
    default: return QString();
    }
}

bool CVEncryptionPasswordPanel::showPanelForRequestType(int requestType, const QString& itemName)
{
    m_requestType = requestType;
    m_itemName = itemName;
    // Each failed check shows its alert and asks again from empty fields.
    for (;;) {
        // Clearing at the top of each round also leaves password() empty after a cancel, even if
        // an earlier round had typed one that failed a check.
        m_password.clear();
        m_verifiedPassword.clear();
        if (!runOnce())
            return false;
        // Decryption and viewing leave here with whatever was typed, even nothing.
        if (m_requestType != EncryptOneItem && m_requestType != EncryptItems)
            return true;
        // Length comes before equality, so "abc" verified as "abd" reports only the length. size()
        // counts UTF-16 units, so a character outside the basic plane counts as two, and three of
        // them already reach the minimum of 6.
        if (m_password.size() < MinimumPasswordLength) {
            showProblem(localizedString(QStringLiteral("Invalid Password")),
                        platform::formatString(localizedString(QStringLiteral("Enter a password at least %ld characters in length.")),
                                               qint64(MinimumPasswordLength)));
            continue;
        }
        if (m_password != m_verifiedPassword) {
            showProblem(localizedString(QStringLiteral("Passwords Do Not Match")),
                        localizedString(QStringLiteral("The password and verified password do not match.")));
            continue;
        }
        // runOnce has just stored this setting, so the choice made in the accepted alert decides.
        // Without a callback the password is simply handed to the caller.
        if (platform::UserDefaults::standardUserDefaults().boolForKey(SaveEncryptionPasswordKey) && m_saveToKeychain)
            m_saveToKeychain(m_password); // a failing save still lets the request go on
        return true;
    }
}

bool CVEncryptionPasswordPanel::runOnce()
{
    const bool encrypting = m_requestType == EncryptOneItem || m_requestType == EncryptItems;
    auto* accessory = new platform::View;
    accessory->setObjectName(encrypting ? QStringLiteral("encryptionView") : QStringLiteral("decryptionView"));
    auto* form = new QFormLayout(accessory);
    QLineEdit* first = nullptr;
    // verify and save stay null for decryption and viewing, and the tests after the alert depend
    // on that.
    QLineEdit* verify = nullptr;
    QCheckBox* save = nullptr;
    if (encrypting) {
        first = passwordField(PasswordFieldName);
        verify = passwordField(VerifyFieldName);
        form->addRow(localizedString(QStringLiteral("Password:")), first);
        form->addRow(localizedString(QStringLiteral("Verify:")), verify);
        save = new QCheckBox(localizedString(QStringLiteral("Remember password in keychain")));
        save->setObjectName(SaveCheckboxName);
        // Starts from the stored setting, so after a failed check the box shows the choice made in
        // the round before.
        save->setChecked(platform::UserDefaults::standardUserDefaults().boolForKey(SaveEncryptionPasswordKey));
        form->addRow(save);
    } else {
        first = passwordField(DecryptionFieldName);
        form->addRow(localizedString(QStringLiteral("Password:")), first);
    }
    // The alert places its accessory by the view's frame.
    accessory->setFrameSize(QSizeF(accessory->sizeHint()));

    platform::Alert alert;
    alert.setMessageText(messageText());
    alert.setInformativeText(informativeText());
    // The confirming button has to be added first, because the answer is compared with
    // FirstButtonReturn below.
    alert.addButtonWithTitle(buttonText());
    alert.addButtonWithTitle(localizedString(QStringLiteral("Cancel")));
    alert.setAccessoryView(accessory);
    first->setFocus();
    const qint64 answer = alert.runModal();
    // Cancelling returns before anything is copied, so the members stay cleared and the save
    // setting keeps its old value.
    if (answer != platform::Alert::FirstButtonReturn)
        return false;
    m_password = first->text();
    if (verify)
        m_verifiedPassword = verify->text();
    // Stored before the caller checks the password, so the choice is kept even when the password
    // is rejected.
    if (save)
        platform::UserDefaults::standardUserDefaults().setBool(save->isChecked(), SaveEncryptionPasswordKey);
    // What was typed leaves the widgets with the alert.
    first->clear();
    if (verify)
        verify->clear();
    return true;
}
