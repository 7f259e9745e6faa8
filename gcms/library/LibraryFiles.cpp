#include "gcms/library/LibraryFiles.h"

#include "gcms/model/Exceptions.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace gcms {
namespace libraryfiles {

namespace {

std::string temporaryName(const std::string& target)
{
    static std::atomic<unsigned> counter(0);
    return target + ".part-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

} // namespace

void replaceFile(const std::string& target,
                 const std::function<void(const std::string& temporary)>& write,
                 const char* renameError)
{
    if (target.empty())
        throw IOException(renameError);
    const std::string temporary = temporaryName(target);
    try {
        write(temporary);
    } catch (...) {
        std::remove(temporary.c_str());
        throw;
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw IOException(renameError);
    }
}

} // namespace libraryfiles
} // namespace gcms
