/*
 * Replaces a file in one step: the caller writes a temporary file in the same folder, which is
 * then renamed over the target, so a reader finds either the old content or the new one.
 */
#include "gcms/library/LibraryFiles.h"

#include "gcms/model/Exceptions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>

namespace gcms {
namespace libraryfiles {

namespace {

// The process id keeps concurrent processes apart, the atomic counter concurrent calls within one
// process.
std::string temporaryName(const std::string& target)
{
    static std::atomic<unsigned> counter(0);
    return target + ".part-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

} // namespace

void replaceFile(const std::string& target,
                 const std::function<void(const std::string& temporary)>& write,
                 const char* openError, const char* renameError)
{
    if (target.empty())
        throw IOException(openError);
    // Renaming over a link would replace the link, not the file it names.
    std::string file = target;
    std::error_code error;
    if (std::filesystem::is_symlink(target, error) && std::filesystem::exists(target, error)) {
        const std::filesystem::path resolved = std::filesystem::canonical(target, error);
        if (!error)
            file = resolved.string();
    }
    struct stat existing;
    const bool exists = ::stat(file.c_str(), &existing) == 0;
    if (exists && (S_ISDIR(existing.st_mode) || ::access(file.c_str(), W_OK) != 0))
        throw IOException(openError);

    // Built from the resolved name, so that the rename stays within one folder.
    const std::string temporary = temporaryName(file);
    try {
        write(temporary);
    } catch (...) {
        std::remove(temporary.c_str());
        throw;
    }
    // The new file got default permissions; the old mode bits are copied before the rename puts it
    // in place.
    if (exists)
        ::chmod(temporary.c_str(), existing.st_mode & 07777);
    if (std::rename(temporary.c_str(), file.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw IOException(renameError);
    }
}

} // namespace libraryfiles
} // namespace gcms
