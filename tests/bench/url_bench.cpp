// URLs parsed per second: over the URL Standard's conformance cases and over typical https
// service addresses.

#include "base/url/url.hpp"
#include "tests/native/base/url/url_testdata.hpp"

#include <benchmark/benchmark.h>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// One input with its base already parsed, so that the timed loop parses only the input. An empty
// base means that the case names none or that its base does not parse.
struct Case {
    std::string input;
    std::optional<qelt::url::Url> base;
};

// Loaded on the first call and kept for the whole run. The library may call a benchmark function
// several times while it settles the iteration count, and those calls share this one list.
const std::vector<Case>& corpus() {
    static const std::vector<Case> cases = [] {
        std::vector<Case> out;
        for (const auto& c : qelt::url::testdata::load_cases(QELT_TESTDATA_DIR)) {
            // The test data mixes plain strings, used as remarks, with the case objects; only
            // objects have an input to read.
            if (!c.is_object()) {
                continue;
            }
            Case item{c["input"].get<std::string>(), std::nullopt};
            if (c.contains("base") && c["base"].is_string()) {
                auto base = qelt::url::parse(c["base"].get<std::string>());
                // A case whose base fails to parse stays in the list and is timed without a base.
                if (base) {
                    item.base = *base;
                }
            }
            out.push_back(std::move(item));
        }
        return out;
    }();
    return cases;
}

void BM_ParseConformanceCorpus(benchmark::State& state) {
    const auto& cases = corpus();
    if (cases.empty()) {
        state.SkipWithError("urltestdata.json not found");
        return;
    }
    for (auto _ : state) {
        for (const auto& c : cases) {
            // The result is not checked: the corpus holds invalid URLs on purpose, so the rate
            // includes the cost of rejecting them.
            auto url = qelt::url::parse(c.input, c.base ? &*c.base : nullptr);
            benchmark::DoNotOptimize(url);
        }
    }
    // One item is one URL, not one pass: 10 passes over 800 cases count as 8,000 items.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * cases.size()));
}
BENCHMARK(BM_ParseConformanceCorpus);

// Typical https service addresses, one a line; url_vs_node.mjs times Node's `new URL` on the same.
const std::vector<std::string>& service_addresses() {
    // A file that cannot be opened yields no lines, so the list stays empty and the benchmark
    // skips with an error.
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        std::ifstream in(std::string(QELT_SOURCE_DIR) + "/tests/bench/service_addresses.txt");
        for (std::string line; std::getline(in, line);) {
            if (!line.empty())
                out.push_back(line);
        }
        return out;
    }();
    return lines;
}

void BM_ParseServiceAddresses(benchmark::State& state) {
    const auto& addresses = service_addresses();
    if (addresses.empty()) {
        state.SkipWithError("service_addresses.txt not found");
        return;
    }
    for (auto _ : state) {
        for (const auto& text : addresses) {
            auto url = qelt::url::parse(text);
            benchmark::DoNotOptimize(url);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * addresses.size()));
}
BENCHMARK(BM_ParseServiceAddresses);

// Domains that need UTS 46 processing, once their code points' mappings are cached.
void BM_ParseInternationalHosts(benchmark::State& state) {
    // Cyrillic labels, a Latin letter with an umlaut, a label already in Punycode, and fullwidth
    // letters that map to plain ASCII. The list is built before timing starts.
    const std::vector<std::string> hosts = {
        "https://пример.рф/путь",
        "https://bücher.example/",
        "https://xn--n3h.net/",
        "https://ＥＸＡＭＰＬＥ.com/",
    };
    for (auto _ : state) {
        for (const auto& text : hosts) {
            auto url = qelt::url::parse(text);
            benchmark::DoNotOptimize(url);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * hosts.size()));
}
BENCHMARK(BM_ParseInternationalHosts);

} // namespace

BENCHMARK_MAIN();
