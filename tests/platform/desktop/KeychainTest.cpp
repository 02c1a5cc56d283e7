/*
 * Tests password storage against a real Secret Service running in a private desktop session, and
 * the refusal when no such service can be reached. The fixture starts the service and gives each
 * test a fresh service name, while entries() asks libsecret directly so that duplicates the
 * Keychain functions might hide are still counted. The last test needs a process with a different
 * session bus, so it drives a probe program and then searches that program's home folder for the
 * password.
 */
#include "platform/desktop/Keychain.h"

#include "tests/platform/desktop/DesktopProbe.h"
#include "tests/platform/desktop/PrivateDesktopSession.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QDirIterator>
#include <QUuid>

#include <gtest/gtest.h>

#include <libsecret/secret.h>

using platform::Error;
using platform::Keychain;

namespace {

class KeychainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without the
        // service.
        ASSERT_TRUE(test::PrivateDesktopSession::shared().startSecretService(&why)) << why.toStdString();
        // A service name of this test's own, so repeated runs never meet each other's entries.
        m_service
            = QStringLiteral("Corvale Encryption: ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    // Only the default account is cleared here; a test that stores under another account has to
    // remove that entry itself.
    void TearDown() override { Keychain::removeGenericPassword(m_service, m_account); }

    // How many entries the service holds for the pair, counted past our own functions.
    int entries() const
    {
        // The table is made without destroy functions and keeps bare pointers, so the two byte
        // arrays must outlive the search.
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        const QByteArray service = m_service.toUtf8();
        const QByteArray account = m_account.toUtf8();
        g_hash_table_insert(attributes, (gpointer) "service", (gpointer)service.constData());
        g_hash_table_insert(attributes, (gpointer) "account", (gpointer)account.constData());
        GError* failure = nullptr;
        // SECRET_SEARCH_ALL returns every match; without it at most one would come back and a
        // duplicate entry would go unnoticed.
        GList* found
            = secret_service_search_sync(nullptr, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &failure);
        g_hash_table_unref(attributes);
        if (failure) {
            ADD_FAILURE() << failure->message;
            g_error_free(failure);
            // No expected count is negative, so a failed search can't pass for an empty result.
            return -1;
        }
        const int count = int(g_list_length(found));
        // The caller owns both the list and a reference to each item. With no match the list is
        // null, which GLib treats as empty, giving 0.
        g_list_free_full(found, g_object_unref);
        return count;
    }

    QString m_service;
    QString m_account = QStringLiteral("reader");
};

} // namespace

TEST_F(KeychainTest, StoreReadUpdateAndDeleteAgainstTheSecretService)
{
    Error error;
    EXPECT_FALSE(Keychain::genericPassword(m_service, m_account, &error));
    EXPECT_EQ(error.code(), Keychain::ItemNotFound);

    // Accents, a symbol and spaces show that the text survives the conversion to bytes and back.
    const QString password = QStringLiteral("pässwörd ✓ with spaces");
    ASSERT_TRUE(Keychain::setGenericPassword(m_service, m_account, password, &error))
        << error.description().toStdString();
    EXPECT_EQ(Keychain::genericPassword(m_service, m_account), password);
    EXPECT_EQ(entries(), 1);

    // The same password again and a new one both leave one entry, holding the latest.
    EXPECT_TRUE(Keychain::setGenericPassword(m_service, m_account, password));
    EXPECT_EQ(entries(), 1);
    EXPECT_TRUE(Keychain::setGenericPassword(m_service, m_account, QStringLiteral("second")));
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(Keychain::genericPassword(m_service, m_account), QStringLiteral("second"));

    // Another account of the same service is another entry.
    EXPECT_TRUE(Keychain::setGenericPassword(m_service, QStringLiteral("other"), QStringLiteral("third")));
    EXPECT_EQ(Keychain::genericPassword(m_service, m_account), QStringLiteral("second"));
    EXPECT_TRUE(Keychain::removeGenericPassword(m_service, QStringLiteral("other")));

    EXPECT_TRUE(Keychain::removeGenericPassword(m_service, m_account, &error));
    EXPECT_EQ(entries(), 0);
    // The same error object is reused, so its code must be set again by this lookup after the
    // successful removal.
    EXPECT_FALSE(Keychain::genericPassword(m_service, m_account, &error));
    EXPECT_EQ(error.code(), Keychain::ItemNotFound);
    EXPECT_TRUE(Keychain::removeGenericPassword(m_service, m_account)) << "removing nothing succeeds";
}

TEST_F(KeychainTest, APasswordIsNeverWrittenInTheClear)
{
    // A fresh random part for each run means that a match can only come from the password stored
    // just below, not from files left by an earlier run.
    const QByteArray marker = "clear-text-marker-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    ASSERT_TRUE(Keychain::setGenericPassword(m_service, m_account, QString::fromLatin1(marker)));
    QDirIterator files(test::testRoot(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // Counts the files read, since a search that found none would otherwise pass without proving
    // anything.
    int looked = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        EXPECT_FALSE(test::readFile(path).contains(marker)) << path.toStdString();
        ++looked;
    }
    EXPECT_GT(looked, 0) << "the keyring file lies under the test root";
}

TEST_F(KeychainTest, EntriesNeedBothNames)
{
    Error error;
    // The service name is missing here and the account below; both must be reported as a bad
    // parameter, not as an item that was not found.
    EXPECT_FALSE(Keychain::setGenericPassword(QString(), m_account, QStringLiteral("x"), &error));
    EXPECT_EQ(error.code(), Keychain::InvalidParameter);
    EXPECT_FALSE(Keychain::genericPassword(m_service, QString(), &error));
    EXPECT_EQ(error.code(), Keychain::InvalidParameter);
}

TEST(Keychain, WithoutASecretServiceNothingIsStoredAnywhere)
{
    // A process whose session bus does not exist, with a home of its own to search afterwards.
    const QString home = test::makeTemporaryFolder(QStringLiteral("home"));
    // The data, config, cache and runtime folders all lie in or below home, so a password written
    // to a fallback file in one of them would fall within the search at the end.
    test::DesktopProbe probe({ { QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen") },
        { QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus") },
        { QStringLiteral("HOME"), home }, { QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data") },
        { QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config") },
        { QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache") },
        { QStringLiteral("XDG_RUNTIME_DIR"), home } });
    ASSERT_EQ(probe.line(), QStringLiteral("ready"));
    const QString unavailable = QStringLiteral("error %1 ").arg(Keychain::ServiceUnavailable);
    const QString set = probe.ask(QStringLiteral("keychain-set Service account marker-password-31415"));
    EXPECT_TRUE(set.startsWith(unavailable)) << set.toStdString();
    const QString get = probe.ask(QStringLiteral("keychain-get Service account"));
    // Reading must also report the missing service; "not found" would wrongly suggest that the
    // store had been consulted.
    EXPECT_TRUE(get.startsWith(unavailable)) << get.toStdString();
    // Unlike the keyring search above, finding no files at all is a valid result here, so they are
    // not counted.
    QDirIterator files(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        EXPECT_FALSE(test::readFile(path).contains("marker-password-31415")) << path.toStdString();
    }
}
