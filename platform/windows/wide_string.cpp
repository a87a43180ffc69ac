// wide_string.cpp - UTF-8 and UTF-16 in strings, for the parts of the
// Windows backend that zok and zokconv use; the self-extractors convert into
// fixed storage only (wide.cpp).
#include "platform/windows/wide.h"

namespace platform {
namespace windows_detail {

bool to_wide(const char* text, std::wstring* out) {
    out->clear();
    if (text[0] == '\0') return true;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (n <= 0) return false;
    out->resize(size_t(n));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, &(*out)[0], n);
    out->resize(size_t(n - 1));
    return true;
}

bool to_utf8(const wchar_t* text, size_t length, std::string* out) {
    out->clear();
    if (length == 0) return true;
    int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, int(length), nullptr, 0,
                                nullptr, nullptr);
    if (n <= 0) return false;
    out->resize(size_t(n));
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, int(length), &(*out)[0], n, nullptr,
                        nullptr);
    return true;
}

bool path_to_wide(const char* path, std::wstring* out) {
    if (!to_wide(path, out)) return false;
    for (wchar_t& c : *out)
        if (c == L'/') c = L'\\';
    return true;
}

} // namespace windows_detail
} // namespace platform
