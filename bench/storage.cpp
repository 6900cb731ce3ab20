// Storage figures: mounting a pf3 archive of 100,000 entries, looking names up in it, and
// reading a 64 MiB entry compared with plain fread of the same bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/File.h"
#include "storage/PackArchive.h"

namespace {

using namespace corvane;

constexpr int ENTRY_COUNT = 100000;
constexpr std::size_t BIG_SIZE = 64u << 20;

std::string EntryName(int i) {
    char name[64];
    std::snprintf(name, sizeof name, "data\\folder%03d\\file%06d.png", i % 500, i);
    return name;
}

// Builds the archives once per run in a scratch folder and points storage at it.
const std::string& Fixture() {
    static const std::string folder = [] {
        const auto path = std::filesystem::temp_directory_path() / "corvane_bench_storage";
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        std::string error;
        CPackWriter many(PACK_VERSION::PF3);
        for (int i = 0; i < ENTRY_COUNT; ++i)
            many.Add(EntryName(i), std::vector<std::uint8_t>(16, 1));
        if (many.Write((path / "root.pfs").string(), error))
            std::fprintf(stderr, "%s\n", error.c_str());
        CPackWriter big(PACK_VERSION::PF3);
        std::vector<std::uint8_t> bytes(BIG_SIZE);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7);
        big.Add("movie\\big.mja", std::move(bytes));
        if (big.Write((path / "big.pfs").string(), error))
            std::fprintf(stderr, "%s\n", error.c_str());
        return path.string();
    }();
    storage::SetDataFolder(folder);
    return folder;
}

void BM_MountPf3With100kEntries(benchmark::State& state) {
    Fixture();
    for (auto _ : state) {
        // Dropping the previous table is not part of mounting.
        state.PauseTiming();
        storage::Reset();
        state.ResumeTiming();
        if (CPackFile::MountMain("root.pfs")) state.SkipWithError("mount failed");
    }
    state.counters["entries"] = ENTRY_COUNT;
}
BENCHMARK(BM_MountPf3With100kEntries)->Unit(benchmark::kMillisecond);

std::vector<std::string> AllNames() {
    std::vector<std::string> names;
    for (int i = 0; i < ENTRY_COUNT; ++i) names.push_back(EntryName((i * 7919) % ENTRY_COUNT));
    return names;
}

// The index look-up alone, names in scattered order.
void BM_LookUpNameInIndex(benchmark::State& state) {
    Fixture();
    storage::Reset();
    CPackFile::MountMain("root.pfs");
    const std::vector<std::string> names = AllNames();
    CPackFile::CHeader header;
    for (auto _ : state) {
        for (const std::string& name : names) {
            if (CPackFile::FindEntry("root.pfs", name, header)) state.SkipWithError("missing");
            benchmark::DoNotOptimize(header.offset);
        }
    }
    state.SetItemsProcessed(state.iterations() * ENTRY_COUNT);
}
BENCHMARK(BM_LookUpNameInIndex)->Unit(benchmark::kMillisecond);

// A whole open by name: the loose-file probe, then the primary pack's index.
void BM_OpenByNameFromPrimaryPack(benchmark::State& state) {
    Fixture();
    storage::Reset();
    storage::SetPrimaryPackPath("root.pfs");
    const std::vector<std::string> names = AllNames();
    CCorvanePackFile file;
    for (auto _ : state) {
        for (const std::string& name : names) {
            if (file.Open(name)) state.SkipWithError("missing");
        }
    }
    storage::SetPrimaryPackPath("");
    state.SetItemsProcessed(state.iterations() * ENTRY_COUNT);
}
BENCHMARK(BM_OpenByNameFromPrimaryPack)->Unit(benchmark::kMillisecond);

// Reading a 64 MiB entry, timed against fread of the same bytes in the same iteration. The one
// that runs second in an iteration finds the buffer and caches warmer, so the order alternates.
void BM_Read64MiBEntry(benchmark::State& state) {
    const std::string folder = Fixture();
    storage::Reset();
    storage::SetPrimaryPackPath("big.pfs");
    std::vector<std::uint8_t> buffer(BIG_SIZE);
    CPackFile::CHeader header;
    CPackFile::MountMain("big.pfs");
    CPackFile::FindEntry("big.pfs", "movie\\big.mja", header);
    const auto seconds = [](auto&& read) {
        const auto start = std::chrono::steady_clock::now();
        read();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const auto ours = [&] {
        CCorvanePackFile file;
        if (file.Open("movie\\big.mja") || file.Read(buffer.data(), BIG_SIZE) != BIG_SIZE) {
            state.SkipWithError("read failed");
        }
    };
    const auto plain = [&] {
        std::FILE* file = std::fopen((folder + "/big.pfs").c_str(), "rb");
        if (!file || std::fseek(file, header.offset, SEEK_SET) != 0 ||
            std::fread(buffer.data(), 1, BIG_SIZE, file) != BIG_SIZE) {
            state.SkipWithError("fread failed");
        }
        if (file) std::fclose(file);
    };
    // The first read of the file after the fixture was written may still go to the disk.
    ours();
    plain();
    double oursTotal = 0;
    double freadTotal = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        double oursTime = 0;
        if (oursFirst) {
            oursTime = seconds(ours);
            freadTotal += seconds(plain);
        } else {
            freadTotal += seconds(plain);
            oursTime = seconds(ours);
        }
        oursFirst = !oursFirst;
        oursTotal += oursTime;
        state.SetIterationTime(oursTime);
    }
    storage::SetPrimaryPackPath("");
    state.counters["ours_ms"] = 1000 * oursTotal / double(state.iterations());
    state.counters["fread_ms"] = 1000 * freadTotal / double(state.iterations());
    // Above 1 when our read is faster than fread.
    state.counters["ratio_to_fread"] = freadTotal / oursTotal;
    state.SetBytesProcessed(state.iterations() * std::int64_t(BIG_SIZE));
}
BENCHMARK(BM_Read64MiBEntry)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
