// file_source.h - an open file as the archive reader's byte source.
//
// The source reads the File it is given through positioned reads, so a
// program that closes a volume and opens the next one into the same File
// keeps the same source.
#pragma once

#include "archive/byte_source.h"
#include "platform/file.h"

namespace platform {

// A source over *file, which must outlive it.
zok::ByteSource file_source(File* file);

} // namespace platform
