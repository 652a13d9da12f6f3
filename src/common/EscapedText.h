#pragma once

#include <string>
#include <string_view>

// A text from outside the program (a controller's value) made safe to show in a log line: valid
// UTF-8 printable characters stay as they are; control characters (C0, DEL and C1) and bytes
// that are not valid UTF-8 are written as "\xNN" (C1 characters as "\u0080" .. "\u009F"), and a
// backslash as "\\", so that every escape reads back unambiguously.
std::string escapedText(std::string_view bytes);
