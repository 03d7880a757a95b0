// The host's download and upload of one large file over HTTPS on loopback. tests/bench/
// transfer_bench.sh starts the servers, makes the file and compares the figures with the curl
// command line; run alone, without its settings, the benchmarks skip.
//
//   QELT_BENCH_DOWNLOAD_URL  a service address that serves the file
//   QELT_BENCH_UPLOAD_URL    a service address that takes a raw upload
//   QELT_BENCH_FILE          the file to upload
//   QELT_BENCH_OUT           where the download is written
//   QELT_CA_FILE             the development CA

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>

#include "config/service_hosts.hpp"
#include "main/transfers/transfers.hpp"

namespace {

using namespace qelt::host;

const char* setting(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

void report_peak_memory(benchmark::State& state) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mib"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_Download(benchmark::State& state) {
    const char* address = setting("QELT_BENCH_DOWNLOAD_URL");
    const char* out = setting("QELT_BENCH_OUT");
    if (!address || !out) {
        state.SkipWithError("run tests/bench/transfer_bench.sh");
        return;
    }
    auto parsed = qelt::url::parse(address);
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        auto fetched = fetch_to_file(*parsed, "", out, nullptr, nullptr);
        if (!fetched) {
            state.SkipWithError(fetched.error().c_str());
            return;
        }
        bytes += std::filesystem::file_size(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    report_peak_memory(state);
}

void BM_Upload(benchmark::State& state) {
    const char* address = setting("QELT_BENCH_UPLOAD_URL");
    const char* file = setting("QELT_BENCH_FILE");
    if (!address || !file) {
        state.SkipWithError("run tests/bench/transfer_bench.sh");
        return;
    }
    TransferContext context;
    context.hosts.port = qelt::config::origin_port(address); // the bench's servers listen on their own ports
    context.may_read = [](const std::filesystem::path&) { return true; };
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        auto reply = upload_file(
            {address, std::nullopt, file, "application/octet-stream", "bench", nullptr, nullptr}, context);
        if (!reply || (*reply)["status"] != 200) {
            state.SkipWithError(reply ? "the upload was refused" : reply.error().c_str());
            return;
        }
        bytes += std::filesystem::file_size(file);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    report_peak_memory(state);
}

BENCHMARK(BM_Download)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upload)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
