#pragma once

#include <cstddef>
#include <string>

namespace lorvenk::run {

// A name or a word from outside as the tool shows it, in the results entry's command line and
// in every message and echo on the console: a newline, a return and a tab as \n, \r and \t,
// the backslash as \\, every other control byte (C0, DEL, and a C1 control written in UTF-8)
// as a three-digit octal escape. So a file name can neither start a line of its own nor reach
// the terminal as a command. Any other byte stays as it is.
void append_shown_name(std::string& out, const char* name);

// The same as a string; nullptr shows as nothing.
std::string shown_name(const char* name);

// The same into `out`, cut to `size` bytes with its end; allocates nothing.
void copy_shown_name(char* out, std::size_t size, const char* name);

} // namespace lorvenk::run
