#pragma once

// What the agent may do with an address: the human-control refusal, the agent's address text made
// into an http or https URL, the navigation policy of every agent view, and the read-only sites
// on which the agent may read but not click or type.
//
// Any thread. `is_read_only_host` takes the read-only-list lock while it copies the list.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/url/url.hpp"
#include "browser/agent_state.hpp"

namespace qelt::browser {

inline constexpr std::string_view human_control_text =
    "Сейчас браузером управляет человек - дождись, пока он вернёт управление";
inline constexpr std::string_view bad_address_prefix = "Неверный адрес: ";
inline constexpr std::string_view web_only_text = "Открывать можно только адреса http и https";
// An http or https address that the policy keeps out of agent views (the program's own origins).
inline constexpr std::string_view closed_address_text = "Этот адрес нельзя открыть";

// The refusal while a person has control; none otherwise.
std::optional<std::string> human_control_error(const AgentBrowser& state);

// Trims the text; puts "https://" in front unless it begins with a scheme and "://"; parses it.
// Errors: "Неверный адрес: " with the text as given, `web_only_text` for another scheme, or
// `closed_address_text` for an http or https address under ".localhost" (telling the person that
// only http and https open would be wrong for an https address).
Result<url::Url> normalize_agent_url(std::string_view text);

// The navigation policy of agent views: about and data addresses, http and https unless the
// host ends in ".localhost" (where the program's own origins live), and blob addresses whose
// creator is such an allowed http or https page or an opaque origin ("blob:null/...").
bool is_allowed_navigation(const url::Url& url);
// For the top frame and new-window requests: the same, but no data documents (the engine keeps
// pages from putting one in the top frame too). A page's own blob document may fill the tab: it
// shows under the page's own origin, and is read-only wherever that origin is.
bool is_allowed_top_navigation(const url::Url& url);

// Whether the agent is read-only on this host (an empty host: never): the user's list, the
// built-in domains (each with every host below it), the built-in suffixes (the registrable ones
// "gov.ru", "gov.uk", "gov.ae" with the host equal to them), and payment labels. An IPv4-mapped
// IPv6 host is judged as its IPv4 address.
bool is_read_only_host(AgentBrowser& state, std::string_view host);

// The host of the document's origin: an http(s) URL's own host, the host inside a blob address;
// empty for an opaque origin (about, data, and every address without a host).
std::string document_host(const url::Url& address);

// Whether the agent may not click or type in a document at `address`: its origin's host is
// read-only, or it has none (so a blob or blank document made by a read-only site stays read-only).
bool is_read_only_document(AgentBrowser& state, const url::Url& address);

// The stored form of the user's list: each entry trimmed and lower-cased, kept when 1 to 199
// bytes, then reduced to the host it names (scheme, path and port dropped, leading dots and one
// "www." removed, international names in ASCII form; an entry that names no host is dropped);
// at most the first 2000 kept, in order.
std::vector<std::string> read_only_entries(const std::vector<std::string>& given);

// The built-in domains, as compared (ASCII, lower case).
const std::vector<std::string>& builtin_read_only_domains();

} // namespace qelt::browser
