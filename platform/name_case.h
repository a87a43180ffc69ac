// name_case.h - finding a file the way DOS did, regardless of letter case.
#pragma once

#include <cstddef>

namespace platform {

// When path names nothing, looks in its directory for a name that differs
// from its last component only in ASCII letter case. True and the path of
// that name in out (capacity bytes) when there is one; the exact name when
// it exists. False when neither exists or the result does not fit.
bool resolve_name_ignoring_case(const char* path, char* out, size_t capacity);

} // namespace platform
