// Chat and site-preview windows (main thread).

#include "base/url/url.hpp"
#include "main/app/service_url.hpp"
#include "main/commands/commands.hpp"
#include "main/desktop/desktop.hpp"
#include "platform/local_pages.hpp"

#include <algorithm>

namespace qelt::host::commands {

namespace {

// ASCII only and independent of the locale: the bytes of a non-ASCII letter in UTF-8 all fail.
bool id_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The id goes unescaped into both the window label and the page's query string, so a character
// such as & or # must not get through. The length is 1 to 80 bytes.
bool valid_chat_id(std::string_view id) {
    return !id.empty() && id.size() <= 80 && std::ranges::all_of(id, id_character);
}

// An empty text is blank too, as the search then finds nothing. Only ASCII white space counts.
bool blank(std::string_view text) {
    return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

// The allowed characters of a preview id, in order, at most 80 of them.
std::string cleaned_preview_id(std::string_view id) {
    // For example "a/b c" gives "abc". The result is empty when no character is allowed.
    std::string kept;
    for (char c : id) {
        // The limit counts the characters kept, not those read, so dropped ones do not use it up.
        if (kept.size() == 80) {
            break;
        }
        if (id_character(c)) {
            kept += c;
        }
    }
    return kept;
}

} // namespace

Result<Json> open_chat_window(AppContext& ctx, const Call&, std::string chat_id,
                              std::optional<std::string> title) {
    if (!valid_chat_id(chat_id)) {
        return fail("неверный чат");
    }
    const std::string label = "chat-" + chat_id;
    // A chat has one window at most. An open one keeps its page and its title, and the new title
    // is not used. Each step is tried even if the one before it failed.
    if (ctx.shell.has_window(label)) {
        log_failure(ctx.log, "[open_chat_window] show", ctx.shell.show(label));
        log_failure(ctx.log, "[open_chat_window] unminimize", ctx.shell.unminimize(label));
        log_failure(ctx.log, "[open_chat_window] focus", ctx.shell.focus(label));
        return nullptr;
    }
    const std::string start_page = "index.html?chat=" + chat_id;
    // The guards know the window's start page before its first load begins.
    if (ctx.desktop) {
        // Without this entry on_navigation would take the window for one without guards and let
        // every address load.
        ctx.desktop->set_start_page(label, start_page);
    }
    platform::WindowOptions options{.label = label,
                                    .url = platform::page_url("/" + start_page),
                                    .title = title && !blank(*title) ? *title : "Квелт - чат",
                                    .width = 860,
                                    .height = 780,
                                    .min_width = 480,
                                    .min_height = 400,
                                    .decorated = false,
                                    .transparent = true};
    if (auto made = ctx.shell.create_window(options); !made) {
        return fail(made.error());
    }
    if (ctx.desktop) {
        // The fit reads the live window's state and does nothing without one, so it comes after
        // the creation.
        ctx.desktop->fit_window(label);
    }
    return nullptr;
}

// The preview shows the service's page in a web context of its own, without the bridge and
// without the guards of the program's own windows.
Result<Json> open_site_preview(AppContext& ctx, const Call&, std::string id, std::string url,
                               std::string title) {
    auto address = url::parse(url);
    if (!address) {
        return fail(address.error());
    }
    // Only an address of the service gets a window. The window then loads the serialised form of
    // the address checked here, not the text the page sent.
    if (!is_service_url(*address)) {
        return fail("Этот адрес нельзя открыть в окне");
    }
    const std::string label = "site-" + cleaned_preview_id(id);
    // Unlike a chat window, an open preview is destroyed and made again, so the new address and
    // title take effect.
    if (ctx.shell.has_window(label)) {
        log_failure(ctx.log, "[open_site_preview] destroy", ctx.shell.destroy(label));
    }
    platform::WindowOptions options{.label = label,
                                    .url = address->href(),
                                    .title = title + " - предпросмотр",
                                    .width = 1280,
                                    .height = 860,
                                    .min_width = 360,
                                    .min_height = 400,
                                    .isolated = true};
    if (auto made = ctx.shell.create_window(options); !made) {
        return fail(made.error());
    }
    if (ctx.desktop) {
        ctx.desktop->fit_window(label);
    }
    return nullptr;
}

} // namespace qelt::host::commands
