#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// Password-based encryption and digests of a block of data.
//
// The encrypted-data format is shared with every other reader of encrypted item files, so it is fixed:
// AES in CBC mode with PKCS #7 padding and a zero IV, the key derived with PBKDF2-HMAC-SHA1 (1000
// iterations, salt "mintHaze"), and the bare ciphertext as the only output (no header, salt or check).
// Because nothing in it is checked, a wrong password may, rarely, decrypt without a padding error:
// callers must check that the result decodes as what they expect.
//
// Every function answers std::nullopt on failure and then writes one line to standard error naming the
// failed step and the library's error text. All of them may run on any thread, concurrently.
namespace HVNExtensions {

inline constexpr unsigned HVN128BitKeyLength = 128;
inline constexpr unsigned HVN256BitKeyLength = 256;

// Algorithm codes of the digest functions, as callers of the framework pass them.
inline constexpr unsigned HVNDigestAlgorithmMD5 = 7;
inline constexpr unsigned HVNDigestAlgorithmSHA1 = 8;
inline constexpr unsigned HVNDigestAlgorithmSHA1HMAC = 91;

// Data is processed in chunks of this size so a large item never needs a second full-size buffer of
// temporaries; input and result are still whole blocks in memory.
inline constexpr qsizetype HVNChunkSize = 102400;

std::optional<QByteArray> MD5Checksum(const QByteArray& data);
std::optional<QByteArray> SHA1Digest(const QByteArray& data);
// HMAC-SHA1 with an empty key: nothing in the program calls it.
std::optional<QByteArray> SHA1HMACDigest(const QByteArray& data);

// Ciphertext of 16 * (n / 16 + 1) bytes for n >= 1 plaintext bytes; empty for empty data.
std::optional<QByteArray> stagedEncryptUsingPassword(const QByteArray& data, const QString& password,
                                                     unsigned keyLength);
// Empty input gives empty output; a wrong password normally fails at the padding check.
std::optional<QByteArray> stagedDecryptUsingPassword(const QByteArray& data, const QString& password,
                                                     unsigned keyLength);

// The same staged cipher fed piece by piece, for data too large to hold whole: the concatenated output
// of update() and finish() is byte for byte what stagedEncryptUsingPassword / stagedDecryptUsingPassword
// give for the concatenated input. Each call's output is at most the input plus one block. A cipher that
// failed (finish() reporting a bad padding on decryption, most often a wrong password) stays failed.
class StagedCipher {
public:
    enum class Direction { Encrypt, Decrypt };
    StagedCipher(const QString& password, unsigned keyLength, Direction direction);
    ~StagedCipher();
    StagedCipher(const StagedCipher&) = delete;
    StagedCipher& operator=(const StagedCipher&) = delete;

    bool isValid() const;
    // Appends the output for these bytes to out.
    bool update(const char* data, qsizetype length, QByteArray* out);
    bool update(const QByteArray& data, QByteArray* out) { return update(data.constData(), data.size(), out); }
    // Appends the last block(s); on decryption, fails at a bad padding.
    bool finish(QByteArray* out);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// One call over the whole data.
std::optional<QByteArray> digestWithAlgorithm(const QByteArray& data, unsigned algorithm);
// The same digest, fed in chunks.
std::optional<QByteArray> stagedDigestWithAlgorithm(const QByteArray& data, unsigned algorithm);

} // namespace HVNExtensions
