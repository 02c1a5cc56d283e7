// Encrypting and decrypting a 200 MB item file, beside reading the same file once with a fixed buffer in
// the same run. Each row reports the peak resident memory of its own work (the process's peak is reset
// before it), so the encryption's peak can be set against the plain read's: both stay far below the
// file's size when the file streams.

#include "content/EncryptedItemPlugIn/CVStreamedItemFile.h"
#include "model/CVDualForkFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The shift is done in 64 bits: 200 << 20 is 209,715,200 bytes. It is a whole number of 1 MiB
// blocks, so writeFixture ends exactly on it, and BM_DecryptLargeFile compares the restored file's
// size with it.
constexpr qint64 FileSize = qint64(200) << 20;
const QString Password = QStringLiteral("bench password");

// Created on the first call and removed with its contents when the process exits normally, so all
// rows share one plain file and one encrypted file.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString plainPath() { return folder().filePath(QStringLiteral("Recording.wav")); }

void writeFixture()
{
    QFile file(plainPath());
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    QByteArray block(1 << 20, '\0');
    quint32 state = 1;
    for (qint64 written = 0; written < FileSize; written += block.size()) {
        for (char& byte : block) {
            // Unsigned arithmetic wraps modulo 2^32 by design. The top byte is taken because the
            // low bits of such a generator repeat after short periods. From state 1 the next state
            // is 1015568748, whose top byte is 60. The state carries over from block to block, so
            // the blocks differ.
            state = state * 1664525u + 1013904223u;
            byte = char(state >> 24);
        }
        file.write(block);
    }
}

// The kernel's peak resident size is reset ("5" to clear_refs), so the next reading is this row's own.
void resetPeak()
{
    // The write is buffered, so the reset reaches the kernel at fclose. If the file cannot be
    // opened nothing is reset, and the next peak covers the process's whole life so far.
    if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The value is in kB after the label: "VmHWM: 51200 kB" becomes 51200, then 50. Without such a
    // line the result is -1.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// What is resident now, not the peak. Each row takes it right after the reset as the base its own
// growth is measured from.
double currentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// The caller works out the elapsed seconds before this runs, so reading /proc is not counted in
// MB_per_s. 200 MB in 0.5 s gives 400.
void report(benchmark::State& state, double base, double seconds)
{
    state.counters["file_MB"] = double(FileSize) / (1 << 20);
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["peak_over_start_MB"] = peakMegabytes() - base;
    state.counters["MB_per_s"] = double(FileSize) / (1 << 20) / seconds;
}

// The baseline: the file read once with a buffer of the cipher's chunk size.
void BM_RawReadWithFixedBuffer(benchmark::State& state)
{
    for (auto _ : state) {
        resetPeak();
        const double base = currentMegabytes();
        QElapsedTimer timer;
        timer.start();
        QFile file(plainPath());
        file.open(QIODevice::ReadOnly);
        QByteArray buffer(102400, '\0');
        qint64 total = 0;
        // read returns 0 at the end of the file and -1 on an error, and either ends the loop.
        for (qint64 got = file.read(buffer.data(), buffer.size()); got > 0; got = file.read(buffer.data(), buffer.size()))
            total += got;
        benchmark::DoNotOptimize(total);
        report(state, base, timer.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_RawReadWithFixedBuffer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_EncryptLargeFile(benchmark::State& state)
{
    // Read once before the loop, so gathering the attributes is in neither the time nor the memory
    // growth.
    const std::optional<CVDualForkFile> attributes = CVDualForkFile::attributesOfRegularFile(plainPath());
    for (auto _ : state) {
        const QString encrypted = folder().filePath(QStringLiteral("Recording.cvencryptsound"));
        QFile::remove(encrypted);
        resetPeak();
        const double base = currentMegabytes();
        QElapsedTimer timer;
        timer.start();
        platform::Error error;
        if (!CVStreamedItemFile::writeEncryptedFile(plainPath(), *attributes, Password, QStringLiteral("x-corvale://item/1"),
                                                    QStringLiteral("STORE"), encrypted, &error))
            state.SkipWithError("encryption failed");
        report(state, base, timer.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_EncryptLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Must be registered after BM_EncryptLargeFile: benchmarks run in order of registration, and this
// one reads the encrypted file that row leaves in the folder.
void BM_DecryptLargeFile(benchmark::State& state)
{
    for (auto _ : state) {
        const QString restored = folder().filePath(QStringLiteral("Restored.wav"));
        QFile::remove(restored);
        resetPeak();
        const double base = currentMegabytes();
        QElapsedTimer timer;
        timer.start();
        CVDualForkFile snapshot;
        platform::Error error;
        // The size is checked as well as the outcome, so a restore that reports success but leaves
        // a shorter file fails the row.
        if (CVStreamedItemFile::restoreFile(folder().filePath(QStringLiteral("Recording.cvencryptsound")), Password, restored,
                                            &snapshot, &error)
            != CVStreamedItemFile::Outcome::Restored
            || QFileInfo(restored).size() != FileSize)
            state.SkipWithError("decryption failed");
        report(state, base, timer.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_DecryptLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Written before any row starts, so generating the file is in no row's time.
    writeFixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
