/*
 * Collects return addresses and turns them into readable names. An address is first matched to a
 * loaded module, then looked up in the symbol tables of that module's file, which is mapped for
 * the lookup. If the file gives no name, the loader's own answer is used, and after that the bare
 * address with the module name. The file's tables hold link-time addresses while a stack holds
 * run-time ones, so the module's load bias is subtracted on the way in and when offsets are worked
 * out.
 */
#include "framework/HVNStackTrace.h"

#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A module file mapped read-only for the length of one lookup.
class MappedFile {
public:
    // Any failure leaves m_data null, and contains() then refuses every range, so callers need no
    // separate check for opening. The mapping stays valid after the descriptor is closed.
    explicit MappedFile(const char* path)
    {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat info;
        if (::fstat(fd, &info) == 0 && info.st_size > static_cast<off_t>(sizeof(ElfW(Ehdr)))) {
            void* data = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (data != MAP_FAILED) {
                m_data = static_cast<const unsigned char*>(data);
                m_size = static_cast<size_t>(info.st_size);
            }
        }
        ::close(fd);
    }
    ~MappedFile()
    {
        if (m_data)
            ::munmap(const_cast<unsigned char*>(m_data), m_size);
    }
    // A copy would unmap the same memory a second time.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Compares by subtraction because offset + length could wrap around with values from a damaged
    // file. With a size of 100, offset 90 and length 20 fail, since 20 > 10. Call it before at(),
    // which checks nothing.
    bool contains(size_t offset, size_t length) const { return m_data && offset <= m_size && length <= m_size - offset; }
    const unsigned char* at(size_t offset) const { return m_data + offset; }

private:
    const unsigned char* m_data = nullptr;
    size_t m_size = 0;
};

struct FoundSymbol {
    std::string name;
    std::uintptr_t start = 0; // link-time address
};

// Looks linkAddress up among the function symbols of one symbol table section; every offset is checked
// against the file's size, so a damaged file answers nothing rather than crashing.
bool findInSection(const MappedFile& file, const ElfW(Ehdr)& header, const ElfW(Shdr)& section,
                   std::uintptr_t linkAddress, FoundSymbol& found)
{
    // For a symbol table, sh_link is the index of the section that holds its names.
    if (section.sh_entsize != sizeof(ElfW(Sym)) || section.sh_link >= header.e_shnum)
        return false;
    const size_t linkOffset = header.e_shoff + section.sh_link * sizeof(ElfW(Shdr));
    if (!file.contains(linkOffset, sizeof(ElfW(Shdr))))
        return false;
    ElfW(Shdr) strings;
    // Headers and symbols are copied out rather than cast in place, as their offsets in the file
    // may not be aligned for the type.
    std::memcpy(&strings, file.at(linkOffset), sizeof strings);
    if (!file.contains(section.sh_offset, section.sh_size) || !file.contains(strings.sh_offset, strings.sh_size))
        return false;

    // The division drops an incomplete entry at the end.
    const size_t count = section.sh_size / sizeof(ElfW(Sym));
    bool have = false;
    ElfW(Sym) best{};
    // Only symbols with a size: the nearest symbol below an address may belong to something else.
    for (size_t i = 0; i < count && !have; ++i) {
        ElfW(Sym) symbol;
        std::memcpy(&symbol, file.at(section.sh_offset + i * sizeof(ElfW(Sym))), sizeof symbol);
        const int type = ELF64_ST_TYPE(symbol.st_info);
        // An undefined symbol is an import whose code lies in another module.
        if ((type != STT_FUNC && type != STT_GNU_IFUNC) || symbol.st_shndx == SHN_UNDEF || symbol.st_size == 0)
            continue;
        // The end is exclusive: a function at 0x1000 of size 0x20 covers 0x101f but not 0x1020.
        // The first comparison keeps the unsigned subtraction from wrapping.
        if (linkAddress >= symbol.st_value && linkAddress - symbol.st_value < symbol.st_size) {
            best = symbol;
            have = true;
        }
    }
    if (!have || best.st_name >= strings.sh_size)
        return false;
    const char* name = reinterpret_cast<const char*>(file.at(strings.sh_offset + best.st_name));
    // strnlen() stops at the end of the name section, in case the last name has no terminator.
    found.name.assign(name, strnlen(name, strings.sh_size - best.st_name));
    found.start = best.st_value;
    return !found.name.empty();
}

// The full symbol table first (it names static functions too), then the dynamic one.
bool findInFile(const char* path, std::uintptr_t linkAddress, FoundSymbol& found)
{
    MappedFile file(path);
    if (!file.contains(0, sizeof(ElfW(Ehdr))))
        return false;
    ElfW(Ehdr) header;
    std::memcpy(&header, file.at(0), sizeof header);
    // Section headers are read with a fixed struct, so a file of another class or entry size is
    // refused.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_shentsize != sizeof(ElfW(Shdr)))
        return false;
    for (const unsigned type : {SHT_SYMTAB, SHT_DYNSYM}) {
        for (unsigned i = 0; i < header.e_shnum; ++i) {
            const size_t offset = header.e_shoff + i * sizeof(ElfW(Shdr));
            if (!file.contains(offset, sizeof(ElfW(Shdr))))
                return false;
            ElfW(Shdr) section;
            std::memcpy(&section, file.at(offset), sizeof section);
            if (section.sh_type == type && findInSection(file, header, section, linkAddress, found))
                return true;
        }
    }
    return false;
}

// A name that is not mangled, such as main, comes back unchanged. The demangler allocates its
// result with malloc(), hence free().
std::string demangled(const std::string& name)
{
    int status = 0;
    char* result = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (status != 0 || !result) {
        std::free(result);
        return name;
    }
    std::string text(result);
    std::free(result);
    return text;
}

std::string hexAddress(std::uintptr_t address)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%lx", static_cast<unsigned long>(address));
    return buffer;
}

std::string programPath()
{
    char buffer[4096];
    // readlink() writes no terminator, so the string is built from the returned length; on failure
    // it is empty.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

} // namespace

std::vector<std::uintptr_t> HVNStackTrace::capture(int maximumFrames)
{
    // One extra slot makes up for frame 0, which lies in this function and is skipped below: with
    // 128 asked for, 129 are collected and up to 128 returned.
    std::vector<void*> frames(static_cast<size_t>(maximumFrames) + 1);
    const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
    std::vector<std::uintptr_t> addresses;
    for (int i = 1; i < count; ++i)
        addresses.push_back(reinterpret_cast<std::uintptr_t>(frames[static_cast<size_t>(i)]));
    return addresses;
}

std::vector<std::uintptr_t> HVNStackTrace::parseAddresses(const QString& trace)
{
    std::vector<std::uintptr_t> addresses;
    const QStringList words = trace.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (QString word : words) {
        if (word.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            word = word.mid(2);
        bool ok = false;
        // The 0x prefix is optional, and a word of hex letters such as "add" counts as a number.
        // "0x7f12 5a33 end 10" gives two addresses, as "end" stops the scan.
        const qulonglong value = word.toULongLong(&ok, 16);
        if (!ok)
            break;
        addresses.push_back(static_cast<std::uintptr_t>(value));
    }
    return addresses;
}

QString HVNStackTrace::traceString(const std::vector<std::uintptr_t>& addresses)
{
    QStringList words;
    for (const std::uintptr_t address : addresses)
        words << QString::fromStdString(hexAddress(address));
    return words.join(QLatin1Char(' '));
}

std::string HVNStackTrace::symbolicate(std::uintptr_t address)
{
    Dl_info info{};
    link_map* map = nullptr;
    // A return address is the instruction after the call: look up the byte before it, so a call at
    // the very end of a function is not taken for the next function.
    const std::uintptr_t lookup = address > 0 ? address - 1 : address;
    if (::dladdr1(reinterpret_cast<void*>(lookup), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0
        || !map)
        return hexAddress(address);

    std::string path = info.dli_fname ? info.dli_fname : "";
    // The loader lists the main program with an empty name, so its path is taken from /proc
    // instead.
    if (path.empty() || map->l_name == nullptr || map->l_name[0] == '\0')
        path = programPath();
    const size_t slash = path.rfind('/');
    const std::string module = slash == std::string::npos ? path : path.substr(slash + 1);

    FoundSymbol found;
    const std::uintptr_t bias = map->l_addr;
    // The lookup uses the byte before the return address, but the printed offset is that of the
    // return address itself. With bias 0x5000 and address 0x5125, 0x124 is looked up; a function
    // starting at 0x100 then gives "+ 37".
    if (findInFile(path.c_str(), lookup - bias, found))
        return demangled(found.name) + " (in " + module + ") + " + std::to_string(address - bias - found.start);
    // dli_saddr is already a run-time address, so no bias is subtracted here.
    if (info.dli_sname && info.dli_saddr)
        return demangled(info.dli_sname) + " (in " + module + ") + "
            + std::to_string(address - reinterpret_cast<std::uintptr_t>(info.dli_saddr));
    return hexAddress(address) + " (in " + module + ")";
}

std::string HVNStackTrace::numberedLines(const std::vector<std::uintptr_t>& addresses)
{
    std::string text;
    int number = 1;
    // Each address is resolved on its own, so a module's file is mapped again for every frame that
    // falls in it.
    for (const std::uintptr_t address : addresses) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%6d\t", number++);
        text += prefix;
        text += symbolicate(address);
        text += '\n';
    }
    return text;
}
