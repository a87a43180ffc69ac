// fuzz_config.cpp - libFuzzer target for the converter's configuration
// parser: any bytes as the text of ZOKCONV.CFG.
//
// The comment file's name is fixed instead of probing the current
// directory, so a run depends on the input alone. Every record and list the
// parser fills is walked afterwards, so a bad length or a broken list shows
// up under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "converter/config.h"

namespace {

bool fixed_name(std::string* name) {
    *name = "../$CMT$AA.AAA";
    return true;
}

size_t walk(zokconv::StringList* list) {
    size_t total = 0;
    while (const char* e = zokconv::list_next(list)) total += std::strlen(e);
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zokconv::Config config;
    zokconv::ConfigStatus status =
        zokconv::parse_config(reinterpret_cast<const char*>(data), size, &config, fixed_name);
    // A file that fails part-way is refused whole; only a complete one must
    // have every section closed with its commands.
    const bool complete = status == zokconv::ConfigStatus::ok;
    volatile size_t sink = walk(&config.add_list) + walk(&config.del_list) +
                           walk(&config.scan_list) + walk(&config.file_list_list);
    for (const zokconv::ArchiverType& t : config.types) {
        if (t.signature_length > zokconv::signature_size || std::strlen(t.name) > 3 ||
            std::strlen(t.mask) > 15 ||
            (complete && (t.pack_command.empty() || t.extract_command.empty())))
            __builtin_trap();
        sink = sink + t.pack_command.size();
    }
    (void)sink;
    zokconv::config_free(&config);
    return 0;
}
