#ifndef GCMS_LIBRARY_LIBRARYFILES_H
#define GCMS_LIBRARY_LIBRARYFILES_H

// Writing a library file without ever leaving it half-written. Internal to
// gcms/library.

#include <functional>
#include <string>

namespace gcms {
namespace libraryfiles {

// Calls `write` with the name of a new temporary file beside `target` and
// renames that file over the target when `write` returns. When `write`
// throws, or the rename fails (IOException `renameError`), the temporary file
// is removed and the target is left as it was.
//
// The target is treated as a file opened for writing would be: an empty
// name, a folder or an existing file that may not be written throws
// IOException `openError` before anything is written; a symbolic link is
// written through to the file it names; a replaced file keeps its
// permissions.
void replaceFile(const std::string& target,
                 const std::function<void(const std::string& temporary)>& write,
                 const char* openError, const char* renameError);

} // namespace libraryfiles
} // namespace gcms

#endif
