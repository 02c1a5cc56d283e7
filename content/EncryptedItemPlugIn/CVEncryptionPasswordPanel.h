#pragma once

#include <QString>

#include <functional>

class QCheckBox;
class QLineEdit;

// Asks for the password of one encryption, decryption or viewing request. An encryption password must
// have at least MinimumPasswordLength characters and match its verification; then, with the setting
// "SaveEncryptionPassword" on, it is saved in the keychain entry of the open library (saveToKeychain,
// called only after the checks passed). Decryption and viewing take any typed password: the decryption
// itself tells whether it was right. Every alert is modal and goes through the presenter. Main thread.
class CVEncryptionPasswordPanel {
public:
    enum RequestType { EncryptOneItem = 0, EncryptItems = 1, DecryptOneItem = 2, DecryptItems = 3, ViewOneItem = 4 };
    static constexpr int MinimumPasswordLength = 6;
    static inline const QString SaveEncryptionPasswordKey = QStringLiteral("SaveEncryptionPassword");
    // Object names of the accessory's fields (tests fill them in before answering).
    static inline const QString PasswordFieldName = QStringLiteral("encryptionPasswordField");
    static inline const QString VerifyFieldName = QStringLiteral("verifyPasswordField");
    static inline const QString DecryptionFieldName = QStringLiteral("decryptionPasswordField");
    static inline const QString SaveCheckboxName = QStringLiteral("savePasswordCheckbox");

    // saveToKeychain stores a proven new password; none leaves the keychain alone.
    explicit CVEncryptionPasswordPanel(std::function<void(const QString& password)> saveToKeychain = {});

    QString messageText() const;
    QString buttonText() const;
    QString informativeText() const;

    // true when the user confirmed and the password passed the checks; password() then holds it.
    bool showPanelForRequestType(int requestType, const QString& itemName);
    QString password() const { return m_password; }
    int requestType() const { return m_requestType; }

private:
    bool runOnce();

    std::function<void(const QString&)> m_saveToKeychain;
    int m_requestType = 0;
    QString m_itemName;
    QString m_password;
    QString m_verifiedPassword;
};
