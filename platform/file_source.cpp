// file_source.cpp - positioned reads and the size of an open file, as a
// byte source.
#include "platform/file_source.h"

namespace platform {

namespace {

bool file_read_at_source(void* context, uint64_t position, void* buffer, size_t size,
                         size_t* got) {
    return file_read_at(*static_cast<File*>(context), position, buffer, size, got) == IoStatus::ok;
}

bool file_size_source(void* context, uint64_t* size) {
    return file_size(*static_cast<File*>(context), size) == IoStatus::ok;
}

} // namespace

zok::ByteSource file_source(File* file) { return {file_read_at_source, file_size_source, file}; }

} // namespace platform
