#include "framework/DataExtensions.h"

#include "tests/support/StandardErrorCapture.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace HVNExtensions;

namespace {

// The plaintexts of the long vectors: byte i is (7 i + 3) mod 256.
QByteArray pattern(qsizetype length)
{
    QByteArray bytes(length, 0);
    for (qsizetype i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) % 256);
    return bytes;
}

QByteArray hex(const std::optional<QByteArray>& data)
{
    return data ? data->toHex() : QByteArray("<none>");
}

QByteArray sha256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

} // namespace

// Ciphertexts made independently with the openssl tool: the key from
//   openssl kdf -keylen 32 -kdfopt digest:SHA1 -kdfopt pass:password -kdfopt salt:mintHaze
//               -kdfopt iter:1000 PBKDF2
// and then  openssl enc -aes-256-cbc -K <key> -iv 00000000000000000000000000000000.
TEST(DataEncryption, KnownAnswers)
{
    struct Case {
        const char* label;
        QByteArray plaintext;
        QString password;
        unsigned keyLength;
        QByteArray ciphertextHex;
    };
    const Case cases[] = {
        {"three bytes", "abc", QStringLiteral("password"), HVN256BitKeyLength, "4e92d76c7afe70af86d478c96ef5b10e"},
        {"one full block", "0123456789abcdef", QStringLiteral("password"), HVN256BitKeyLength,
         "90e8f18bf03ad543ddb94332bd4ef10254c7ee30942ff7a246f23a020238275d"},
        {"128-bit key", "abc", QStringLiteral("password"), HVN128BitKeyLength, "c9f749a532dda1daa45ad968acd66e16"},
        // One non-ASCII character: only the first byte (0xC3) of its UTF-8 form makes the key
        // (openssl kdf ... -kdfopt hexpass:c3 ...).
        {"e acute", "secret note", QString::fromUtf8("\xc3\xa9"), HVN256BitKeyLength,
         "f21494509f62532505ed57d78d2c83dd"},
        // A character outside the basic plane is two UTF-16 units: the first two of its four UTF-8 bytes
        // count (hexpass:f09f).
        {"one emoji", "a smiling password", QString::fromUtf8("\xf0\x9f\x98\x80"), HVN256BitKeyLength,
         "0620637b06939e0078b4e4314301279f3c95dfc3fb4c6e9c95b8e72adeeee632"},
        // Four units, five bytes: the last byte is left out (hexpass:636166c3).
        {"cafe with an accent", "a smiling password", QString::fromUtf8("caf\xc3\xa9"), HVN256BitKeyLength,
         "261859e6c2e78f45008afc88fab873c3d0275ed133103520d3a60fd79e71c021"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto encrypted = stagedEncryptUsingPassword(c.plaintext, c.password, c.keyLength);
        EXPECT_EQ(hex(encrypted), c.ciphertextHex);
        const auto decrypted = stagedDecryptUsingPassword(QByteArray::fromHex(c.ciphertextHex), c.password, c.keyLength);
        ASSERT_TRUE(decrypted);
        EXPECT_EQ(*decrypted, c.plaintext);
    }
}

// Lengths around the chunk size: the staged result must equal one AES-CBC pass over the whole data
// (SHA-256 of the openssl tool's output for the same key and plaintext).
TEST(DataEncryption, ChunkBoundaries)
{
    struct Case {
        qsizetype length;
        qsizetype encryptedLength;
        QByteArray sha256OfCiphertext;
    };
    const Case cases[] = {
        {0, 0, {}},
        {1, 16, {}},
        {15, 16, {}},
        {16, 32, {}},
        {102400, 102416, "7604a577237a3ea668b786fa9a4abde49828e41bf948c1101a28f0e71e06f796"},
        {102401, 102416, "11517c81980e64e9d34f5c42136e058464f693fad92138c12427eae685271e41"},
        {250000, 250016, "19e196acb1a9c90c292558765b0429ca8275c879cd0e2a728aa36edff9fabd5d"},
    };
    const QString password = QStringLiteral("password");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const QByteArray plaintext = pattern(c.length);
        const auto encrypted = stagedEncryptUsingPassword(plaintext, password, HVN256BitKeyLength);
        ASSERT_TRUE(encrypted);
        EXPECT_EQ(encrypted->size(), c.encryptedLength);
        if (!c.sha256OfCiphertext.isEmpty()) {
            EXPECT_EQ(sha256(*encrypted), c.sha256OfCiphertext);
        }
        const auto decrypted = stagedDecryptUsingPassword(*encrypted, password, HVN256BitKeyLength);
        ASSERT_TRUE(decrypted);
        EXPECT_EQ(*decrypted, plaintext);
    }
}

// The cipher fed piece by piece, in pieces that straddle blocks and chunks, gives the whole-buffer
// ciphertext and back; a wrong password fails at the end.
TEST(DataEncryption, PiecewiseCipherMatchesTheWholeBuffer)
{
    const QString password = QStringLiteral("password");
    const QByteArray plaintext = pattern(250000);
    const auto whole = stagedEncryptUsingPassword(plaintext, password, HVN256BitKeyLength);
    ASSERT_TRUE(whole);
    for (const qsizetype piece : {qsizetype(1), qsizetype(15), qsizetype(17), HVNChunkSize, HVNChunkSize + 3, qsizetype(250000)}) {
        SCOPED_TRACE(piece);
        const auto run = [&](const QByteArray& input, const QString& key, StagedCipher::Direction direction,
                             QByteArray* out) {
            StagedCipher cipher(key, HVN256BitKeyLength, direction);
            for (qsizetype offset = 0; offset < input.size(); offset += piece)
                if (!cipher.update(input.mid(offset, piece), out))
                    return false;
            return cipher.finish(out);
        };
        QByteArray encrypted;
        ASSERT_TRUE(run(plaintext, password, StagedCipher::Direction::Encrypt, &encrypted));
        EXPECT_TRUE(encrypted == *whole);
        QByteArray decrypted;
        ASSERT_TRUE(run(encrypted, password, StagedCipher::Direction::Decrypt, &decrypted));
        EXPECT_TRUE(decrypted == plaintext);
    }
    test::StandardErrorCapture capture;
    StagedCipher wrong(QStringLiteral("passwort"), HVN256BitKeyLength, StagedCipher::Direction::Decrypt);
    QByteArray out;
    EXPECT_TRUE(wrong.update(*whole, &out));
    EXPECT_FALSE(wrong.finish(&out));
    EXPECT_TRUE(capture.text().startsWith("Staged Decrypt: "));
}

TEST(DataEncryption, PasswordsSharingTheCountedBytesDeriveTheSameKey)
{
    // U+00E9 and U+00EA are C3 A9 and C3 AA: one UTF-16 unit each, so only C3 counts.
    const QByteArray plaintext("the same key");
    const auto encrypted = stagedEncryptUsingPassword(plaintext, QString::fromUtf8("\xc3\xa9"), HVN256BitKeyLength);
    ASSERT_TRUE(encrypted);
    const auto decrypted = stagedDecryptUsingPassword(*encrypted, QString::fromUtf8("\xc3\xaa"), HVN256BitKeyLength);
    ASSERT_TRUE(decrypted);
    EXPECT_EQ(*decrypted, plaintext);
}

TEST(DataEncryption, WrongPasswordOrDamagedDataFails)
{
    const QByteArray ciphertext = QByteArray::fromHex("4e92d76c7afe70af86d478c96ef5b10e");
    {
        test::StandardErrorCapture capture;
        EXPECT_FALSE(stagedDecryptUsingPassword(ciphertext, QStringLiteral("passwort"), HVN256BitKeyLength));
        EXPECT_TRUE(capture.text().startsWith("Staged Decrypt: ")) << capture.text().constData();
        EXPECT_EQ(capture.text().count('\n'), 1);
    }
    {
        test::StandardErrorCapture capture;
        EXPECT_FALSE(stagedDecryptUsingPassword(ciphertext.left(15), QStringLiteral("password"), HVN256BitKeyLength));
        EXPECT_TRUE(capture.text().startsWith("Staged Decrypt: "));
    }
    {
        test::StandardErrorCapture capture;
        EXPECT_FALSE(stagedEncryptUsingPassword("abc", QStringLiteral("password"), 100));
        EXPECT_TRUE(capture.text().startsWith("Attach to CSP: "));
    }
    // Empty input never reaches the cipher, whatever the password.
    const auto empty = stagedDecryptUsingPassword(QByteArray(), QStringLiteral("anything"), HVN256BitKeyLength);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}

// Without an integrity check, about one wrong password in 256 passes the padding check: the answer is
// then data, but not the plaintext, which is why callers verify what they decrypted.
TEST(DataEncryption, WrongPasswordPassingThePaddingCheckGivesOtherData)
{
    const QByteArray plaintext("a library item that must not be taken for decrypted");
    const auto encrypted = stagedEncryptUsingPassword(plaintext, QStringLiteral("password"), HVN256BitKeyLength);
    ASSERT_TRUE(encrypted);
    int coincidences = 0;
    test::StandardErrorCapture quiet;
    for (int i = 0; i < 2000 && coincidences == 0; ++i) {
        const auto decrypted = stagedDecryptUsingPassword(*encrypted, QStringLiteral("wrong%1").arg(i), HVN256BitKeyLength);
        if (decrypted) {
            ++coincidences;
            EXPECT_NE(*decrypted, plaintext);
        }
    }
    EXPECT_EQ(coincidences, 1) << "2000 wrong passwords without one padding coincidence is very unlikely";
}

// RFC 1321 and FIPS 180 test vectors; the million "a"s crosses many chunk boundaries.
TEST(DataDigests, StandardVectors)
{
    struct Case {
        QByteArray message;
        QByteArray md5;
        QByteArray sha1;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"a", "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {QByteArray(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.left(20).constData());
        EXPECT_EQ(hex(MD5Checksum(c.message)), c.md5);
        EXPECT_EQ(hex(SHA1Digest(c.message)), c.sha1);
        EXPECT_EQ(hex(digestWithAlgorithm(c.message, HVNDigestAlgorithmMD5)), c.md5);
        EXPECT_EQ(hex(digestWithAlgorithm(c.message, HVNDigestAlgorithmSHA1)), c.sha1);
    }
}

TEST(DataDigests, KeylessHmacAndUnknownAlgorithms)
{
    // HMAC-SHA1 with the empty key (RFC 2104).
    EXPECT_EQ(hex(SHA1HMACDigest("")), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
    EXPECT_EQ(hex(SHA1HMACDigest("abc")), "9b4a918f398d74d3e367970aba3cbe54e4d2b5d9");
    EXPECT_EQ(hex(stagedDigestWithAlgorithm("abc", HVNDigestAlgorithmSHA1HMAC)), "9b4a918f398d74d3e367970aba3cbe54e4d2b5d9");

    test::StandardErrorCapture capture;
    EXPECT_FALSE(stagedDigestWithAlgorithm("abc", 9999));
    EXPECT_FALSE(digestWithAlgorithm("abc", 9999));
    EXPECT_TRUE(capture.text().startsWith("Staged Digest Init: "));
    EXPECT_TRUE(capture.text().contains("\nDigest: "));
}

// No shared state: calls on several threads at once give the same bytes as one call alone.
TEST(DataEncryption, ConcurrentCallsAgree)
{
    const QByteArray plaintext = pattern(300000);
    const auto expected = stagedEncryptUsingPassword(plaintext, QStringLiteral("password"), HVN256BitKeyLength);
    const auto expectedDigest = SHA1Digest(plaintext);
    ASSERT_TRUE(expected && expectedDigest);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches {0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                if (stagedEncryptUsingPassword(plaintext, QStringLiteral("password"), HVN256BitKeyLength) != expected
                    || stagedDecryptUsingPassword(*expected, QStringLiteral("password"), HVN256BitKeyLength) != plaintext
                    || SHA1Digest(plaintext) != expectedDigest)
                    ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}
