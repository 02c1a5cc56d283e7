#pragma once

#include "platform/core/Error.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

class QLabel;
class QProgressBar;
class QDialog;

// Re-encrypts the ciphertext of encrypted item files from an old password to a new one, in place: each
// file keeps its two identifier keys, and its new ciphertext is checked to decrypt before it replaces the
// file (atomically). It works on files only, never on model objects, so it runs on any thread.
class CVChangeEncryptionPasswordOperation {
public:
    static inline const QString ErrorDomain = QStringLiteral("CVChangeEncryptionPasswordErrorDomain");
    enum ErrorCode : qint64 { DecryptFailed = 10001, EncryptFailed = 10002, WriteFailed = 10003, RunFailed = 10004 };
    static inline const QString FilenameKey = QStringLiteral("filename");

    struct Target {
        QString name;
        QString path;
    };
    // What the operation tells its delegate, in this order: started, the count, then per item will and did
    // (did for every item, changed, failed or without file), errors as they happen, and cancelled or ended.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void didStart() {}
        virtual void willChangeFiles(int count) { (void)count; }
        virtual void willChangeFile(const QString& name) { (void)name; }
        virtual void didChangeFile(const QString& name) { (void)name; }
        virtual void didEncounterError(const platform::Error& error) { (void)error; }
        virtual void didCancel() {}
        virtual void didEnd() {}
    };

    CVChangeEncryptionPasswordOperation(QList<Target> targets, QString oldPassword, QString newPassword);
    ~CVChangeEncryptionPasswordOperation();

    void setDelegate(Delegate* delegate) { m_delegate = delegate; }
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }
    // Runs the whole change on the calling thread.
    void main();

private:
    void changeEncryptedItems();

    QList<Target> m_targets;
    QString m_oldPassword;
    QString m_newPassword;
    Delegate* m_delegate = nullptr;
    std::atomic<bool> m_cancelled {false};
};

// Asks for the old, new and verified passwords, checks them (and the old one against the keychain when it
// holds one), keeps the new one in the keychain when asked, before any file changes, and then runs the
// operation on a thread of its own with a modal progress window whose Cancel stops it after the current
// item. Main thread.
class CVChangeEncryptionPasswordPanel : public CVChangeEncryptionPasswordOperation::Delegate {
public:
    static constexpr int MinimumPasswordLength = 6;
    static inline const QString OldPasswordFieldName = QStringLiteral("oldPasswordField");
    static inline const QString NewPasswordFieldName = QStringLiteral("newPasswordField");
    static inline const QString VerifyPasswordFieldName = QStringLiteral("verifyNewPasswordField");
    static inline const QString SavePasswordCheckboxName = QStringLiteral("saveNewPasswordCheckbox");
    static inline const QString ProgressWindowName = QStringLiteral("ChangePasswordPanel");

    struct Keychain {
        std::function<std::optional<QString>()> read;
        std::function<void(const QString&)> save;
    };
    explicit CVChangeEncryptionPasswordPanel(Keychain keychain = {});
    ~CVChangeEncryptionPasswordPanel() override;

    // The files to change are asked for once the input has passed (the caller fetches the encrypted
    // items then). Answers the modal run's code: 1 ended, 0 cancelled (also when the user cancelled the
    // question).
    int showChangeEncryptionPasswordPanel(const std::function<QList<CVChangeEncryptionPasswordOperation::Target>()>& targets);

    QString messageString() const { return m_messageString; }
    int numFilesChanged() const { return m_numFilesChanged; }
    int numFilesToChange() const { return m_numFilesToChange; }
    // Cancel of the progress window.
    void cancel();

    void didStart() override;
    void willChangeFiles(int count) override;
    void willChangeFile(const QString& name) override;
    void didChangeFile(const QString& name) override;
    void didEncounterError(const platform::Error& error) override;
    void didCancel() override;
    void didEnd() override;

private:
    // The question, until the input passes; false when cancelled.
    bool askForPasswords();
    void clearPasswords();
    void updateProgress();

    Keychain m_keychain;
    QString m_oldPassword;
    QString m_newPassword;
    QString m_verifiedNewPassword;
    bool m_saveNewPassword = true;
    QString m_messageString;
    int m_numFilesToChange = 0;
    int m_numFilesChanged = 0;
    CVChangeEncryptionPasswordOperation* m_operation = nullptr;
    QDialog* m_window = nullptr;
    QLabel* m_message = nullptr;
    QProgressBar* m_progress = nullptr;
};
