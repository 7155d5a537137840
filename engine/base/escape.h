// Texts from outside input (names and ids read from a disc image, mod and pack texts, pad logs)
// printed to the player's terminal. A control byte in them could move the cursor, retitle the
// window or start any other terminal escape sequence, so every such text is passed through
// EscapeControls before it is printed.
#pragma once

#include <string>
#include <string_view>

namespace orvo::text {

// The text with every control byte written out: tab, line feed and carriage return as "\t",
// "\n" and "\r", other bytes below 0x20, DEL and the C1 controls (U+0080 to U+009F in UTF-8, or
// bytes 0x80 to 0x9F that are not part of a UTF-8 character) as "\xNN"; a byte that does not
// belong to a well-formed UTF-8 character is written as "\xNN" too. Everything else is kept,
// so plain ASCII and UTF-8 text come back unchanged.
std::string EscapeControls(std::string_view text);

// As EscapeControls, but line feeds and tabs are kept: what the line writers of standard error
// (orvo::notice) do to every line, so no outside text ever reaches the terminal as a control
// sequence, whichever line it is printed in. Text without such bytes comes back unchanged.
std::string EscapeForTerminal(std::string_view text);

// Whether EscapeForTerminal would change the text.
bool NeedsTerminalEscape(std::string_view text);

}  // namespace orvo::text
