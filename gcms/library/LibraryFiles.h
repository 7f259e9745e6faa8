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
// is removed and the target is left as it was. An empty target throws
// IOException `renameError` before anything is written.
void replaceFile(const std::string& target,
                 const std::function<void(const std::string& temporary)>& write,
                 const char* renameError);

} // namespace libraryfiles
} // namespace gcms

#endif
