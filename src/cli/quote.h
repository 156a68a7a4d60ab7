// File names and command-line words in pulsegen-wav's messages, quoted as
// the GNU tools quote them in theirs (the "shell-escape-always" style), so
// that any name shows on one line and can be pasted back into a shell:
//
//   out.wav        -> 'out.wav'
//   it's here      -> "it's here"       (a ' and nothing a shell would expand)
//   it's $HOME     -> 'it'\''s $HOME'
//   a<newline>b    -> 'a'$'\n''b'
//   byte 0x01      -> ''$'\001'         (octal, three digits)
//
// Characters the C library calls printable under LC_CTYPE stay as they are
// (so a UTF-8 name stays readable under a UTF-8 locale); other bytes, and
// bytes that do not form a character, are written in octal.
//
// Windows (quote_win32.cpp): a name is shown as Windows shows one, in double
// quotes and whole ("C:\Users\Пётр\out.wav"); Say writes it to a console
// as UTF-16.
//
// Threads: any thread (reads LC_CTYPE, which the main thread sets once).
#pragma once

#include <string>
#include <string_view>

namespace cli {

std::string Quote(std::string_view text);

}  // namespace cli
