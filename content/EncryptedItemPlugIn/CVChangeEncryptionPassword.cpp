/*
 * Asks for the old and new password, then re-encrypts a list of files on a worker thread while a
 * modal window shows the progress. The panel is the operation's delegate: the operation reports
 * from the worker, and the panel carries each report out on the main thread, where the counters,
 * the message and the widgets are changed. Cancelling sets a flag that the operation looks at
 * between files. The run closes with didCancel or didEnd, which end the window's event loop and
 * thereby decide the panel's result.
 */
#include "content/EncryptedItemPlugIn/CVChangeEncryptionPassword.h"

#include "content/EncryptedItemPlugIn/CVItemEncryption.h"
#include "framework/DataExtensions.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/view/View.h"
#include "util/LogLine.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <thread>

using platform::localizedString;

namespace {

// The text is both the key for the translation and the format, whose %@ takes the target's name.
// The path goes into the user info, so a receiver can find the file when the name alone is not
// enough.
platform::Error itemError(qint64 code, const char* text, const CVChangeEncryptionPasswordOperation::Target& target)
{
    platform::Error error = platform::Error::make(CVChangeEncryptionPasswordOperation::ErrorDomain, code,
                                                  platform::formatString(localizedString(QString::fromLatin1(text)), target.name));
    error.setUserInfoValue(CVChangeEncryptionPasswordOperation::FilenameKey, target.path);
    return error;
}

// Buttons are added in list order, so the first one answers with FirstButtonReturn, which
// didEncounterError takes as Continue. It runs a modal alert and is to be called on the main
// thread.
qint64 askAlert(const QString& message, const QString& informative, const QStringList& buttons)
{
    platform::Alert alert;
    alert.setMessageText(message);
    alert.setInformativeText(informative);
    for (const QString& button : buttons)
        alert.addButtonWithTitle(button);
    return alert.runModal();
}

} // namespace

CVChangeEncryptionPasswordOperation::CVChangeEncryptionPasswordOperation(QList<Target> targets, QString oldPassword, QString newPassword)
    : m_targets(std::move(targets)), m_oldPassword(std::move(oldPassword)), m_newPassword(std::move(newPassword))
{
}

CVChangeEncryptionPasswordOperation::~CVChangeEncryptionPasswordOperation() = default;

// Whatever happens in the run, a standard exception included, the delegate afterwards hears either
// didCancel or didEnd. The panel depends on this, as its progress window waits for one of the two.
// An operation cancelled before it starts changes nothing and still reports didCancel.
void CVChangeEncryptionPasswordOperation::main()
{
    try {
        if (!isCancelled())
            changeEncryptedItems();
    } catch (const std::exception& exception) {
        util::logLine(platform::formatString(QStringLiteral("Exception when changing encryption password: %@"), QString::fromLocal8Bit(exception.what())));
        if (m_delegate)
            m_delegate->didEncounterError(platform::Error::make(ErrorDomain, RunFailed, QString::fromLocal8Bit(exception.what())));
    }
    if (!m_delegate)
        return;
    // Read only after the error report above, because the delegate may cancel the operation while
    // handling that error.
    if (isCancelled())
        m_delegate->didCancel();
    else
        m_delegate->didEnd();
}

void CVChangeEncryptionPasswordOperation::changeEncryptedItems()
{
    // Stands in when no delegate is set, so the loop can report without checking for null.
    Delegate fallback;
    Delegate& delegate = m_delegate ? *m_delegate : fallback;
    delegate.didStart();
    // The count takes in targets whose file is missing. The loop therefore reports those as
    // changed as well: with three targets and one file missing, the progress still reaches three
    // of three.
    delegate.willChangeFiles(int(m_targets.size()));
    for (const Target& target : m_targets) {
        if (!QFileInfo(target.path).isFile()) {
            delegate.didChangeFile(target.name);
            continue;
        }
        // Cancellation takes effect between files, so a file once begun is finished. Files done
        // before that point keep the new password.
        if (isCancelled())
            return;
        delegate.willChangeFile(target.name);
        platform::Error error;
        // A failure is reported and the loop goes on with the next file, unless the delegate
        // cancels in response. Each outcome leads to didChangeFile, so failed files count towards
        // the progress too.
        switch (CVItemEncryption::reencryptFile(target.path, m_oldPassword, m_newPassword, &error)) {
        case CVItemEncryption::Reencryption::Reencrypted:
            break;
        case CVItemEncryption::Reencryption::Unreadable:
            // An unreadable file and a wrong password reach the delegate as the same error; this
            // log line is what tells them apart.
            util::logLine(platform::formatString(QStringLiteral("Encrypted item file %@ cannot be read"), target.path));
            delegate.didEncounterError(itemError(DecryptFailed, "Unable to decrypt \"%@\"", target));
            break;
        case CVItemEncryption::Reencryption::WrongPassword:
            delegate.didEncounterError(itemError(DecryptFailed, "Unable to decrypt \"%@\"", target));
            break;
        case CVItemEncryption::Reencryption::EncryptionFailed:
            delegate.didEncounterError(itemError(EncryptFailed, "Unable to encrypt \"%@\"", target));
            break;
        case CVItemEncryption::Reencryption::WriteFailed:
            delegate.didEncounterError(itemError(WriteFailed, "Unable to save encrypted data for \"%@\"", target));
            break;
        }
        delegate.didChangeFile(target.name);
    }
}

// -- Panel

CVChangeEncryptionPasswordPanel::CVChangeEncryptionPasswordPanel(Keychain keychain) : m_keychain(std::move(keychain)) {}

CVChangeEncryptionPasswordPanel::~CVChangeEncryptionPasswordPanel()
{
    // The window has no parent, so the panel deletes it. The label and the bar were added to its
    // layout and go with it.
    delete m_window;
}

// Also ticks the keychain box again, so the next prompt starts from its defaults.
void CVChangeEncryptionPasswordPanel::clearPasswords()
{
    m_oldPassword.clear();
    m_newPassword.clear();
    m_verifiedNewPassword.clear();
    m_saveNewPassword = true;
}

// Repeats the prompt until the entries pass the checks or the user cancels. The view is built anew
// in each round and filled from the members, so what was typed survives a failed check. On true
// the passwords stay in the members for the caller, which has to clear them; on cancel they are
// cleared here.
bool CVChangeEncryptionPasswordPanel::askForPasswords()
{
    for (;;) {
        auto* accessory = new platform::View;
        accessory->setObjectName(QStringLiteral("passwordView"));
        auto* form = new QFormLayout(accessory);
        const auto field = [&](const QString& name, const QString& label, const QString& value) {
            auto* edit = new QLineEdit(value);
            edit->setObjectName(name);
            edit->setEchoMode(QLineEdit::Password);
            edit->setMinimumWidth(220);
            form->addRow(label, edit);
            return edit;
        };
        QLineEdit* oldField = field(OldPasswordFieldName, localizedString(QStringLiteral("Old password:")), m_oldPassword);
        QLineEdit* newField = field(NewPasswordFieldName, localizedString(QStringLiteral("New password:")), m_newPassword);
        QLineEdit* verifyField = field(VerifyPasswordFieldName, localizedString(QStringLiteral("Verify new password:")), m_verifiedNewPassword);
        auto* save = new QCheckBox(localizedString(QStringLiteral("Remember new password in keychain")));
        save->setObjectName(SavePasswordCheckboxName);
        save->setChecked(m_saveNewPassword);
        form->addRow(save);
        // The alert places its accessory by the view's frame.
        accessory->setFrameSize(QSizeF(accessory->sizeHint()));

        platform::Alert alert;
        alert.setMessageText(localizedString(QStringLiteral("Change Encryption Password")));
        alert.setInformativeText(localizedString(QStringLiteral(
            "To change your encryption password, enter the existing and new passwords below and click Continue. Corvale will then re-encrypt your encrypted files with the new password.")));
        alert.addButtonWithTitle(localizedString(QStringLiteral("Continue")));
        alert.addButtonWithTitle(localizedString(QStringLiteral("Cancel")));
        alert.setAccessoryView(accessory);
        oldField->setFocus();
        if (alert.runModal() != platform::Alert::FirstButtonReturn) {
            clearPasswords();
            return false;
        }
        // Copied out while the alert and its fields still exist, since both belong to this round
        // of the loop.
        m_oldPassword = oldField->text();
        m_newPassword = newField->text();
        m_verifiedNewPassword = verifyField->text();
        m_saveNewPassword = save->isChecked();

        // Without a reader, or with nothing or an empty password saved, there is no comparison. A
        // mistyped old password then first shows up when a file fails to decrypt.
        const std::optional<QString> kept = m_keychain.read ? m_keychain.read() : std::nullopt;
        QString message;
        QString informative;
        // The first failing check picks the message, so the order matters. A blank verification
        // field is tested before the mismatch, since otherwise it would be reported as passwords
        // that differ. The comparison of old and new comes after the length check, so a short new
        // password equal to the old one is reported as too short.
        if (m_oldPassword.isEmpty()) {
            message = QStringLiteral("Old Password Missing");
            informative = QStringLiteral("Please enter your existing password and try again.");
        } else if (kept && !kept->isEmpty() && *kept != m_oldPassword) {
            message = QStringLiteral("Old Password doesn't match the password saved in your keychain");
            informative = QStringLiteral("Please check your existing password and try again.");
        } else if (m_newPassword.isEmpty()) {
            message = QStringLiteral("New Password Missing");
            informative = QStringLiteral("Please enter your new password and try again.");
        } else if (m_newPassword.size() < MinimumPasswordLength) {
            message = QStringLiteral("Invalid Password");
            informative = platform::formatString(localizedString(QStringLiteral("Enter a password at least %ld characters in length.")), qint64(MinimumPasswordLength));
        } else if (m_newPassword == m_oldPassword) {
            message = QStringLiteral("Old Password is the same as New Password");
            informative = QStringLiteral("Please enter a new password and try again.");
        } else if (m_verifiedNewPassword.isEmpty()) {
            message = QStringLiteral("Verify New Password Missing");
            informative = QStringLiteral("Please verify your new password and try again.");
        } else if (m_newPassword != m_verifiedNewPassword) {
            message = QStringLiteral("New and Verified Passwords Do Not Match");
            informative = QStringLiteral("Please check the new and verified passwords and try again.");
        } else {
            return true;
        }
        askAlert(localizedString(message), localizedString(informative), {localizedString(QStringLiteral("OK"))});
    }
}

// Returns 1 when the run reaches its end, even if single files failed and the user chose to
// continue, and 0 when the prompt or the run was cancelled.
int CVChangeEncryptionPasswordPanel::showChangeEncryptionPasswordPanel(const std::function<QList<CVChangeEncryptionPasswordOperation::Target>()>& targets)
{
    if (!askForPasswords())
        return 0;
    if (m_saveNewPassword && m_keychain.save)
        m_keychain.save(m_newPassword);
    // The targets are gathered only once the passwords are accepted; without a function the list
    // is empty and the run ends without touching a file. The operation takes its passwords by
    // value, so the members can be cleared straight after, but not before.
    CVChangeEncryptionPasswordOperation operation(targets ? targets() : QList<CVChangeEncryptionPasswordOperation::Target>(), m_oldPassword, m_newPassword);
    clearPasswords();
    operation.setDelegate(this);
    // Points to a local object, so it is valid only during this call and is reset below once the
    // worker has finished.
    m_operation = &operation;

    // Built on the first run and kept for later ones. The members that point to the label and the
    // bar stay valid along with it.
    if (!m_window) {
        m_window = new QDialog;
        m_window->setObjectName(ProgressWindowName);
        m_window->setWindowTitle(localizedString(QStringLiteral("Change Encryption Password")));
        m_window->setModal(true);
        auto* layout = new QVBoxLayout(m_window);
        m_message = new QLabel;
        m_message->setObjectName(QStringLiteral("messageString"));
        m_progress = new QProgressBar;
        m_progress->setObjectName(QStringLiteral("changeProgress"));
        auto* cancelButton = new QPushButton(localizedString(QStringLiteral("Cancel")));
        cancelButton->setObjectName(QStringLiteral("cancelButton"));
        QObject::connect(cancelButton, &QPushButton::clicked, m_window, [this] { cancel(); });
        layout->addWidget(m_message);
        layout->addWidget(m_progress);
        layout->addWidget(cancelButton, 0, Qt::AlignRight);
        m_window->setMinimumWidth(380);
    }
    int result = 1;
    // The run ends with did-cancel or did-end, which close the window; the thread then finishes.
    std::thread worker([&operation] { operation.main(); });
    // The event loop started here carries out the calls the worker sends to the main thread.
    // Joining first would hang, because the worker waits for those calls and the main thread would
    // be waiting for the worker.
    const int code = m_window->exec();
    // The worker uses the operation by reference, so it has to finish before this function returns
    // and destroys it.
    worker.join();
    m_operation = nullptr;
    result = code == QDialog::Accepted ? 1 : 0;
    return result;
}

void CVChangeEncryptionPasswordPanel::updateProgress()
{
    if (!m_window)
        return;
    m_message->setText(m_messageString);
    // A range of 0 to 0 makes QProgressBar show a busy indicator, used while the number of files
    // is unknown and while cancelling. With three files and one done, the range is 0 to 3 and the
    // value 1.
    if (m_numFilesToChange == 0 && m_numFilesChanged == 0) {
        m_progress->setRange(0, 0);
    } else {
        m_progress->setRange(0, m_numFilesToChange);
        m_progress->setValue(m_numFilesChanged);
    }
}

void CVChangeEncryptionPasswordPanel::cancel()
{
    // The counts go to zero to turn the bar into a busy indicator, as the worker may still be
    // finishing its current file. The window stays open until the operation reports back.
    m_messageString = localizedString(QStringLiteral("Cancelling..."));
    m_numFilesToChange = 0;
    m_numFilesChanged = 0;
    updateProgress();
    if (m_operation)
        m_operation->cancel();
}

// The operation's calls come from its thread: each is carried out on the main thread, which runs the
// progress window meanwhile, and all but the first wait for it.
void CVChangeEncryptionPasswordPanel::didStart()
{
    platform::MainThread::perform([this] {
        m_numFilesChanged = 0;
        m_numFilesToChange = 0;
        m_messageString = localizedString(QStringLiteral("Preparing..."));
        updateProgress();
    }, false);
}

void CVChangeEncryptionPasswordPanel::willChangeFiles(int count)
{
    platform::MainThread::performAndWait([this, count] {
        m_numFilesToChange = count;
        updateProgress();
    });
}

void CVChangeEncryptionPasswordPanel::willChangeFile(const QString& name)
{
    platform::MainThread::performAndWait([this, name] {
        m_messageString = platform::formatString(localizedString(QStringLiteral("Changing \"%@\"")), name);
        updateProgress();
    });
}

void CVChangeEncryptionPasswordPanel::didChangeFile(const QString&)
{
    platform::MainThread::performAndWait([this] {
        // The counters change inside blocks run on the main thread, not in the worker, so they
        // need no lock.
        ++m_numFilesChanged;
        updateProgress();
    });
}

void CVChangeEncryptionPasswordPanel::didEncounterError(const platform::Error& error)
{
    util::logLine(platform::formatString(QStringLiteral("Error changing the encryption password: %@"), error.localizedDescription()));
    // The worker waits here until the alert is answered, so no further file is begun in the
    // meantime. Cancel sets the operation's flag, which ends the loop before the next existing
    // file; Continue leaves the flag alone.
    platform::MainThread::performAndWait([this, error] {
        const qint64 answer = askAlert(localizedString(QStringLiteral("An error occurred changing the encryption password.")), error.localizedDescription(),
                                       {localizedString(QStringLiteral("Continue")), localizedString(QStringLiteral("Cancel"))});
        if (answer != platform::Alert::FirstButtonReturn && m_operation)
            m_operation->cancel();
    });
}

void CVChangeEncryptionPasswordPanel::didCancel()
{
    // Rejected becomes the result of exec, from which showChangeEncryptionPasswordPanel returns 0.
    platform::MainThread::performAndWait([this] {
        clearPasswords();
        if (m_window)
            m_window->done(QDialog::Rejected);
    });
}

void CVChangeEncryptionPasswordPanel::didEnd()
{
    // Accepted makes the panel return 1. The passwords were already cleared before the run, so
    // clearing them again changes nothing there, but it covers an operation that reports to the
    // panel by another route.
    platform::MainThread::performAndWait([this] {
        clearPasswords();
        if (m_window)
            m_window->done(QDialog::Accepted);
    });
}
