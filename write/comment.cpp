// comment.cpp - choosing between the stored and the packed comment.
//
// The comment is packed on its own, as a stream of its own, with the level
// of the entries; it is kept packed only when that saves bytes, since a
// reader unpacks either form.
#include "write/comment.h"

#include <memory>
#include <vector>

#include "pack/pack.h"

namespace zok::write {

bool set_comment(ArchiveOptions* options, const std::string& text, int level) {
    options->comment = text;
    options->comment_method = method_stored;
    options->comment_data.clear();
    if (!text.empty() && level > 0) {
        std::unique_ptr<pack::Packer> packer(new pack::Packer());
        pack::PackOptions pack_options;
        pack_options.level = level;
        std::vector<uint8_t> packed;
        pack::pack_item(packer.get(), reinterpret_cast<const uint8_t*>(text.data()), text.size(), false,
                        pack_options, &packed);
        if (packed.size() < text.size()) {
            options->comment_method = pack::pack_method_byte(level);
            options->comment_data = std::move(packed);
        }
    }
    return comment_kept_size(*options) <= longest_comment_block;
}

size_t comment_kept_size(const ArchiveOptions& options) {
    return options.comment_method == method_stored ? options.comment.size() : options.comment_data.size();
}

} // namespace zok::write
