// write_messages.h - what zok tells the user about the writer's statuses:
// the one place where a write::Failure becomes a message and an exit code.
//
// The writer (write/) reports what went wrong as a status with the path,
// system error or size it concerns; the words are the command line's.
#pragma once

#include <string>
#include <vector>

#include "write/collect.h"
#include "write/status.h"

namespace zok_cli {

// The message for a failure of the writer (never for Status::ok).
std::string failure_text(const zok::write::Failure& failure);

// Its exit code: a path that cannot be stored as given is a wrong command
// line, anything else a failure.
int failure_exit_code(const zok::write::Failure& failure);

// The warning for an input passed over.
std::string passed_over_text(const zok::write::PassedOver& input);

// The note that paths lost their fronts to be stored relative ("/",
// "../"), each named once.
std::string taken_off_text(const std::vector<std::string>& taken_off);

} // namespace zok_cli
