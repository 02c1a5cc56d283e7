/*
 * Encrypts, decrypts and digests blocks of bytes through OpenSSL. Whole-block encryption and
 * decryption meet in stagedCrypt(), which drives a StagedCipher chunk by chunk; a caller with
 * piecemeal data drives the same class itself, with construction, then update() calls, then one
 * finish(). The public digest functions meet in digest(), which passes the HMAC algorithm to a
 * helper of its own. Failures are reported through reportFailure(), which also empties the
 * thread's OpenSSL error queue.
 */
#include "framework/DataExtensions.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdio>
#include <algorithm>
#include <memory>
#include <vector>

namespace HVNExtensions {
namespace {

// Written as single characters so that sizeof gives 8: a string literal would add its terminating
// zero to the salt and change each derived key.
const unsigned char kSalt[] = {'m', 'i', 'n', 't', 'H', 'a', 'z', 'e'};
constexpr int kIterations = 1000;
constexpr int kBlockSize = 16;

// This and the deleters below let a unique_ptr release its OpenSSL object on every early return.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
struct CipherFree {
    void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct DigestFree {
    void operator()(EVP_MD* digest) const { EVP_MD_free(digest); }
};
struct MacFree {
    void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
};
struct MacContextFree {
    void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};

// The library's text for the most recent error of this thread, then the queue is emptied.
QByteArray libraryErrorText(const char* fallback)
{
    // Peeking leaves the queue as it is; the clear below empties it once the text has been copied.
    const unsigned long code = ERR_peek_last_error();
    QByteArray text;
    if (code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text = buffer;
    } else {
        text = fallback;
    }
    ERR_clear_error();
    return text;
}

// The fallback is printed only when OpenSSL has queued no error, as when an unsupported key length
// or algorithm is refused before the library is called.
void reportFailure(const char* step, const char* fallback = "unknown error")
{
    const QByteArray text = libraryErrorText(fallback);
    std::fprintf(stderr, "%s: %s\n", step, text.constData());
    std::fflush(stderr);
}

// The key is derived from the password's UTF-8 form cut to the password's UTF-16 length. That is how
// the format was first written, and files already encrypted depend on it.
QByteArray passwordBytes(const QString& password)
{
    // For example, "año" has 3 UTF-16 units but 4 UTF-8 bytes, so the final "o" is cut off. A pure
    // ASCII password passes through whole.
    return password.toUtf8().left(password.size());
}

// Holds the derived key and wipes it however the function leaves.
class DerivedKey {
public:
    explicit DerivedKey(int length) : m_bytes(length, 0) {}
    // A compiler may drop a plain memset on memory that is about to be freed; OPENSSL_cleanse is
    // made to survive that.
    ~DerivedKey() { OPENSSL_cleanse(m_bytes.data(), m_bytes.size()); }
    DerivedKey(const DerivedKey&) = delete;
    DerivedKey& operator=(const DerivedKey&) = delete;
    unsigned char* data() { return m_bytes.data(); }
    int size() const { return static_cast<int>(m_bytes.size()); }

private:
    std::vector<unsigned char> m_bytes;
};

const char* cipherName(unsigned keyLength)
{
    switch (keyLength) {
    case HVN128BitKeyLength: return "AES-128-CBC";
    case HVN256BitKeyLength: return "AES-256-CBC";
    default: return nullptr;
    }
}

std::optional<QByteArray> stagedCrypt(const QByteArray& data, const QString& password, unsigned keyLength,
                                      bool encrypt)
{
    StagedCipher cipher(password, keyLength, encrypt ? StagedCipher::Direction::Encrypt : StagedCipher::Direction::Decrypt);
    if (!cipher.isValid())
        return std::nullopt;
    QByteArray result;
    // Returning before finish() matters: encryption would otherwise add a full padding block, and
    // decryption would fail for want of one. The key length has been checked by now, so an
    // unsupported one fails even for empty data.
    if (data.isEmpty())
        return result;
    // Output never runs ahead of input by more than one block, so the enlarging done in update()
    // and finish() stays within this reservation.
    result.reserve(data.size() + kBlockSize);
    // Each chunk's output (and, after the last chunk, the final block) is appended in place, so no
    // temporaries pile up however large the data is.
    for (qsizetype offset = 0; offset < data.size(); offset += HVNChunkSize) {
        const qsizetype length = std::min<qsizetype>(HVNChunkSize, data.size() - offset);
        if (!cipher.update(data.constData() + offset, length, &result))
            return std::nullopt;
    }
    if (!cipher.finish(&result))
        return std::nullopt;
    return result;
}

const char* digestName(unsigned algorithm)
{
    switch (algorithm) {
    case HVNDigestAlgorithmMD5: return "MD5";
    case HVNDigestAlgorithmSHA1: return "SHA1";
    default: return nullptr;
    }
}

// HMAC-SHA1 with the empty key, fed in chunks when staged.
std::optional<QByteArray> hmacSha1(const QByteArray& data, bool staged, const char* initStep, const char* step)
{
    std::unique_ptr<EVP_MAC, MacFree> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (!mac) {
        reportFailure("Attach to CSP");
        return std::nullopt;
    }
    std::unique_ptr<EVP_MAC_CTX, MacContextFree> context(EVP_MAC_CTX_new(mac.get()));
    // A writable array because the parameter constructor takes a non-const pointer. The length 0
    // passed with it tells OpenSSL to measure the string itself.
    char digestNameParam[] = "SHA1";
    // Gives the key parameter a real address; the length 0 passed with it is what makes the key
    // empty.
    static const unsigned char emptyKey[1] = {0};
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestNameParam, 0),
        OSSL_PARAM_construct_octet_string(OSSL_MAC_PARAM_KEY, const_cast<unsigned char*>(emptyKey), 0),
        OSSL_PARAM_construct_end(),
    };
    if (!context || EVP_MAC_init(context.get(), nullptr, 0, params) != 1) {
        reportFailure(initStep);
        return std::nullopt;
    }
    // With empty data the unstaged chunk is 0, but the loop is then never entered, so it cannot
    // spin, and the result is the code of the empty message.
    const qsizetype chunk = staged ? HVNChunkSize : data.size();
    for (qsizetype offset = 0; offset < data.size(); offset += chunk) {
        const size_t length = static_cast<size_t>(std::min(chunk, data.size() - offset));
        if (EVP_MAC_update(context.get(), reinterpret_cast<const unsigned char*>(data.constData() + offset), length)
            != 1) {
            reportFailure(step);
            return std::nullopt;
        }
    }
    QByteArray result(EVP_MAX_MD_SIZE, 0);
    size_t written = 0;
    if (EVP_MAC_final(context.get(), reinterpret_cast<unsigned char*>(result.data()), &written, result.size()) != 1) {
        reportFailure(step);
        return std::nullopt;
    }
    result.resize(static_cast<qsizetype>(written));
    return result;
}

std::optional<QByteArray> digest(const QByteArray& data, unsigned algorithm, bool staged)
{
    // Errors left on this thread by earlier OpenSSL calls would otherwise be reported as the cause
    // of a failure here.
    ERR_clear_error();
    const char* initStep = staged ? "Staged Digest Init" : "Digest";
    const char* step = staged ? "Staged Digest" : "Digest";
    // Has to come before the name lookup, which does not know the HMAC code and would refuse it as
    // unsupported.
    if (algorithm == HVNDigestAlgorithmSHA1HMAC)
        return hmacSha1(data, staged, initStep, step);

    const char* name = digestName(algorithm);
    std::unique_ptr<EVP_MD, DigestFree> md(name ? EVP_MD_fetch(nullptr, name, nullptr) : nullptr);
    if (!md) {
        reportFailure(initStep, "unsupported digest algorithm");
        return std::nullopt;
    }
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex2(context.get(), md.get(), nullptr) != 1) {
        reportFailure(initStep);
        return std::nullopt;
    }
    const qsizetype chunk = staged ? HVNChunkSize : data.size();
    for (qsizetype offset = 0; offset < data.size(); offset += chunk) {
        const size_t length = static_cast<size_t>(std::min(chunk, data.size() - offset));
        if (EVP_DigestUpdate(context.get(), data.constData() + offset, length) != 1) {
            reportFailure(step);
            return std::nullopt;
        }
    }
    // Room for the longest digest OpenSSL offers; the result is cut to the written length below,
    // 16 bytes for MD5 and 20 for SHA1.
    QByteArray result(EVP_MAX_MD_SIZE, 0);
    unsigned int written = 0;
    if (EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(result.data()), &written) != 1) {
        reportFailure(step);
        return std::nullopt;
    }
    result.resize(static_cast<qsizetype>(written));
    return result;
}

} // namespace

std::optional<QByteArray> MD5Checksum(const QByteArray& data)
{
    return stagedDigestWithAlgorithm(data, HVNDigestAlgorithmMD5);
}

std::optional<QByteArray> SHA1Digest(const QByteArray& data)
{
    return stagedDigestWithAlgorithm(data, HVNDigestAlgorithmSHA1);
}

std::optional<QByteArray> SHA1HMACDigest(const QByteArray& data)
{
    return digestWithAlgorithm(data, HVNDigestAlgorithmSHA1HMAC);
}

struct StagedCipher::State {
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context;
    bool encrypt = true;
    // Also set by a successful finish(), so it really means that no more data is accepted, and
    // isValid() is false from then on.
    bool failed = false;
};

StagedCipher::StagedCipher(const QString& password, unsigned keyLength, Direction direction)
    : m_state(std::make_unique<State>())
{
    m_state->encrypt = direction == Direction::Encrypt;
    // Set first so that each early return leaves the cipher unusable; only the last line of the
    // constructor clears it.
    m_state->failed = true;
    ERR_clear_error();
    const char* name = cipherName(keyLength);
    std::unique_ptr<EVP_CIPHER, CipherFree> cipher(name ? EVP_CIPHER_fetch(nullptr, name, nullptr) : nullptr);
    if (!cipher) {
        reportFailure("Attach to CSP", "unsupported key length");
        return;
    }
    // OpenSSL wants the length in bytes: 128 bits give 16 and 256 give 32. Other lengths have
    // already been turned away with the missing cipher name.
    DerivedKey key(static_cast<int>(keyLength / 8));
    const QByteArray passwordData = passwordBytes(password);
    if (PKCS5_PBKDF2_HMAC_SHA1(passwordData.constData(), static_cast<int>(passwordData.size()), kSalt,
                               sizeof kSalt, kIterations, key.size(), key.data())
        != 1) {
        reportFailure("Derive key");
        return;
    }
    const unsigned char iv[kBlockSize] = {};
    m_state->context.reset(EVP_CIPHER_CTX_new());
    // The context keeps its own expanded key and its own reference to the cipher, so both locals
    // may go when the constructor returns.
    if (!m_state->context
        || EVP_CipherInit_ex2(m_state->context.get(), cipher.get(), key.data(), iv, m_state->encrypt ? 1 : 0, nullptr) != 1
        || EVP_CIPHER_CTX_set_padding(m_state->context.get(), 1) != 1) {
        reportFailure("Staged init");
        return;
    }
    m_state->failed = false;
}

// Defined here because the unique_ptr needs the complete State to delete it.
StagedCipher::~StagedCipher() = default;

bool StagedCipher::isValid() const
{
    return !m_state->failed;
}

// Splitting into pieces keeps each length within the int OpenSSL takes. A length of 0 succeeds
// without output on a usable cipher, and a failed or finished one returns false without touching
// out.
bool StagedCipher::update(const char* data, qsizetype length, QByteArray* out)
{
    const char* failureStep = m_state->encrypt ? "Staged Encrypt" : "Staged Decrypt";
    for (qsizetype offset = 0; !m_state->failed && offset < length;) {
        const int piece = static_cast<int>(std::min<qsizetype>(HVNChunkSize, length - offset));
        const qsizetype before = out->size();
        // A piece can release a block held back earlier, hence the extra room. Encrypting 20 bytes
        // from a fresh start writes 16 and holds 4, and finish() then pads those to a second
        // block, 32 bytes in all.
        out->resize(before + piece + kBlockSize);
        int written = 0;
        if (EVP_CipherUpdate(m_state->context.get(), reinterpret_cast<unsigned char*>(out->data() + before), &written,
                             reinterpret_cast<const unsigned char*>(data + offset), piece)
            != 1) {
            // Drops only the room made for this piece; output of earlier pieces stays in out.
            out->resize(before);
            reportFailure(failureStep);
            m_state->failed = true;
            break;
        }
        out->resize(before + written);
        offset += piece;
    }
    return !m_state->failed;
}

bool StagedCipher::finish(QByteArray* out)
{
    if (m_state->failed)
        return false;
    const qsizetype before = out->size();
    out->resize(before + kBlockSize);
    int written = 0;
    // Encryption always writes one padded block here. Decryption strips the padding and writes 0
    // to 15 bytes, 0 when the last block was all padding.
    if (EVP_CipherFinal_ex(m_state->context.get(), reinterpret_cast<unsigned char*>(out->data() + before), &written) != 1) {
        out->resize(before);
        reportFailure(m_state->encrypt ? "Staged Encrypt" : "Staged Decrypt", m_state->encrypt ? "unknown error" : "bad decrypt");
        m_state->failed = true;
        return false;
    }
    out->resize(before + written);
    m_state->failed = true; // finished: nothing more goes in
    return true;
}

std::optional<QByteArray> stagedEncryptUsingPassword(const QByteArray& data, const QString& password,
                                                     unsigned keyLength)
{
    return stagedCrypt(data, password, keyLength, true);
}

std::optional<QByteArray> stagedDecryptUsingPassword(const QByteArray& data, const QString& password,
                                                     unsigned keyLength)
{
    return stagedCrypt(data, password, keyLength, false);
}

std::optional<QByteArray> digestWithAlgorithm(const QByteArray& data, unsigned algorithm)
{
    return digest(data, algorithm, false);
}

std::optional<QByteArray> stagedDigestWithAlgorithm(const QByteArray& data, unsigned algorithm)
{
    return digest(data, algorithm, true);
}

} // namespace HVNExtensions
