/*
 * Swaps descriptor 2 itself, not just the stderr stream, so direct writes to the descriptor are
 * caught too.
 */
#pragma once

#include <QByteArray>

#include <cstdio>
#include <unistd.h>

namespace test {

// Points file descriptor 2 at a temporary file for its lifetime and answers what was written to it.
class StandardErrorCapture {
public:
    StandardErrorCapture()
    {
        // Sends text buffered earlier to the real standard error before the switch.
        std::fflush(stderr);
        m_saved = ::dup(2);
        m_file = std::tmpfile();
        ::dup2(::fileno(m_file), 2);
    }
    ~StandardErrorCapture()
    {
        // Anything still buffered belongs in the file, so it is flushed before descriptor 2 goes
        // back.
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        std::fclose(m_file);
    }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    QByteArray text() const
    {
        std::fflush(stderr);
        QByteArray result;
        char buffer[4096];
        std::rewind(m_file);
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            result.append(buffer, static_cast<qsizetype>(n));
        // Descriptor 2 shares its offset with m_file; later output must continue at the end.
        std::fseek(m_file, 0, SEEK_END);
        return result;
    }

private:
    int m_saved = -1;
    std::FILE* m_file = nullptr;
};

} // namespace test
