// Save and load of the default settings, plain and enciphered, and SetValue
// with and without automatic saving. Each figure is also given as a ratio to a
// reference measured in the same run: the crash-safe write (new file, fsync,
// rename) of the same number of bytes for saves, a plain read of the file for
// loads.

#include "app/settings/atomic_file.h"
#include "app/settings/settings_cipher.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_table.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdlib.h>
#include <string>
#include <utility>

namespace {

using namespace quillet;

struct Folder {
    Folder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qsettings-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
            ::setenv(var, path.c_str(), 1);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

Folder& Temp() {
    static Folder folder;
    return folder;
}

SettingsCipher& Cipher() {
    static SettingsCipher* cipher = [] {
        auto* c = new SettingsCipher;
        std::uint8_t material[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        (void)c->SetKeyMaterial(material, 16);
        (void)c->DeriveKey();
        return c;
    }();
    return *cipher;
}

// A store holding the defaults, saved once to `path`, automatic saving off.
void Prepare(SettingsStore& store, const std::filesystem::path& path, bool encrypted) {
    if (encrypted)
        (void)store.AttachCipher(&Cipher());
    (void)WriteDefaultSettings(store, path, u"/usr/lib/quillet/bin/");
    (void)store.DisableAutoSave();
}

void BM_SaveDefaults(benchmark::State& state) {
    const bool encrypted = state.range(0) != 0;
    const auto path = Temp().path / "save.dat";
    SettingsStore store("bench-save", false);
    Prepare(store, path, encrypted);
    for (auto _ : state) {
        if (!store.Save(path))
            state.SkipWithError("save failed");
    }
    state.SetLabel(encrypted ? "encrypted" : "plain");
}
BENCHMARK(BM_SaveDefaults)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ReferenceAtomicWrite(benchmark::State& state) {
    const auto path = Temp().path / "reference.dat";
    SettingsStore store("bench-ref", false);
    Prepare(store, path, false);
    const std::vector<std::uint8_t> bytes = *store.SaveToBytes();
    const std::span<const std::uint8_t> parts[] = {bytes};
    for (auto _ : state) {
        if (!ReplaceFileAtomically(path, parts).Ok())
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_ReferenceAtomicWrite)->Unit(benchmark::kMicrosecond);

void BM_LoadDefaults(benchmark::State& state) {
    const bool encrypted = state.range(0) != 0;
    const auto path = Temp().path / (encrypted ? "load-enc.dat" : "load.dat");
    {
        SettingsStore writer("bench-load-w", false);
        Prepare(writer, path, encrypted);
    }
    SettingsStore store("bench-load", false);
    if (encrypted)
        (void)store.AttachCipher(&Cipher());
    for (auto _ : state) {
        if (!store.Load(path, true))
            state.SkipWithError("load failed");
    }
    state.SetLabel(encrypted ? "encrypted" : "plain");
}
BENCHMARK(BM_LoadDefaults)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ReferenceRead(benchmark::State& state) {
    const auto path = Temp().path / "load.dat";
    {
        SettingsStore writer("bench-read-w", false);
        Prepare(writer, path, false);
    }
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_ReferenceRead)->Unit(benchmark::kMicrosecond);

// One automatic save per SetValue (what every single setting change costs),
// against the same change inside a batch with automatic saving off. The store
// is the application's: named mutex, shared block and cipher.
void BM_SetValue(benchmark::State& state) {
    const bool autoSave = state.range(0) != 0;
    const auto path = Temp().path / "set.dat";
    SettingsStore store("bench-set");
    Prepare(store, path, true);
    if (autoSave)
        (void)store.EnableAutoSave(path);
    std::int32_t value = 0;
    for (auto _ : state) {
        if (!store.SetInt32("OPTIONS", "MaxPacketsInMem", ++value))
            state.SkipWithError("set failed");
    }
    state.SetLabel(autoSave ? "automatic save" : "batched");
}
BENCHMARK(BM_SetValue)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Keeps the times per iteration of every run, to print the ratios. Saves wait
// for the disk in fsync, so their real time follows the disk's load; the CPU
// time ratio is the steadier figure.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            times_[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto ratio = [&](const char* what, const char* reference) {
            auto a = times_.find(what);
            auto b = times_.find(reference);
            if (a != times_.end() && b != times_.end() && b->second.first > 0 &&
                b->second.second > 0)
                std::printf("%-20s %9.2f x (real) %9.2f x (cpu) %s\n", what,
                            a->second.first / b->second.first, a->second.second / b->second.second,
                            reference);
        };
        ratio("BM_SaveDefaults/0", "BM_ReferenceAtomicWrite");
        ratio("BM_SaveDefaults/1", "BM_ReferenceAtomicWrite");
        ratio("BM_LoadDefaults/0", "BM_ReferenceRead");
        ratio("BM_LoadDefaults/1", "BM_ReferenceRead");
        ratio("BM_SetValue/1", "BM_SetValue/0");
    }

private:
    std::map<std::string, std::pair<double, double>> times_; // real, cpu
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
