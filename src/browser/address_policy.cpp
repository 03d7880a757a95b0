#include "browser/address_policy.hpp"

#include <array>

#include "browser/text.hpp"

namespace qelt::browser {

namespace {

constexpr std::size_t max_entries = 2000;
constexpr std::size_t max_entry_bytes = 199;

// Registrable domains where the agent only reads: Russian banks (15), the central bank, the
// government-services portal, the tax service (2), the capital's city services, the government's
// portal, Russian payment and e-money services (5), international payment processors (2),
// international money transfer and banking (2), and cryptocurrency exchanges (3).
constexpr std::array<std::string_view, 33> builtin_domains{
    "sberbank.ru",   "vtb.ru",           "tbank.ru",      "tinkoff.ru",  "alfabank.ru",  "gazprombank.ru",
    "raiffeisen.ru", "rshb.ru",          "sovcombank.ru", "open.ru",     "psbank.ru",    "mkb.ru",
    "pochtabank.ru", "rosbank.ru",       "domrfbank.ru",  "cbr.ru",      "gosuslugi.ru", "nalog.ru",
    "nalog.gov.ru",  "mos.ru",           "government.ru", "yoomoney.ru", "qiwi.com",     "webmoney.ru",
    "robokassa.ru",  "cloudpayments.ru", "paypal.com",    "stripe.com",  "wise.com",     "revolut.com",
    "binance.com",   "bybit.com",        "okx.com"};

// Government, bank and military top-level domains, and the government domains of Russia, the
// United Kingdom and the United Arab Emirates. These three are registrable domains themselves
// (the bare "gov.uk" is a government site), so they match the host that equals them too.
struct Suffix {
    std::string_view text; // with its leading dot
    bool registrable;
};
constexpr std::array<Suffix, 6> suffixes{{{".gov", false},
                                          {".bank", false},
                                          {".mil", false},
                                          {".gov.ru", true},
                                          {".gov.uk", true},
                                          {".gov.ae", true}}};

constexpr std::array<std::string_view, 9> payment_labels{
    "pay", "payment", "payments", "checkout", "3ds", "acs", "securepay", "secure-pay", "securepayments"};

bool starts_with_scheme(std::string_view text) {
    auto colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0)
        return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(text[0]))
        return false;
    for (char c : text.substr(1, colon - 1))
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

std::string without_trailing_dots(std::string_view host) {
    while (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    return std::string(host);
}

// The dotted IPv4 address of an IPv4-mapped IPv6 host as the URL parser writes it
// ("[::ffff:7f00:1]" for "[::ffff:127.0.0.1]"); none for any other host.
std::optional<std::string> mapped_ipv4(std::string_view host) {
    constexpr std::string_view prefix = "[::ffff:";
    if (!host.starts_with(prefix) || !host.ends_with("]"))
        return std::nullopt;
    std::string_view groups = host.substr(prefix.size(), host.size() - prefix.size() - 1);
    auto colon = groups.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    auto hex = [](std::string_view digits) -> std::optional<unsigned> {
        if (digits.empty() || digits.size() > 4)
            return std::nullopt;
        unsigned value = 0;
        for (char c : digits) {
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0)
                return std::nullopt;
            value = value * 16 + static_cast<unsigned>(d);
        }
        return value;
    };
    auto high = hex(groups.substr(0, colon));
    auto low = hex(groups.substr(colon + 1));
    if (!high || !low)
        return std::nullopt;
    return std::to_string(*high >> 8) + "." + std::to_string(*high & 0xff) + "." + std::to_string(*low >> 8) +
           "." + std::to_string(*low & 0xff);
}

// The host as the lists compare it: no trailing dots, lower case, one leading "www." gone, and an
// IPv4-mapped IPv6 address as its IPv4 address (both reach the same machine).
std::string comparable_host(std::string_view host) {
    std::string h = lower_case(without_trailing_dots(host));
    if (auto v4 = mapped_ipv4(h))
        return *v4;
    if (h.starts_with("www."))
        h.erase(0, 4);
    return h;
}

bool under(std::string_view host, std::string_view domain) {
    if (domain.empty())
        return false;
    return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                              host[host.size() - domain.size() - 1] == '.');
}

// The host that a user's entry names, or none.
std::optional<std::string> entry_host(std::string_view entry) {
    std::string text(entry);
    if (auto scheme = text.find("://"); scheme != std::string::npos && starts_with_scheme(text))
        text.erase(0, scheme + 3);
    while (!text.empty() && text.front() == '.')
        text.erase(0, 1);
    if (text.empty())
        return std::nullopt;
    auto parsed = url::parse("http://" + text);
    if (!parsed || parsed->has_credentials() ||
        (parsed->host_kind != url::HostKind::domain && parsed->host_kind != url::HostKind::ipv4 &&
         parsed->host_kind != url::HostKind::ipv6))
        return std::nullopt;
    std::string host = comparable_host(parsed->host);
    if (host.empty())
        return std::nullopt;
    return host;
}

} // namespace

std::optional<std::string> human_control_error(const AgentBrowser& state) {
    if (state.human.load())
        return std::string(human_control_text);
    return std::nullopt;
}

Result<url::Url> normalize_agent_url(std::string_view text) {
    std::string_view trimmed = trim_white_space(text);
    std::string candidate =
        starts_with_scheme(trimmed) ? std::string(trimmed) : "https://" + std::string(trimmed);
    auto parsed = url::parse(candidate);
    if (!parsed)
        return fail(std::string(bad_address_prefix) + std::string(text));
    if (parsed->scheme != "http" && parsed->scheme != "https")
        return fail(std::string(web_only_text));
    if (!is_allowed_navigation(*parsed))
        return fail(std::string(closed_address_text));
    return *parsed;
}

namespace {

bool allowed_web_host(const url::Url& url) {
    return (url.scheme == "http" || url.scheme == "https") &&
           !lower_case(without_trailing_dots(url.host)).ends_with(".localhost");
}

// A blob document runs under the origin of the document that made it, which the engine writes
// right after "blob:". It is allowed when that origin is an allowed web page, or an opaque one
// ("null", which no address stands for); a blob of the program's own origins (hosts under
// ".localhost", its own schemes, file) stays out like those origins themselves.
bool allowed_blob(const url::Url& url) {
    const std::string inner = url.pathname();
    if (inner.starts_with("null/"))
        return true;
    auto creator = url::parse(inner);
    return creator && allowed_web_host(*creator);
}

} // namespace

bool is_allowed_navigation(const url::Url& url) {
    if (url.scheme == "about" || url.scheme == "data")
        return true;
    if (url.scheme == "blob")
        return allowed_blob(url);
    return allowed_web_host(url);
}

bool is_allowed_top_navigation(const url::Url& url) {
    return url.scheme != "data" && is_allowed_navigation(url);
}

bool is_read_only_host(AgentBrowser& state, std::string_view host) {
    const std::string h = comparable_host(host);
    if (h.empty())
        return false;
    // A poisoned list counts as empty; the built-in lists still apply.
    auto users = state.read_only_domains.copy();
    if (users)
        for (const auto& entry : *users)
            if (under(h, entry))
                return true;
    for (const auto& entry : builtin_read_only_domains())
        if (under(h, entry))
            return true;
    for (auto suffix : suffixes)
        if (h.ends_with(suffix.text) || (suffix.registrable && h == suffix.text.substr(1)))
            return true;
    // Every label but the top-level one.
    std::string_view rest = h;
    for (auto dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
        auto label = rest.substr(0, dot);
        for (auto word : payment_labels)
            if (label == word)
                return true;
        rest.remove_prefix(dot + 1);
    }
    return false;
}

std::string document_host(const url::Url& address) {
    const url::Origin origin = address.origin();
    return origin.opaque ? std::string() : origin.host;
}

bool is_read_only_document(AgentBrowser& state, const url::Url& address) {
    const std::string host = document_host(address);
    return host.empty() || is_read_only_host(state, host);
}

std::vector<std::string> read_only_entries(const std::vector<std::string>& given) {
    std::vector<std::string> kept;
    for (const auto& raw : given) {
        if (kept.size() >= max_entries)
            break;
        std::string entry = lower_case(trim_white_space(raw));
        if (entry.empty() || entry.size() > max_entry_bytes)
            continue;
        if (auto host = entry_host(entry))
            kept.push_back(std::move(*host));
    }
    return kept;
}

const std::vector<std::string>& builtin_read_only_domains() {
    // Kept in the ASCII form that URL hosts have, so an international entry matches too.
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        for (auto domain : builtin_domains)
            out.push_back(entry_host(domain).value_or(std::string(domain)));
        return out;
    }();
    return list;
}

} // namespace qelt::browser
