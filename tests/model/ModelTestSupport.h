#ifndef TESTS_MODEL_MODELTESTSUPPORT_H
#define TESTS_MODEL_MODELTESTSUPPORT_H

// Helpers the model tests share: a byte encoder of their own, temporary
// files, compounds from lists and exception messages.

#include "gcms/model/Compound.h"
#include "gcms/model/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace modeltest {

// Little-endian encoder of the tests' own, so that layouts are checked
// against bytes built independently of the writers under test.
struct Bytes {
    std::string data;
    template <typename T>
    Bytes& put(T value)
    {
        std::uint64_t raw = 0;
        std::memcpy(&raw, &value, sizeof(T));
        for (std::size_t i = 0; i < sizeof(T); ++i)
            data.push_back(static_cast<char>((raw >> (8 * i)) & 0xff));
        return *this;
    }
    // u32 length, then the bytes.
    Bytes& text(const std::string& s)
    {
        put<std::uint32_t>(static_cast<std::uint32_t>(s.size()));
        data += s;
        return *this;
    }
};

// The process id keeps runs of the same test in parallel apart.
inline std::string tempPath(const std::string& prefix, const std::string& name)
{
    return testing::TempDir() + prefix + "_" + std::to_string(::getpid()) + "_" + name;
}

inline bool fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// The message of the SpectrumException f throws, or "no exception".
template <typename F>
std::string messageOf(F f)
{
    try {
        f();
    } catch (const gcms::SpectrumException& e) {
        return e.getMessage();
    }
    return "no exception";
}

// Deletes the objects of a list the code under test handed over.
template <typename T>
struct FreeAll {
    std::vector<T*>& v;
    ~FreeAll()
    {
        for (T* p : v)
            delete p;
    }
};

inline std::unique_ptr<gcms::Compound<int, float> > makeCompound(const std::vector<float>& ions,
                                                                const std::vector<int>& values, double rt = 10.0)
{
    return std::unique_ptr<gcms::Compound<int, float> >(
        new gcms::Compound<int, float>(rt, new std::vector<int>(values), new std::vector<float>(ions), 1.0f));
}

} // namespace modeltest

#endif
