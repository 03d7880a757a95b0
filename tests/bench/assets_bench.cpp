// Serving one embedded file: exact lookup plus Brotli decode, as the local page scheme does on
// every request. Prints the table's totals first.

#include "config/assets.hpp"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

namespace {

using namespace qelt::config;

// Compares uncompressed sizes. The strict comparison keeps the first of equally large scripts, and
// the path stays empty when the table has no non-empty .js entry.
std::string largest_script() {
    std::string path;
    std::size_t size = 0;
    for (const auto& entry : assets::entries()) {
        if (entry.path.ends_with(".js") && entry.original_size > size) {
            size = entry.original_size;
            path = std::string(entry.path);
        }
    }
    return path;
}

void serve(benchmark::State& state, const std::string& path) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Each pass makes and releases its own body, so the time covers freeing the decoded bytes
        // as well as the lookup and decode.
        auto body = assets::get(path);
        if (!body) {
            state.SkipWithError(("not in the table: " + path).c_str());
            return;
        }
        // Kept outside the loop because the body is gone after each pass and the totals below need
        // its size.
        bytes = body->size();
        benchmark::DoNotOptimize(body->data());
    }
    // Every pass serves the same path, so 1,000 passes over a 50,000-byte body count as 50,000,000
    // bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetLabel(path + ", " + std::to_string(bytes) + " bytes");
}

} // namespace

int main(int argc, char** argv) {
    std::printf("asset table: %zu files, %zu bytes compressed, %zu bytes uncompressed\n",
                assets::entries().size(), assets::compressed_size(), assets::original_size());
    benchmark::RegisterBenchmark("serve/index.html", serve, std::string("/index.html"))
        ->Unit(benchmark::kMicrosecond);
    // The search for the script runs once, at registration, so it is not timed.
    benchmark::RegisterBenchmark("serve/largest_script", serve, largest_script())
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
