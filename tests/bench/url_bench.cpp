// URLs parsed per second: over the URL Standard's conformance cases and over typical https
// service addresses.

#include "base/url/url.hpp"
#include "tests/native/base/url/url_testdata.hpp"

#include <benchmark/benchmark.h>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Case {
    std::string input;
    std::optional<qelt::url::Url> base;
};

const std::vector<Case>& corpus() {
    static const std::vector<Case> cases = [] {
        std::vector<Case> out;
        for (const auto& c : qelt::url::testdata::load_cases(QELT_TESTDATA_DIR)) {
            if (!c.is_object()) {
                continue;
            }
            Case item{c["input"].get<std::string>(), std::nullopt};
            if (c.contains("base") && c["base"].is_string()) {
                auto base = qelt::url::parse(c["base"].get<std::string>());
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
            auto url = qelt::url::parse(c.input, c.base ? &*c.base : nullptr);
            benchmark::DoNotOptimize(url);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * cases.size()));
}
BENCHMARK(BM_ParseConformanceCorpus);

const std::vector<std::string> service_addresses = {
    "https://app.example.com/",
    "https://app.example.com/chat/7f3c2a9e-41b0-4c6d-9e2f-0a8b1c2d3e4f",
    "https://api.example.com/v1/conversations?limit=50&offset=100&order=desc",
    "https://api.example.com/v1/files/upload?name=%D0%BE%D1%82%D1%87%D1%91%D1%82.pdf",
    "https://cdn.example.com/assets/index-4f3a2b1c.js",
    "https://auth.example.com/oauth/authorize?client_id=desktop&redirect_uri=qelt%3A%2F%2Fauth&state=x1y2",
    "https://app.example.com:8443/settings#appearance",
    "HTTPS://App.Example.COM/Docs/../Help/./index.html",
    "https://example.com/search?q=%E2%9C%93+url+parser#results",
    "https://user@files.example.com/share/abc",
};

void BM_ParseServiceAddresses(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& text : service_addresses) {
            auto url = qelt::url::parse(text);
            benchmark::DoNotOptimize(url);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * service_addresses.size()));
}
BENCHMARK(BM_ParseServiceAddresses);

// Domains that need UTS 46 processing, once their code points' mappings are cached.
void BM_ParseInternationalHosts(benchmark::State& state) {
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
