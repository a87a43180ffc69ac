// config.cpp - reading ZOKCONV.CFG.
//
// Each line is cleaned and split into a key and a value the same way DOS
// tools read such files: trailing blanks and control characters dropped,
// "$CMT$" replaced by the comment file's name. A line holds at most 127
// characters. A DOS reader cut a longer line into pieces and read each as a
// line of its own, so the tail of a long command could run as a command;
// here such a line makes the whole file a configuration error. Values keep their
// case and inner blanks; keys are compared ignoring case.
//
// Commands are kept whole even when "$CMT$" made them longer than a DOS
// command line: the length limit is applied where a command is run, with a
// message, instead of cutting a command here without a word.
#include "converter/config.h"

#include <cstdlib>
#include <cstring>

#include "archive/ascii.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/name_case.h"
#include "platform/path.h"
#include "platform/program_end.h"
#include "platform/system.h"

namespace zokconv {

namespace {

constexpr size_t longest_key = 128;
constexpr size_t longest_value = 128;
constexpr char comment_token[] = "$CMT$";

bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Replaces every "$CMT$" (any case) in line by the comment file's name,
// making that name at the first occurrence.
void replace_comment_token(std::string* line, Config* config, CommentNameMaker make_name) {
    const size_t token = sizeof comment_token - 1;
    size_t at = 0;
    while (at + token <= line->size()) {
        bool hit = true;
        for (size_t i = 0; i < token && hit; ++i)
            hit = zok::ascii_upper((*line)[at + i]) == comment_token[i];
        if (!hit) {
            ++at;
            continue;
        }
        if (config->comment_file_name.empty()) {
            std::string name;
            if (make_name(&name)) config->comment_file_name = name;
        }
        line->replace(at, token, config->comment_file_name);
        at += config->comment_file_name.size();
    }
}

void close_section(Config* config) {
    if (config->types.empty()) return;
    ArchiverType& t = config->types.back();
    if (t.pack_command.empty()) t.pack_command = "?";
    if (t.extract_command.empty()) t.extract_command = "?";
}

void copy_limited(char* out, size_t size, const std::string& text) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// A digit's value by the rule of the file: '0'..'9' and 'A'..'F' make sense;
// every other character still gives a value.
int hex_digit(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

void set_signature(ArchiverType* t, const std::string& value) {
    size_t bytes = value.size() / 2;
    if (bytes > signature_size) bytes = signature_size;
    for (size_t i = 0; i < bytes; ++i)
        t->signature[i] = uint8_t(hex_digit(value[2 * i]) * 16 + hex_digit(value[2 * i + 1]));
    t->signature_length = uint8_t(bytes);
}

// Leading white space and one sign, then decimal digits up to the first
// other character; kept modulo 2^16 like the 16-bit setting it fills.
int16_t read_ratio(const std::string& value) {
    size_t i = 0;
    while (i < value.size() && is_space((unsigned char)value[i])) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    uint32_t n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        n = n * 10 + uint32_t(value[i] - '0');
    if (negative) n = 0u - n;
    return int16_t(uint16_t(n & 0xFFFF));
}

ConfigStatus handle_line(std::string line, Config* config, CommentNameMaker make_name) {
    while (!line.empty() && (unsigned char)line.back() <= ' ') line.pop_back();
    replace_comment_token(&line, config, make_name);

    size_t p = 0;
    while (p < line.size() && is_space((unsigned char)line[p])) ++p;
    if (p >= line.size()) return ConfigStatus::ok;
    unsigned char first = (unsigned char)line[p];
    if (first == ';' || zok::is_ascii_control(first)) return ConfigStatus::ok;

    std::string key;
    while (p < line.size() && key.size() < longest_key && (unsigned char)line[p] >= 0x21 &&
           (unsigned char)line[p] <= 0x7E)
        key += line[p++];
    while (p < line.size() && is_space((unsigned char)line[p])) ++p;
    std::string value;
    while (p < line.size() && value.size() < longest_value && (unsigned char)line[p] >= 0x20 &&
           (unsigned char)line[p] <= 0x7E)
        value += line[p++];
    if (key.empty()) return ConfigStatus::ok;

    if (key[0] == '.') {
        close_section(config);
        if (config->types.size() >= max_archiver_types) return ConfigStatus::no_memory_types;
        config->types.emplace_back();
        ArchiverType& t = config->types.back();
        copy_limited(t.name, type_name_size, key.substr(1));
        set_signature(&t, value);
        return ConfigStatus::ok;
    }

    StringList* list = nullptr;
    if (zok::equal_ignoring_ascii_case(key, "ADD")) list = &config->add_list;
    else if (zok::equal_ignoring_ascii_case(key, "DEL")) list = &config->del_list;
    else if (zok::equal_ignoring_ascii_case(key, "SCAN")) list = &config->scan_list;
    else if (zok::equal_ignoring_ascii_case(key, "FILELIST")) list = &config->file_list_list;
    if (list) return list_append(list, value.c_str()) ? ConfigStatus::ok
                                                       : ConfigStatus::no_memory_list;
    if (zok::equal_ignoring_ascii_case(key, "ONERROR")) {
        config->abort_on_error = zok::equal_ignoring_ascii_case(value, "ABORT");
        return ConfigStatus::ok;
    }
    if (zok::equal_ignoring_ascii_case(key, "REPACKRATIO")) {
        config->repack_ratio = read_ratio(value);
        return ConfigStatus::ok;
    }

    if (config->types.empty()) return ConfigStatus::ok; // section keys before a section
    ArchiverType& t = config->types.back();
    if (zok::equal_ignoring_ascii_case(key, "PACK")) t.pack_command = value;
    else if (zok::equal_ignoring_ascii_case(key, "EXTR")) t.extract_command = value;
    else if (zok::equal_ignoring_ascii_case(key, "TEST")) t.test_command = value;
    else if (zok::equal_ignoring_ascii_case(key, "MASK")) copy_limited(t.mask, mask_size, value);
    return ConfigStatus::ok;
}

} // namespace

bool list_append(StringList* list, const char* text) {
    uint32_t length = uint32_t(std::strlen(text)) + 1;
    if (length > 0xFFFFFFFFu - list->used) return false;
    if (list->used + length > list->capacity) {
        uint64_t grown = uint64_t(list->capacity) * 2;
        if (grown < uint64_t(list->used) + length) grown = uint64_t(list->used) + length;
        if (grown < 256) grown = 256;
        if (grown > 0xFFFFFFFFu) grown = 0xFFFFFFFFu;
        void* bigger = std::realloc(list->block, size_t(grown));
        if (bigger == nullptr) return false;
        list->block = static_cast<char*>(bigger);
        list->capacity = uint32_t(grown);
    }
    std::memcpy(list->block + list->used, text, length);
    list->used += length;
    ++list->count;
    return true;
}

void list_rewind(StringList* list) {
    list->visited = 0;
    list->cursor = 0;
}

const char* list_next(StringList* list) {
    if (list->visited >= list->count) {
        list->visited = 0;
        list->cursor = 0;
        return nullptr;
    }
    const char* entry = list->block + list->cursor;
    list->cursor += uint32_t(std::strlen(entry)) + 1;
    ++list->visited;
    return entry;
}

void list_free(StringList* list) {
    std::free(list->block);
    *list = StringList{};
}

void release_comment_file(Config* config) {
    if (config->comment_file_reserved.empty()) return;
    platform::file_delete(config->comment_file_reserved.c_str());
    platform::keep_at_end(config->comment_file_slot);
    config->comment_file_reserved.clear();
    config->comment_file_slot = -1;
}

void config_free(Config* config) {
    release_comment_file(config);
    list_free(&config->add_list);
    list_free(&config->del_list);
    list_free(&config->scan_list);
    list_free(&config->file_list_list);
    *config = Config{};
}

namespace {

enum class NameTry { taken, ours, failed };

// Tries the names of templ in order until try_name takes one (ours) or
// cannot make one (failed); taken goes on to the next.
bool unique_name(const std::string& templ, std::string* out, NameTry (*try_name)(const char* name)) {
    out->clear();
    if (templ.size() < 6) return false;
    size_t start = templ.size() - 6;
    for (size_t i = start; i < templ.size(); ++i)
        if (zok::ascii_upper(templ[i]) != 'X') return false;
    std::string name = templ.substr(0, start) + "AA.AAA";
    char* s = &name[start];
    const int digits[5] = {0, 1, 3, 4, 5}; // the letters around the dot
    for (;;) {
        *out = name;
        switch (try_name(name.c_str())) {
        case NameTry::ours: return true;
        case NameTry::failed: return false;
        case NameTry::taken: break;
        }
        int k = 4;
        while (k >= 0 && s[digits[k]] == 'Z') s[digits[k--]] = 'A';
        if (k < 0) return false;
        ++s[digits[k]];
    }
}

NameTry result_of(platform::IoStatus status) {
    if (status == platform::IoStatus::ok) return NameTry::ours;
    return status == platform::IoStatus::exists ? NameTry::taken : NameTry::failed;
}

} // namespace

bool make_unique_name(const std::string& templ, std::string* out) {
    std::string name;
    bool found = unique_name(templ, &name, [](const char* candidate) {
        return platform::name_exists(candidate) ? NameTry::taken : NameTry::ours;
    });
    if (found) *out = name;
    return found;
}

bool make_unique_directory(const std::string& templ, std::string* out) {
    return unique_name(templ, out, [](const char* candidate) {
        return result_of(platform::make_directory(candidate));
    });
}

bool make_unique_file(const std::string& templ, std::string* out) {
    return unique_name(templ, out, [](const char* candidate) {
        platform::File f;
        NameTry result = result_of(platform::file_create_new(candidate, 0, &f));
        if (result == NameTry::ours) platform::file_close(&f);
        return result;
    });
}

bool make_comment_file_name(std::string* name) {
    std::string unique;
    if (!make_unique_file("$CMT$XXXXXX", &unique)) return false;
    *name = "../" + unique;
    return true;
}

ConfigStatus parse_config(const char* text, size_t size, Config* config,
                          CommentNameMaker make_name, size_t* line_number) {
    const char* end = size ? static_cast<const char*>(std::memchr(text, 0x1A, size)) : nullptr;
    if (end) size = size_t(end - text);
    std::string line;
    size_t i = 0, number = 0;
    while (i < size) {
        line.clear();
        ++number;
        if (line_number) *line_number = number;
        // Text mode: CR LF reads as LF, which is not counted.
        while (i < size) {
            char c = text[i++];
            if (c == '\n') break;
            if (c == '\r' && i < size && text[i] == '\n') continue;
            if (line.size() == longest_config_line) return ConfigStatus::line_too_long;
            line += c;
        }
        ConfigStatus status = handle_line(line, config, make_name);
        if (status != ConfigStatus::ok) return status;
    }
    close_section(config);
    return ConfigStatus::ok;
}

namespace {

void add_once(std::vector<std::string>* folders, const std::string& folder) {
    for (const std::string& known : *folders)
        if (known == folder) return;
    folders->push_back(folder);
}

// path as seen from folder: itself when absolute, else joined to folder,
// each leading ".." taking off the last part of folder.
std::string seen_from(const std::string& folder, const std::string& path) {
    if (platform::path_is_absolute(path)) return path;
    std::string base = folder, rest = path;
    while (rest.size() >= 3 && rest.compare(0, 2, "..") == 0 &&
           platform::is_path_separator(rest[2])) {
        base = platform::path_folder(base);
        rest.erase(0, 3);
    }
    return platform::path_join(base, rest);
}

} // namespace

std::vector<std::string> config_folders(const std::string& program_path,
                                        const std::string& installed_folder) {
    std::vector<std::string> folders;
    std::string here;
    if (platform::current_directory(&here)) add_once(&folders, here);
    std::string user;
    if (platform::user_config_directory(&user)) add_once(&folders, platform::path_join(user, "zok"));
    for (const std::string& system : platform::system_config_directories())
        add_once(&folders, platform::path_join(system, "zok"));
    add_once(&folders, "/etc/zok");
    std::string own = platform::path_folder(program_path);
    if (own.empty()) own = ".";
    if (!installed_folder.empty()) add_once(&folders, seen_from(own, installed_folder));
    add_once(&folders, own);
    return folders;
}

bool find_config_file(const std::vector<std::string>& folders, std::string* path) {
    for (const std::string& folder : folders) {
        std::string candidate = platform::path_join(folder, config_file_name);
        char found[4096];
        if (platform::resolve_name_ignoring_case(candidate.c_str(), found, sizeof found)) {
            *path = found;
            return true;
        }
    }
    return false;
}

ConfigStatus load_config(const std::string& path, Config* config, size_t* line_number) {
    platform::File f;
    if (platform::file_open_read(path.c_str(), &f) != platform::IoStatus::ok)
        return ConfigStatus::cannot_open;
    std::string text;
    char buffer[16384];
    for (;;) {
        size_t got = 0;
        if (platform::file_read(f, buffer, sizeof buffer, &got) != platform::IoStatus::ok) {
            platform::file_close(&f);
            return ConfigStatus::cannot_open;
        }
        if (got == 0) break;
        text.append(buffer, got);
    }
    platform::file_close(&f);
    ConfigStatus status =
        parse_config(text.data(), text.size(), config, make_comment_file_name, line_number);
    // The comment file was made here; its name is seen from a folder below.
    std::string here;
    const std::string& name = config->comment_file_name;
    if (!name.empty() && platform::current_directory(&here)) {
        config->comment_file_reserved = platform::path_join(here, platform::path_last_part(name));
        config->comment_file_slot = platform::remove_at_end(config->comment_file_reserved.c_str());
    }
    if (status != ConfigStatus::ok) return status;
    if (config->types.size() < 2) return ConfigStatus::too_few_types;
    return ConfigStatus::ok;
}

} // namespace zokconv
