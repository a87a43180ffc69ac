// write_messages.cpp - the messages of the writer's statuses, one case each.
#include "tools/zok/write_messages.h"

#include "tools/zok/report.h"

namespace zok_cli {

using zok::write::Status;

// Turns the results of a run into English text and an exit code, printing nothing itself. A run
// that stops leaves one Failure, which gives both its message and its exit code; inputs skipped
// along the way, and path fronts removed, get texts of their own while the run goes on. The
// functions keep no state and can be called in any order.
std::string failure_text(const zok::write::Failure& f) {
    const std::string& name = f.name;
    const std::string io = platform::io_status_text(f.io);
    const std::string size = std::to_string(f.size);
    // There is no default, so a status without a case falls out of the switch to the last return.
    switch (f.status) {
    case Status::ok: return "no error";
    case Status::path_empty: return name + ": not stored: an empty path";
    case Status::cannot_read_directory: return "cannot read directory " + name + ": " + io;
    case Status::cannot_read: return "cannot read " + name + ": " + io;
    // The walk refuses sizes above 0xFFFFFFFF, which is 4 GiB - 1 byte.
    case Status::input_too_large: return name + ": too large for an archive (at most 4 GiB - 1 byte)";
    // The reading loop stops once the total passes longest_entry, 0x7FFFFFFF, so 2147483648 bytes
    // is the first size refused.
    case Status::input_grew:
        return name + " grew to 2 GiB or more while it was read; an entry holds less";
    case Status::input_changed: return name + " changed while it was read";
    case Status::cannot_spool:
        return "cannot hold the packed data of " + name + " in a scratch file: " + io;
    case Status::cannot_read_spool: return "cannot read back the packed data: " + io;
    case Status::no_volume_name: return "no name for the volume after " + name;
    case Status::archive_exists: return name + " exists; zok a makes new archives";
    case Status::cannot_create: return "cannot create " + name + ": " + io;
    case Status::cannot_write: return "cannot write " + name + ": " + io;
    case Status::archive_too_large: return name + ": the archive would be larger than 4 GiB";
    // The 79 is written out here, so it must be changed by hand if the record's limit changes.
    case Status::name_not_recordable:
        return "the name of " + name +
               " does not fit the authenticity record (at most 79 code page 437 characters)";
    case Status::cannot_read_back: return "cannot read back " + name + ": " + io;
    case Status::cannot_set_permissions:
        return "cannot give " + name + " the permissions it had: " + io;
    case Status::cannot_make_executable: return "cannot make " + name + " executable: " + io;
    case Status::appeared_meanwhile: return name + " appeared while it was written; left as it is";
    case Status::volume_too_small:
        return "volume size " + size + " is too small: a volume cannot hold the header of " + name +
               " with enough of its data";
    case Status::volume_too_small_for_headers:
        return "volume size " + size + " is too small for the stub and the archive's headers";
    }
    return "unknown error";
}

int failure_exit_code(const zok::write::Failure& f) {
    switch (f.status) {
    case Status::ok: return exit_ok;
    case Status::path_empty: return exit_usage;
    // A status added later lands here unless it gets its own case.
    default: return exit_failure;
    }
}

std::string passed_over_text(const zok::write::PassedOver& input) {
    using zok::write::PassOver;
    std::string why;
    // Each case only fills in the reason; the path in front is added once, at the end.
    switch (input.reason) {
    case PassOver::cannot_look: why = platform::io_status_text(input.io); break;
    case PassOver::symbolic_link: why = "a symbolic link"; break;
    // Found by device and inode among the folders on the way down, and only when links are
    // followed.
    case PassOver::link_loop: why = "a symbolic link to a folder that holds it"; break;
    case PassOver::broken_link: why = "a symbolic link that leads to nothing"; break;
    case PassOver::special_file:
        why = "not a regular file or directory (a device, a pipe or a socket)";
        break;
    case PassOver::name_not_cp437:
        why = "the name has no code page 437 form (archive names hold only code page 437 "
              "characters and no '\\')";
        break;
    case PassOver::name_is_drive: why = "the name would be extracted as a drive letter"; break;
    // name_size counts the bytes of the converted name, not of the UTF-8 path shown in front.
    case PassOver::name_too_long:
        why = "the name is too long for an archive (" + std::to_string(input.name_size) +
              " bytes, at most " + std::to_string(zok::write::longest_name) + ")";
        break;
    }
    return input.disk_path + ": not stored: " + why;
}

std::string taken_off_text(const std::vector<std::string>& taken_off) {
    std::string fronts;
    for (size_t i = 0; i < taken_off.size(); ++i) {
        // The last separator is " and ", earlier ones ", ": three fronts a, b, c give "a", "b" and
        // "c"; two give "a" and "b"; one gets none.
        if (i > 0) fronts += i + 1 == taken_off.size() ? " and " : ", ";
        fronts += "\"" + taken_off[i] + "\"";
    }
    // Call this only with a non-empty list, since the note is built either way.
    return "note: " + fronts + " taken off the front of the names stored";
}

} // namespace zok_cli
