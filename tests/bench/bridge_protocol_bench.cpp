// The host's side of a bridge message: reading a page message with an argument of 0 B, 1 KiB,
// 64 KiB and 1 MiB, and writing the answer of a command that returns a value of that size.

#include "platform/bridge_protocol.hpp"

#include <benchmark/benchmark.h>
#include <string>

namespace {

const std::string secret(64, 'a');

std::string message(std::size_t size) {
    return "{\"s\":\"" + secret + "\",\"k\":\"invoke\",\"name\":\"bench_noop\",\"args\":{\"data\":\"" +
           std::string(size, 'x') + "\"}}";
}

void BM_ReadPageMessage(benchmark::State& state) {
    const auto text = message(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto m = qelt::platform::parse_page_message(text, secret);
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadPageMessage)->Arg(0)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

void BM_WriteAnswer(benchmark::State& state) {
    const qelt::Result<qelt::platform::Json> value =
        qelt::platform::Json::array({std::string(static_cast<std::size_t>(state.range(0)), 'x'), true});
    for (auto _ : state) {
        auto text = qelt::platform::reply_text(value);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_WriteAnswer)->Arg(0)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

// The plain baseline: copying the message's bytes once, as any reader must at least.
void BM_CopyMessage(benchmark::State& state) {
    const auto text = message(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string copy(text);
        benchmark::DoNotOptimize(copy);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CopyMessage)->Arg(0)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

} // namespace

BENCHMARK_MAIN();
