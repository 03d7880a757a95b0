// The services that need the desktop: dialogs, opener, notifications, start at sign-in, window
// controls, pop-up menus, the application's identity and restarting. They run on the main thread,
// where the interfaces of platform/desktop.hpp live.

#include "base/files.hpp"
#include "config/app_config.hpp"
#include "config/capability.hpp"
#include "platform/services_impl.hpp"

#include <algorithm>

namespace qelt::platform {

namespace {

// For operations that have no value of their own: success becomes a JSON null, failure keeps its
// text.
Result<Json> reply_of(const Status& s) {
    if (!s)
        return fail(s.error());
    return Json(nullptr);
}

// A missing or unknown kind falls back to info, so a page's typing error does not stop the dialog.
MessageKind kind_of(const Json& args) {
    const auto kind = optional_text_arg(args, "kind").value_or("info");
    return kind == "warning" ? MessageKind::warning
           : kind == "error" ? MessageKind::error
                             : MessageKind::info;
}

// Reads the filters leniently: a missing list gives no filters, an item that is not an object is
// skipped, and so is an extension that is not a string. For {"name": "Images", "extensions":
// ["png", 5]} the result is one filter with the single extension png. A filter without extensions
// is kept with an empty list.
std::vector<FileFilter> filters_of(const Json& args) {
    std::vector<FileFilter> out;
    const auto it = args.find("filters");
    if (it == args.end() || !it->is_array())
        return out;
    for (const auto& f : *it) {
        if (!f.is_object())
            continue;
        FileFilter filter{optional_text_arg(f, "name").value_or(""), {}};
        if (const auto ext = f.find("extensions"); ext != f.end() && ext->is_array()) {
            for (const auto& e : *ext) {
                if (e.is_string())
                    filter.extensions.push_back(e.get<std::string>());
            }
        }
        out.push_back(std::move(filter));
    }
    return out;
}

} // namespace

// Fills the table of operations with handlers that a page reaches by name. They hold references to
// `state` and to its `Desktop`, so both must outlive the table. A part of the desktop may be null;
// handlers test for it when called and answer that it is not available. Where the answer comes
// later, the handler moves `reply` into the callback, and after that move the handler itself must
// not use it.
void add_desktop_ops(PluginServices::State& state) {
    auto& ops = state.ops;
    const Desktop& d = state.options.desktop;

    // Dialogs. What the user chose becomes reachable through the file-system scope: picked files
    // exactly, a picked folder with what is below it, the save target exactly.
    ops["dialog|open"] = [&state, &d](const Caller& caller, Json& args, Reply& reply) {
        if (!d.dialogs)
            return reply(fail(not_available("dialog")));
        OpenDialogOptions o{optional_text_arg(args, "title").value_or(""), bool_arg(args, "multiple"),
                            bool_arg(args, "directory"), filters_of(args)};
        // Copied out first, because `o` is moved into the call below while the callback still
        // needs both flags.
        const bool multiple = o.multiple, directory = o.directory;
        d.dialogs->open(
            caller.label, std::move(o),
            [&state, multiple, directory, reply = std::move(reply)](std::vector<std::string> paths) {
                // Access is granted before the reply goes out, so the page can use the path as
                // soon as it has it. A failed grant is logged and does not hold back the answer.
                for (const auto& p : paths) {
                    auto granted = directory ? state.fs_scope.allow_tree(p) : state.fs_scope.allow_file(p);
                    log_failure(state.log(), "[dialog] picked path not granted", granted);
                }
                // An empty list means that nothing was chosen. This has to come before
                // `paths.front()`, which needs at least one element.
                if (paths.empty())
                    return reply(Json(nullptr));
                // With `multiple` the page gets an array even for a single path; without it, a
                // plain string.
                reply(multiple ? Json(paths) : Json(paths.front()));
            });
    };
    ops["dialog|save"] = [&state, &d](const Caller& caller, Json& args, Reply& reply) {
        if (!d.dialogs)
            return reply(fail(not_available("dialog")));
        SaveDialogOptions o{optional_text_arg(args, "title").value_or(""),
                            optional_text_arg(args, "defaultPath").value_or(""), filters_of(args)};
        d.dialogs->save(
            caller.label, std::move(o), [&state, reply = std::move(reply)](std::optional<std::string> path) {
                // No path gives null, as in the open dialog, and nothing is granted.
                if (!path)
                    return reply(Json(nullptr));
                log_failure(state.log(), "[dialog] saved path not granted", state.fs_scope.allow_file(*path));
                reply(Json(*path));
            });
    };
    // A question has OK and cancel buttons; a message only the OK button.
    auto box = [&d](bool question) {
        // Builds the handler for both operations. `question` is copied into it, since the handler
        // runs long after `box` has returned.
        return [&d, question](const Caller& caller, Json& args, Reply& reply) {
            if (!d.dialogs)
                return reply(fail(not_available("dialog")));
            AskOptions o;
            o.title = optional_text_arg(args, "title").value_or(std::string(config::product_name));
            o.message = optional_text_arg(args, "message").value_or("");
            o.kind = kind_of(args);
            o.ok_label = optional_text_arg(args, "okLabel").value_or(question ? "Да" : "OK");
            // An empty label stands for "no cancel button", so a `cancelLabel` sent with a plain
            // message is ignored.
            o.cancel_label = question ? optional_text_arg(args, "cancelLabel").value_or("Отмена") : "";
            // A question answers true or false; a message answers null whichever way it was
            // closed.
            d.dialogs->ask(caller.label, std::move(o), [question, reply = std::move(reply)](bool ok) {
                reply(question ? Json(ok) : Json(nullptr));
            });
        };
    };
    ops["dialog|ask"] = box(true);
    ops["dialog|message"] = box(false);

    // Opener. An address passes when the operation's patterns or the opener's global scope allow
    // it (the two allow lists are joined): every https address, and mailto, tel and http ones.
    ops["opener|open_url"] = [&state, &d](const Caller& caller, Json& args, Reply& reply) {
        auto address = text_arg(args, "url");
        if (!address)
            return reply(fail(address.error()));
        const auto parsed = url::parse(*address);
        const auto schemes = config::opener_allowed_schemes();
        // An address that does not parse is refused here as well: `parsed` is tested first, which
        // also guards the two uses of its value. Either of the two lists is enough to pass.
        const bool allowed = parsed && (state.opener_urls.allows(*parsed) ||
                                        std::ranges::find(schemes, parsed->scheme) != schemes.end());
        if (!allowed)
            return reply(fail("url not allowed: " + *address));
        if (!d.opener)
            return reply(fail(not_available("opener")));
        // Opens the parsed address rather than the text the page sent, so what was checked is what
        // gets opened.
        d.opener->open_url(caller.label, parsed->href(),
                           [reply = std::move(reply)](Status opened) { reply(reply_of(opened)); });
    };
    // Builds both path operations, which share the argument and scope checks and differ in the
    // last step. From the check on, the path that the scope returned is used, not the one given.
    auto opener_path = [&state, &d](bool reveal) {
        return [&state, &d, reveal](const Caller&, Json& args, Reply& reply) {
            auto given = text_arg(args, "path");
            if (!given)
                return reply(fail(given.error()));
            auto path = state.opener_paths.check(*given);
            if (!path)
                return reply(fail(path.error()));
            if (!d.opener)
                return reply(fail(not_available("opener")));
            // A file a page wrote could be a program: it is shown in its folder, never started.
            if (!reveal && looks_executable(*path))
                return reply(fail("Программу или скрипт открыть нельзя"));
            // Takes over `reply`, so the two calls below must pass on `answer` instead.
            auto answer = [reply = std::move(reply)](Status opened) { reply(reply_of(opened)); };
            if (reveal)
                return d.opener->reveal(path->string(), std::move(answer));
            d.opener->open_path(path->string(), std::move(answer));
        };
    };
    ops["opener|open_path"] = opener_path(false);
    ops["opener|reveal_item_in_dir"] = opener_path(true);

    // Notifications: the desktop never asks the user for permission.
    ops["notification|is_permission_granted"] = [&d](const Caller&, Json&, Reply& reply) {
        // There is no stored permission: having a notifier counts as granted. The request below
        // gives the same answer as a word.
        reply(Json(d.notifier != nullptr));
    };
    ops["notification|request_permission"] = [&d](const Caller&, Json&, Reply& reply) {
        reply(Json(d.notifier ? "granted" : "denied"));
    };
    ops["notification|notify"] = [&d](const Caller&, Json& args, Reply& reply) {
        if (!d.notifier)
            return reply(fail(not_available("notification")));
        reply(reply_of(d.notifier->notify(optional_text_arg(args, "title").value_or(""),
                                          optional_text_arg(args, "body").value_or(""))));
    };

    // Start at sign-in.
    ops["autostart|enable"] = [&d](const Caller&, Json&, Reply& reply) {
        reply(d.autostart ? reply_of(d.autostart->enable()) : fail(not_available("autostart")));
    };
    ops["autostart|disable"] = [&d](const Caller&, Json&, Reply& reply) {
        reply(d.autostart ? reply_of(d.autostart->disable()) : fail(not_available("autostart")));
    };
    ops["autostart|is_enabled"] = [&d](const Caller&, Json&, Reply& reply) {
        if (!d.autostart)
            return reply(fail(not_available("autostart")));
        auto on = d.autostart->is_enabled();
        // Keeps "not enabled" apart from "could not tell": an entry that cannot be read is an
        // error, not false.
        reply(on ? Result<Json>(*on) : fail(on.error()));
    };

    // The calling view's window.
    auto window = [&d](auto body) {
        return [&d, body](const Caller& caller, Json& args, Reply& reply) {
            if (!d.windows)
                return reply(fail(not_available("window")));
            reply(body(*d.windows, caller.label, args));
        };
    };
    ops["window|minimize"] =
        window([](WindowOps& w, std::string_view label, const Json&) { return reply_of(w.minimize(label)); });
    ops["window|toggle_maximize"] = window(
        [](WindowOps& w, std::string_view label, const Json&) { return reply_of(w.toggle_maximize(label)); });
    ops["window|close"] =
        window([](WindowOps& w, std::string_view label, const Json&) { return reply_of(w.close(label)); });
    ops["window|show"] =
        window([](WindowOps& w, std::string_view label, const Json&) { return reply_of(w.show(label)); });
    ops["window|start_dragging"] = window(
        [](WindowOps& w, std::string_view label, const Json&) { return reply_of(w.start_dragging(label)); });
    // The return type is spelled out here because `fail` and `reply_of` give different types, and
    // a lambda cannot deduce one from both.
    ops["window|set_title"] =
        window([](WindowOps& w, std::string_view label, const Json& args) -> Result<Json> {
            auto title = optional_text_arg(args, "title");
            if (!title)
                return fail("missing argument: title");
            return reply_of(w.set_title(label, *title));
        });
    ops["window|is_maximized"] =
        window([](WindowOps& w, std::string_view label, const Json&) -> Result<Json> {
            auto on = w.is_maximized(label);
            if (!on)
                return fail(on.error());
            return *on;
        });
    ops["window|set_theme"] =
        window([](WindowOps& w, std::string_view label, const Json& args) -> Result<Json> {
            // A missing theme is allowed and passed on as an empty value; a given one must be
            // exactly "light" or "dark".
            auto theme = optional_text_arg(args, "theme");
            if (theme && *theme != "light" && *theme != "dark")
                return fail("bad argument: theme");
            return reply_of(w.set_theme(label, theme));
        });
    ops["window|theme"] = window([](WindowOps& w, std::string_view label, const Json&) -> Result<Json> {
        auto theme = w.theme(label);
        if (!theme)
            return fail(theme.error());
        // Two layers: the outer result tells whether the question could be answered, the inner
        // optional whether a theme is set. Null reports the second case.
        return *theme ? Json(**theme) : Json(nullptr);
    });

    // A pop-up menu at the pointer: "-" is a separator, {id, text} an entry.
    ops["menu|popup"] = [&d](const Caller& caller, Json& args, Reply& reply) {
        if (!d.menus)
            return reply(fail(not_available("menu")));
        const auto it = args.find("items");
        if (it == args.end() || !it->is_array())
            return reply(fail("missing argument: items"));
        // The list is built completely before the menu opens, so one bad item refuses the request
        // and no partial menu is shown.
        std::vector<MenuEntry> entries;
        for (const auto& item : *it) {
            if (item.is_string() && item.get<std::string>() == "-") {
                // A default entry is the separator. That is why an ordinary entry must have an id
                // that is not empty.
                entries.push_back({});
                continue;
            }
            auto id = item.is_object() ? optional_text_arg(item, "id") : std::nullopt;
            if (!id || id->empty())
                return reply(fail("bad argument: items"));
            entries.push_back({*id, optional_text_arg(item, "text").value_or("")});
        }
        d.menus->popup(caller.label, std::move(entries),
                       [reply = std::move(reply)](std::optional<std::string> id) {
                           // The page gets the id of the chosen entry, or null when none was
                           // chosen.
                           reply(id ? Json(*id) : Json(nullptr));
                       });
    };

    // The application.
    ops["app|version"] = [&state](const Caller&, Json&, Reply& reply) {
        reply(Json(state.options.app_version));
    };
    ops["app|name"] = [](const Caller&, Json&, Reply& reply) {
        reply(Json(std::string(config::product_name)));
    };
    ops["app|identifier"] = [](const Caller&, Json&, Reply& reply) {
        reply(Json(std::string(config::identifier)));
    };

    ops["process|restart"] = [&state, &d](const Caller&, Json&, Reply& reply) {
        if (!d.process)
            return reply(fail(not_available("process")));
        // Must come before the restart: when the process image is replaced, what the stores still
        // hold in memory is gone.
        state.stores->flush();
        // With `ExecRestart`, control comes back here just when the restart failed, so the page
        // then receives the error.
        reply(reply_of(d.process->restart()));
    };
}

} // namespace qelt::platform
