// Reading the source file and writing the destination file; every failure is
// a FileFailure, which the driver reports.
#pragma once

#include <functional>
#include <string>
#include <span>

#include "base/writer.h"

namespace quorvel {

// Reads the whole content of the file at path into memory that room(n)
// gives for n bytes; the text fills at most n - 1 of them, so one byte after
// it stays free. A file longer than its size said (or one without a size)
// asks room again for more and has what was read copied over; memory given
// earlier stays the caller's. Gives the text. Throws FileFailure (operation
// "openFile") when the file cannot be opened or read.
std::span<char> readFile(const std::string& path, const std::function<char*(std::size_t)>& room);

// Writes what print puts into the writer to the file at path. A regular file
// (or a path where nothing is yet) is replaced only once the whole text is
// written, through a temporary file beside it; a symbolic link is followed
// to the file it names. Anything else, a device or a pipe, is opened with
// truncation and written in place, and so is a regular file that a rename
// could not replace: a mount point, or a file of another owner in a sticky
// folder. The file that standard output or error writes to, under any name,
// is written through that descriptor at its offset, after flushConsole()
// has sent on what was printed before, and is neither reopened nor closed.
// Throws FileFailure when the file cannot be opened, written, closed or
// replaced (an exception from print passes through); a replaced file is then
// left as it was, one written in place holds what was written.
void writeFile(const std::string& path, const std::function<void(Writer&)>& print,
               const std::function<void()>& flushConsole = {});

}  // namespace quorvel
