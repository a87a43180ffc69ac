// make_tree.cpp - writes the many-small-files inputs of the benchmarks:
// COUNT files cut from the source files, a hundred to a folder, each of
// SMALLEST to LARGEST bytes (default 1 to 8 KiB).
//
// Sizes and offsets come from a fixed formula over the sources laid end to
// end, so the same sources always give the same tree, byte for byte, and
// the tree mixes whatever they hold (text and machine code for the corpus's
// files). One program writes all of them because a shell loop starting two
// processes per file would take longer than the measurements.
//
// Usage: make_tree [-s SMALLEST-LARGEST] DIR COUNT SOURCE...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/measure.h"
#include "platform/file.h"

namespace {

// "300-3000": two sizes, the first at least 1 and not above the second.
bool parse_sizes(const char* text, size_t* smallest, size_t* largest) {
    char* end = nullptr;
    unsigned long low = std::strtoul(text, &end, 10);
    if (end == text || *end != '-') return false;
    const char* rest = end + 1;
    unsigned long high = std::strtoul(rest, &end, 10);
    if (end == rest || *end != '\0' || low < 1 || low > high || high > (1ul << 30)) return false;
    *smallest = low;
    *largest = high;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    size_t smallest = 1024, largest = 8192;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "-s") == 0) {
        if (!parse_sizes(argv[2], &smallest, &largest)) {
            std::fprintf(stderr, "make_tree: -s wants SMALLEST-LARGEST in bytes\n");
            return 2;
        }
        first = 3;
    }
    if (argc - first < 3) {
        std::fprintf(stderr, "usage: make_tree [-s SMALLEST-LARGEST] DIR COUNT SOURCE...\n");
        return 2;
    }
    bench::CorpusFile source;
    for (int i = first + 2; i < argc; ++i) {
        bench::CorpusFile part;
        if (!bench::read_corpus_file(argv[i], &part)) return 1;
        source.data.insert(source.data.end(), part.data.begin(), part.data.end());
    }
    const long count = std::atol(argv[first + 1]);
    if (count < 1 || source.data.size() <= largest) {
        std::fprintf(stderr, "make_tree: a count of at least 1 and sources larger than the largest file\n");
        return 2;
    }
    const std::string root = argv[first];
    platform::make_directory(root.c_str());
    const size_t spread = largest - smallest + 1;
    for (long i = 0; i < count; ++i) {
        char folder[64], name[64];
        std::snprintf(folder, sizeof folder, "/d%03ld", i / 100);
        std::snprintf(name, sizeof name, "/f%05ld.dat", i);
        const std::string dir = root + folder;
        if (i % 100 == 0) platform::make_directory(dir.c_str());
        // From anywhere in the source.
        const size_t size = smallest + size_t((uint64_t(i) * 2654435761u) % spread);
        const size_t at = size_t((uint64_t(i) * 7919 * 4096) % (source.data.size() - largest));
        platform::File f;
        size_t written = 0;
        const std::string path = dir + name;
        if (platform::file_create(path.c_str(), 0, &f) != platform::IoStatus::ok ||
            platform::file_write(f, source.data.data() + at, size, &written) != platform::IoStatus::ok ||
            written != size) {
            std::fprintf(stderr, "make_tree: cannot write %s\n", path.c_str());
            return 1;
        }
        platform::file_close(&f);
    }
    return 0;
}
