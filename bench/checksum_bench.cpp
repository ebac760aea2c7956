// checksum_bench: hashing a file while reading it, in the job thread (inline) against beside it
// (HashPipeline), on a file in the page cache, so that what is measured is the hashing and the
// hand-offs, not the medium.
//
//   checksum_bench FILE [--benchmark_...]
//
// FILE: any large file (bench/run.sh data makes two 1 GiB ones); it is read once before the
// measurements to bring it into the cache. Each case reads FILE from start to end through the
// engine's file services with 4 KiB or 2 MiB requests:
//   Read          reading alone, into the job's buffer: the floor
//   Hash          hashing alone, of one buffer over and over (no reading): the other floor
//   Inline        reading into the job's buffer and hashing each read before the next
//   Pipeline      reading into the pipeline's ring, hashed on its thread
//   PipelineCopy  reading into the job's buffer and copying each read into the ring
// Time is wall-clock; CPU is the whole process's (both of the pipeline's threads), so that the
// cost of the hand-offs shows even when no second CPU is free for the overlap.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "checksums/digest.h"
#include "checksums/hash_pipeline.h"
#include "platform/file_services.h"
#include "platform/read_buffers.h"

namespace {

using vellum::DigestAlgorithm;

std::string g_path;
std::int64_t g_size = 0;

enum Mode { kRead, kHash, kInline, kPipeline, kPipelineCopy };

constexpr DigestAlgorithm kAlgorithms[] = {DigestAlgorithm::Md5, DigestAlgorithm::Sha1,
                                           DigestAlgorithm::Sha256, DigestAlgorithm::Sha512};

void* BufferFor(std::uint32_t request) {
    return request == vellum::kBigBufferSize ? static_cast<void*>(vellum::BigBuffer)
                                             : static_cast<void*>(vellum::SmallBuffer);
}

std::unique_ptr<vellum::OpenFile> Open() {
    return vellum::PlatformFileServices().OpenForReading(g_path, vellum::ReadMode::Cached);
}

void ReadOnly(std::uint32_t request) {
    const auto file = Open();
    void* buffer = BufferFor(request);
    while (file->Read(buffer, request) == request) {
    }
}

void HashOnly(vellum::Digest& digest, std::uint32_t request) {
    const void* buffer = BufferFor(request);
    for (std::int64_t done = 0; done < g_size; done += request) digest.Update(buffer, request);
    benchmark::DoNotOptimize(digest.FinalHex());
}

void Inline(vellum::Digest& digest, std::uint32_t request) {
    const auto file = Open();
    void* buffer = BufferFor(request);
    std::uint32_t n = 0;
    do {
        n = file->Read(buffer, request);
        digest.Update(buffer, n);
    } while (n == request);
    benchmark::DoNotOptimize(digest.FinalHex());
}

void Pipeline(vellum::HashPipeline& pipeline, DigestAlgorithm algorithm, std::uint32_t request,
              bool copy) {
    const auto file = Open();
    void* buffer = BufferFor(request);
    pipeline.Begin({algorithm});
    std::uint32_t n = 0;
    do {
        std::byte* space = pipeline.Acquire(request);
        if (copy) {
            n = file->Read(buffer, request);
            std::memcpy(space, buffer, n);
        } else {
            n = file->Read(space, request);
        }
        pipeline.Submit(n);
    } while (n == request);
    benchmark::DoNotOptimize(pipeline.End());
}

void BM_Checksum(benchmark::State& state) {
    const auto mode = static_cast<Mode>(state.range(0));
    const DigestAlgorithm algorithm = kAlgorithms[state.range(1)];
    const auto request = static_cast<std::uint32_t>(state.range(2));
    vellum::Digest digest(algorithm);
    vellum::HashPipeline pipeline;
    for (auto _ : state) {
        switch (mode) {
            case kRead:
                ReadOnly(request);
                break;
            case kHash:
                HashOnly(digest, request);
                break;
            case kInline:
                Inline(digest, request);
                break;
            case kPipeline:
                Pipeline(pipeline, algorithm, request, false);
                break;
            case kPipelineCopy:
                Pipeline(pipeline, algorithm, request, true);
                break;
        }
    }
    static const char* const kModes[] = {"Read", "Hash", "Inline", "Pipeline", "PipelineCopy"};
    state.SetLabel(std::string(kModes[mode]) + " " +
                   (mode == kRead ? "-" : vellum::DigestName(algorithm)) + " " +
                   (request == vellum::kBigBufferSize ? "2MiB" : "4KiB"));
    state.SetBytesProcessed(state.iterations() * g_size);
}

void Cases(benchmark::internal::Benchmark* b) {
    for (const std::int64_t request : {vellum::kSmallBufferSize, vellum::kBigBufferSize}) {
        b->Args({kRead, 0, request});
        for (std::int64_t algorithm = 0; algorithm < 4; ++algorithm) {
            for (const Mode mode : {kHash, kInline, kPipeline, kPipelineCopy}) {
                b->Args({mode, algorithm, request});
            }
        }
    }
}

BENCHMARK(BM_Checksum)
    ->ArgNames({"mode", "algorithm", "request"})
    ->Apply(Cases)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: checksum_bench FILE [--benchmark_...]\n");
        return 2;
    }
    g_path = argv[1];
    try {
        g_size = Open()->Size();
        ReadOnly(vellum::kBigBufferSize);  // into the cache
    } catch (const std::exception& e) {
        std::fprintf(stderr, "checksum_bench: %s\n", e.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
