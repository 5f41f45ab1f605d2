// The running program's file and its command line, as the system gives them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv {

// The path of the running program's file, or `fallback` if the system does not tell it.
std::string ProgramPath(std::string_view fallback);

// The last part of `path`, after its directories, as this system separates them: at "/" on
// Linux; at "\", "/" or a drive's ":" on Windows.
std::string_view FileNameOf(std::string_view path);

// The arguments after the program's own name, in UTF-8. On Linux they are `argv` as it is; on
// Windows they are read from the wide-character command line, since `argv` holds them in the
// ANSI code page, which cannot hold every character of a file name.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// On Windows, a program without a console of its own (a desktop program) that is started from a
// console attaches to it, so that Ctrl+C there ends it, and writes its help, version and reports
// there, as a console program would, unless its output goes elsewhere already. On Linux the
// standard streams and the terminal are always the starter's; nothing is done.
void UseStartingConsole();

}  // namespace zv
