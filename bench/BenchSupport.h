#ifndef BENCH_BENCHSUPPORT_H
#define BENCH_BENCHSUPPORT_H

// Scratch space of the benchmarks that does not outlive the run.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchsupport {

// A folder of this process's own in the temporary folder, "<name>_<pid>",
// made at the first call and removed at exit. One per program.
inline const std::string& scratchFolder(const std::string& name)
{
    // Never destroyed: the exit handler runs after the statics are gone.
    static const std::string* folder = nullptr;
    if (!folder) {
        folder = new std::string(
            (std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()))).string());
        std::filesystem::create_directories(*folder);
        std::atexit([] { std::filesystem::remove_all(*folder); });
    }
    return *folder;
}

// A scan-cache base name of this process in $TMPDIR (or /tmp):
// "<bench>_<pid>_<name>".
inline std::string cacheBase(const std::string& bench, const std::string& name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + bench + "_" + std::to_string(::getpid()) + "_" + name;
}

// Removes the files of a scan cache, finished or left half-written.
inline void removeCache(const std::string& base)
{
    for (const char* suffix : {".bin", ".idx", ".bin.tmp", ".idx.tmp"})
        std::remove((base + suffix).c_str());
}

} // namespace benchsupport

#endif
