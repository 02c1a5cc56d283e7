// Staged (chunked) encryption and digests against one OpenSSL call over the same data: the chunking
// keeps memory flat and should cost next to nothing. Run: build/bench/framework/bench_framework
#include "framework/DataExtensions.h"

#include <QByteArray>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

namespace {

// Byte i is i * 31 + 7 cut to eight bits, so the data starts 7, 38, 69 and repeats every 256
// bytes. The same length gives the same bytes, which keeps the staged and raw runs on equal input.
QByteArray sample(qsizetype length)
{
    QByteArray bytes(length, 0);
    for (qsizetype i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(i * 31 + 7);
    return bytes;
}

void stagedEncrypt(benchmark::State& state)
{
    // Built ahead of the loop, so filling the buffer is not timed.
    const QByteArray data = sample(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(HVNExtensions::stagedEncryptUsingPassword(data, QStringLiteral("password"),
                                                                          HVNExtensions::HVN256BitKeyLength));
    state.SetBytesProcessed(state.iterations() * data.size());
}

// The baseline: the same key derivation and one EVP pass over the whole buffer.
void rawEncrypt(benchmark::State& state)
{
    const QByteArray data = sample(state.range(0));
    const unsigned char salt[] = {'m', 'i', 'n', 't', 'H', 'a', 'z', 'e'};
    const unsigned char iv[16] = {};
    for (auto _ : state) {
        // Derived anew in each iteration, so the 1000 PBKDF2 rounds count towards the measured
        // time.
        unsigned char key[32];
        PKCS5_PBKDF2_HMAC_SHA1("password", 8, salt, sizeof salt, 1000, sizeof key, key);
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key, iv);
        // CBC padding adds 1 to 16 bytes. An input of whole blocks gains a full one: 16,777,216
        // bytes become 16,777,232.
        QByteArray out(data.size() + 16, 0);
        int written = 0;
        int final = 0;
        EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &written,
                          reinterpret_cast<const unsigned char*>(data.constData()), static_cast<int>(data.size()));
        // Writes the padded last block, so it must go right behind the bytes the update has
        // already put out.
        EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + written, &final);
        out.resize(written + final);
        EVP_CIPHER_CTX_free(context);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}

void stagedMD5(benchmark::State& state)
{
    const QByteArray data = sample(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(HVNExtensions::MD5Checksum(data));
    state.SetBytesProcessed(state.iterations() * data.size());
}

void rawMD5(benchmark::State& state)
{
    const QByteArray data = sample(state.range(0));
    for (auto _ : state) {
        unsigned char digest[16];
        unsigned int length = 0;
        // An MD5 digest is 16 bytes, which fills the array exactly.
        EVP_Digest(data.constData(), static_cast<size_t>(data.size()), digest, &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}

} // namespace

// 16 << 20 is 16,777,216 bytes, read back through state.range(0). A staged benchmark and its raw
// counterpart need the same size for their times to compare.
BENCHMARK(stagedEncrypt)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(rawEncrypt)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(stagedMD5)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(rawMD5)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
