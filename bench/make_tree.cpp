// make_tree.cpp - writes the many-small-files input of the benchmarks: COUNT
// files of 1 to 8 KiB cut from the source files, a hundred to a folder.
//
// Sizes and offsets come from a fixed formula over the sources laid end to
// end, so the same sources always give the same tree, byte for byte, and
// the tree mixes whatever they hold (text and machine code for the corpus's
// files). One program writes
// all of them because a shell loop starting two processes per file would
// take longer than the measurements.
//
// Usage: make_tree DIR COUNT SOURCE...
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/measure.h"
#include "platform/file.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_tree DIR COUNT SOURCE...\n");
        return 2;
    }
    bench::CorpusFile source;
    for (int i = 3; i < argc; ++i) {
        bench::CorpusFile part;
        if (!bench::read_corpus_file(argv[i], &part)) return 1;
        source.data.insert(source.data.end(), part.data.begin(), part.data.end());
    }
    const long count = std::atol(argv[2]);
    const size_t largest = 8192;
    if (count < 1 || source.data.size() <= largest) {
        std::fprintf(stderr, "make_tree: a count of at least 1 and sources of more than 8 KiB\n");
        return 2;
    }
    const std::string root = argv[1];
    platform::make_directory(root.c_str());
    for (long i = 0; i < count; ++i) {
        char folder[64], name[64];
        std::snprintf(folder, sizeof folder, "/d%03ld", i / 100);
        std::snprintf(name, sizeof name, "/f%05ld.dat", i);
        const std::string dir = root + folder;
        if (i % 100 == 0) platform::make_directory(dir.c_str());
        // 1,024 to 8,192 bytes, from anywhere in the source.
        const size_t size = 1024 + size_t((uint64_t(i) * 2654435761u) % 7169);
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
