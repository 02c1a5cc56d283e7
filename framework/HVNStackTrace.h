#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// Return addresses of a stack and their names, resolved inside the process: the loader names the
// module, the module's own symbol table (read from its file, so functions that are not exported are
// named too) names the function, and C++ names are demangled. No external tool or shell is involved.
//
// Resolving allocates memory and reads files, so it is not async-signal-safe: the crash signal path
// calls it only in a forked child, never in the signal handler itself.
class HVNStackTrace {
public:
    // The calling thread's return addresses, without the frames of this function.
    static std::vector<std::uintptr_t> capture(int maximumFrames = 128);

    // The hexadecimal numbers of a trace string ("0x7f12 0x5a33 ..."), in order, up to the first word
    // that is not one.
    static std::vector<std::uintptr_t> parseAddresses(const QString& trace);
    // The inverse: addresses in hexadecimal separated by blanks.
    static QString traceString(const std::vector<std::uintptr_t>& addresses);

    // "name (in module) + offset", "0x... (in module)" when the function is unknown, "0x..." when the
    // address is in no loaded module.
    static std::string symbolicate(std::uintptr_t address);

    // One line per address, numbered from 1 like "     1\tname (in module) + 12\n".
    static std::string numberedLines(const std::vector<std::uintptr_t>& addresses);
};
