// The qz_resources section of the built library: its header, its place in a
// read-only segment, its bytes against the packed archive, nothing naming or
// pointing into it, and a library whose section is zeroed answering every
// lookup as the original does.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "common/keytable.hpp"

namespace {
namespace QX_UNIT {

std::string readFile(const std::string& path) {
    EXPECT_TRUE(std::ifstream(path)) << path;
    return files::contents(path);
}

template <class T>
T at(const std::string& file, std::uint64_t offset) {
    T v;
    if (offset + sizeof(T) > file.size()) throw std::runtime_error("truncated ELF file");
    std::memcpy(&v, file.data() + offset, sizeof(T));
    return v;
}

struct Elf {
    std::string file;
    Elf64_Ehdr header;
    std::vector<Elf64_Shdr> sections;
    std::vector<Elf64_Phdr> segments;

    explicit Elf(const std::string& path) : file(readFile(path)) {
        header = at<Elf64_Ehdr>(file, 0);
        if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
            throw std::runtime_error("not a 64-bit ELF file");
        for (int i = 0; i < header.e_shnum; ++i)
            sections.push_back(at<Elf64_Shdr>(file, header.e_shoff + i * sizeof(Elf64_Shdr)));
        for (int i = 0; i < header.e_phnum; ++i)
            segments.push_back(at<Elf64_Phdr>(file, header.e_phoff + i * sizeof(Elf64_Phdr)));
    }
    std::string name(const Elf64_Shdr& s) const {
        return file.c_str() + sections.at(header.e_shstrndx).sh_offset + s.sh_name;
    }
    std::vector<int> named(const std::string& n) const {
        std::vector<int> found;
        for (std::size_t i = 0; i < sections.size(); ++i)
            if (name(sections[i]) == n) found.push_back(static_cast<int>(i));
        return found;
    }
};

TEST(ResourceSection, HoldsTheArchiveInAReadOnlySegmentAndNothingElse) {
    const Elf elf(QX_LIBRARY_PATH);
    const std::string archive = readFile(QX_ARCHIVE_PATH);
    const auto found = elf.named("qz_resources");
    ASSERT_EQ(found.size(), 1u) << "exactly one qz_resources section";
    const int index = found[0];
    const Elf64_Shdr& s = elf.sections[index];
    EXPECT_EQ(s.sh_type, static_cast<Elf64_Word>(SHT_PROGBITS));
    EXPECT_EQ(s.sh_flags, static_cast<Elf64_Xword>(SHF_ALLOC)) << "flags A alone";
    EXPECT_EQ(s.sh_addralign, 1u);
    ASSERT_EQ(s.sh_size, archive.size());
    EXPECT_TRUE(elf.file.compare(s.sh_offset, s.sh_size, archive) == 0) << "section bytes differ from the archive";
    const std::uint64_t begin = s.sh_addr, end = s.sh_addr + s.sh_size;

    int loads = 0;
    for (const Elf64_Phdr& p : elf.segments) {
        if (p.p_type != PT_LOAD || begin < p.p_vaddr || end > p.p_vaddr + p.p_filesz) continue;
        ++loads;
        EXPECT_EQ(p.p_flags & PF_W, 0u) << "segment holding qz_resources is writable";
        EXPECT_EQ(s.sh_offset - p.p_offset, begin - p.p_vaddr) << "file and memory placement disagree";
    }
    EXPECT_EQ(loads, 1) << "one loadable segment holds the section";

    bool stack = false;
    for (const Elf64_Phdr& p : elf.segments)
        if (p.p_type == PT_GNU_STACK) {
            stack = true;
            EXPECT_EQ(p.p_flags & PF_X, 0u) << "executable stack";
        }
    EXPECT_TRUE(stack) << "no GNU stack note";

    for (const Elf64_Shdr& t : elf.sections) {
        const std::string tname = elf.name(t);
        if (t.sh_type == SHT_SYMTAB || t.sh_type == SHT_DYNSYM) {
            for (std::uint64_t o = t.sh_offset; o < t.sh_offset + t.sh_size; o += sizeof(Elf64_Sym)) {
                const auto sym = at<Elf64_Sym>(elf.file, o);
                EXPECT_NE(sym.st_shndx, index) << "a symbol in " << tname << " marks the section";
                if (sym.st_shndx != SHN_UNDEF && sym.st_shndx != SHN_ABS) {
                    EXPECT_FALSE(sym.st_value >= begin && sym.st_value < end) << "a symbol in " << tname << " points in";
                }
            }
        }
        if (t.sh_type == SHT_RELA) {
            for (std::uint64_t o = t.sh_offset; o < t.sh_offset + t.sh_size; o += sizeof(Elf64_Rela)) {
                const auto r = at<Elf64_Rela>(elf.file, o);
                EXPECT_FALSE(r.r_offset >= begin && r.r_offset < end) << "a relocation in " << tname << " patches it";
                if (ELF64_R_TYPE(r.r_info) == R_X86_64_RELATIVE) {
                    EXPECT_FALSE(static_cast<std::uint64_t>(r.r_addend) >= begin &&
                                 static_cast<std::uint64_t>(r.r_addend) < end)
                        << "a pointer from " << tname << " points into the section";
                }
            }
        }
        if ((t.sh_flags & SHF_ALLOC) && t.sh_type != SHT_NOBITS && &t != &s) {
            EXPECT_EQ(elf.file.substr(t.sh_offset, t.sh_size).find("qz_resources"), std::string::npos)
                << "loaded section " << tname << " names the section";
        }
    }
}

using Lookup = void* (*)(const char*);

struct Loaded {
    void* handle;
    Lookup lookup;
    explicit Loaded(const std::string& path) {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) throw std::runtime_error(dlerror());
        lookup = reinterpret_cast<Lookup>(dlsym(handle, "cppGetPassThrough"));
        if (!lookup) throw std::runtime_error("no cppGetPassThrough in " + path);
    }
    // The result as an offset into its library, so that two copies compare.
    std::intptr_t offset(void* p) const {
        if (!p) return -1;
        Dl_info info{};
        if (!dladdr(p, &info)) throw std::runtime_error("lookup result outside any library");
        return static_cast<char*>(p) - static_cast<char*>(info.dli_fbase);
    }
};

TEST(ResourceSection, ZeroedSectionChangesNoLookup) {
    const Elf elf(QX_LIBRARY_PATH);
    const Elf64_Shdr& s = elf.sections.at(elf.named("qz_resources").at(0));
    std::string zeroed = elf.file;
    std::memset(zeroed.data() + s.sh_offset, 0, s.sh_size);
    ASSERT_NE(zeroed, elf.file);

    char dir[] = "/tmp/qx_zeroed_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string copy = std::string(dir) + "/libquilix_opencv.so";
    std::ofstream(copy, std::ios::binary).write(zeroed.data(), static_cast<std::streamsize>(zeroed.size()));

    const Loaded original(QX_LIBRARY_PATH), blank(copy);
    std::filesystem::remove_all(dir);
    ASSERT_NE(original.handle, blank.handle) << "the copy was not loaded on its own";

    std::vector<std::string> all{"", "F/no::such#[void]", "D/cv::Mat "};
    all.insert(all.end(), keytable::keys().begin(), keytable::keys().end());
    EXPECT_GT(all.size(), 3000u);
    for (const std::string& key : all)
        EXPECT_EQ(original.offset(original.lookup(key.c_str())), blank.offset(blank.lookup(key.c_str()))) << key;
    EXPECT_EQ(original.lookup(nullptr), nullptr);
    EXPECT_EQ(blank.lookup(nullptr), nullptr);
}

}  // namespace QX_UNIT
}  // namespace
