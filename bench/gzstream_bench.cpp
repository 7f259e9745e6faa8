// Throughput of the gzip streams against zlib called directly with large
// chunks, to show what the small stream buffer costs.

#include "gcms/model/GzStream.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// 4 MiB (4194304 bytes) of uncompressed data, small enough for the unsigned lengths that gzwrite
// and gzread take.
const std::size_t kSize = 4u << 20;

// Record-like data: repeating structure with varying numbers.
std::string sampleData()
{
    std::string data(kSize, '\0');
    std::uint32_t state = 7u;
    for (std::size_t i = 0; i < kSize; ++i) {
        // A fixed seed and unsigned arithmetic, which wraps modulo 2^32, give the same bytes in
        // every run.
        state = state * 1103515245u + 12345u;
        // Of 16 bytes, the first eight are the constant run 0 to 7 and the other eight are
        // pseudo-random values from 0 to 15. They come from bits 24 to 27 because the low bits of
        // such a generator repeat after short periods.
        data[i] = (i % 16 < 8) ? static_cast<char>(i % 16) : static_cast<char>((state >> 24) & 0x0f);
    }
    return data;
}

std::string benchPath()
{
    // The process id keeps simultaneous runs apart. Within one run the benchmarks share this path,
    // so each removes the file when done.
    return "/tmp/gzstream_bench_" + std::to_string(::getpid()) + ".gz";
}

// The sample written through the stream, for the read benchmarks.
std::string writtenSample()
{
    const std::string data = sampleData();
    const std::string path = benchPath();
    ogzstream out(path.c_str());
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // The stream is destroyed on return, before the caller opens the path for reading.
    return path;
}

void BM_OgzstreamWrite(benchmark::State& state)
{
    const std::string data = sampleData();
    const std::string path = benchPath();
    for (auto _ : state) {
        ogzstream out(path.c_str());
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        // Closed inside the loop so that finishing the file is timed, as gzclose is in the direct
        // variant, and so that the check below comes after it.
        out.close();
        if (!out)
            state.SkipWithError("write failed");
    }
    // Throughput refers to uncompressed bytes, not to the size of the file, in the read benchmarks
    // as well.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
    std::remove(path.c_str());
}

void BM_GzwriteDirect(benchmark::State& state)
{
    const std::string data = sampleData();
    const std::string path = benchPath();
    for (auto _ : state) {
        gzFile f = gzopen(path.c_str(), "wb");
        gzwrite(f, data.data(), static_cast<unsigned>(data.size()));
        gzclose(f);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
    std::remove(path.c_str());
}

void BM_IgzstreamRead(benchmark::State& state)
{
    const std::string path = writtenSample();
    // Allocated once outside the loop, so only opening, decompressing and closing are timed.
    std::string back(kSize, '\0');
    for (auto _ : state) {
        igzstream in(path.c_str());
        in.read(&back[0], static_cast<std::streamsize>(kSize));
        if (static_cast<std::size_t>(in.gcount()) != kSize)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
    std::remove(path.c_str());
}

void BM_GzreadDirect(benchmark::State& state)
{
    const std::string path = writtenSample();
    std::string back(kSize, '\0');
    for (auto _ : state) {
        // Reopening starts again at the first byte; the stream variant also opens the file per
        // iteration, which keeps the two comparable.
        gzFile f = gzopen(path.c_str(), "rb");
        gzread(f, &back[0], static_cast<unsigned>(kSize));
        gzclose(f);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
    std::remove(path.c_str());
}

} // namespace

// Registration order is run order, so each stream result is followed by its direct zlib
// counterpart.
BENCHMARK(BM_OgzstreamWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GzwriteDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IgzstreamRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GzreadDirect)->Unit(benchmark::kMillisecond);
