/*
 * Drives the plugin operations the way a page does, by command name and JSON arguments, and
 * compares both the JSON answer and the effect on disk or on the test desktop. File access is
 * decided by a scope that starts from the fixture's folders and grows when a file is picked,
 * dropped or chosen for saving, while denied places stay denied. Window label and page address
 * decide whether a call is considered at all. Dialogs, menus and the opener are scripted: a test
 * sets the next answer first, makes the call, then inspects what was recorded.
 */
#include "tests/native/platform/caps_fixture.hpp"

namespace qelt::platform::testing {
namespace {

using FsServices = ServicesTest;

TEST_F(FsServices, ReadsAndWritesInsideTheScope) {
    make();
    const auto file = folders.data / "notes.txt";
    // The last byte, 0xFF, is not valid UTF-8. The text operations replace it with U+FFFD (EF BF
    // BD), while read_file returns the 14 raw bytes unchanged as base64.
    write(file, "привет\n\xff");
    EXPECT_EQ(call("plugin:fs|exists", {{"path", file.string()}}).value(), true);
    EXPECT_EQ(call("plugin:fs|read_text_file", {{"path", file.string()}}).value(), "привет\n\xef\xbf\xbd");
    EXPECT_EQ(call("plugin:fs|read_file", {{"path", file.string()}}).value(), "0L/RgNC40LLQtdGCCv8=");
    EXPECT_EQ(call("plugin:fs|read_text_file_lines", {{"path", file.string()}}).value(),
              Json::array({"привет", "\xef\xbf\xbd"}));

    const auto made = folders.data / "a/b";
    ASSERT_TRUE(call("plugin:fs|mkdir", {{"path", made.string()}, {"recursive", true}}));
    const auto out = made / "out.bin";
    // "AAEC" is base64 for the bytes 0, 1, 2. The append then adds "z" to the same file, which
    // gives the size of 4 that stat reports.
    ASSERT_TRUE(call("plugin:fs|write_file", {{"path", out.string()}, {"data", "AAEC"}}));
    ASSERT_TRUE(call("plugin:fs|write_text_file", {{"path", out.string()}, {"text", "z"}, {"append", true}}));
    // The explicit length is needed because the expected text starts with a zero byte, where a
    // plain C string would end.
    EXPECT_EQ(read(out), std::string("\0\1\2z", 4));
    auto info = call("plugin:fs|stat", {{"path", out.string()}}).value();
    EXPECT_EQ(info["size"], 4);
    EXPECT_EQ(info["isFile"], true);
    EXPECT_TRUE(info["mtime"].is_number());
    auto listing = call("plugin:fs|read_dir", {{"path", made.string()}}).value();
    // Stops the test here if the listing is empty, since the next line indexes its first entry.
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0]["name"], "out.bin");

    // The temporary folder's own entries.
    const auto temp_file = folders.temp / "qelt-123-report.pdf";
    write(temp_file, "pdf");
    EXPECT_EQ(call("plugin:fs|read_text_file", {{"path", temp_file.string()}}).value(), "pdf");
}

// Denials must win over grants, so the widest grant is made first and the refusals are checked
// after it.
TEST_F(FsServices, RefusesWhatTheScopeDenies) {
    auto& s = make();
    ASSERT_TRUE(s.fs_scope().allow_tree(folders.home)); // even the whole home folder granted
    write(folders.home / ".ssh/x", "key");
    write(root / "outside/secret", "s");
    write(folders.temp / "other.txt", "t");
    write(folders.data / "folders.json", "[]");
    // The link's own path lies inside the allowed data folder but its target does not, so a check
    // of the path text alone would let "escape/secret" through.
    fs::create_symlink(root / "outside", folders.data / "escape");

    // Some paths name the same forbidden file in another spelling: "proj/../.ssh/x" is ".ssh/x"
    // once the dots are resolved. Others, such as "session", are not created by this test, so the
    // refusal must come from the scope and not from a failed read.
    const std::string reads[] = {
        (folders.home / ".ssh/x").string(),    (folders.home / "proj/../.ssh/x").string(),
        (root / "outside/secret").string(),    (folders.data / "escape/secret").string(),
        (folders.temp / "other.txt").string(), (folders.data / "webkit/Cookies").string(),
        (folders.data / "session").string(),   "relative.txt",
    };
    for (const auto& path : reads) {
        auto r = call("plugin:fs|read_file", {{"path", path}});
        ASSERT_FALSE(r) << path;
        // The message repeats the path just as the caller sent it, with its ".." parts unresolved.
        EXPECT_EQ(r.error(), "forbidden path: " + path);
    }
    // The host's control files cannot be written: a page must not grant itself folders.
    for (std::string_view name : {"folders.json", "shortcuts.json", "session", "session-key",
                                  ".window-state.json", "cache.tmp", "folders.tmp"}) {
        const auto path = (folders.data / name).string();
        EXPECT_FALSE(call("plugin:fs|write_text_file", {{"path", path}, {"text", "[\"/\"]"}})) << name;
    }
    // The old content must survive, which shows that the refusal came before the file was opened
    // for writing and truncated.
    EXPECT_EQ(read(folders.data / "folders.json"), "[]");
    EXPECT_FALSE(fs::exists(folders.data / "session"));
    EXPECT_FALSE(call("plugin:fs|mkdir", {{"path", (folders.home / ".ssh/new").string()}}));
    EXPECT_FALSE(fs::exists(folders.home / ".ssh/new"));
    // Removing is not granted at all.
    EXPECT_EQ(call("plugin:fs|remove", {{"path", (folders.data / "x").string()}}).error(),
              "fs|remove not allowed");
}

// Permission depends on two things, the window's label and the address of its page, and a failure
// of either one refuses the call.
TEST_F(FsServices, OtherWindowsCallNothing) {
    make();
    write(folders.data / "cache.json", "{}");
    const Json args{{"path", (folders.data / "cache.json").string()}};
    for (std::string label : {"site-abc", "agent-tab-1", "agent-browser", "settings"}) {
        for (std::string_view op : {"plugin:fs|read_text_file", "plugin:app|version", "plugin:store|load",
                                    "plugin:window|close", "plugin:http|fetch"}) {
            auto r = call(op, args, label);
            ASSERT_FALSE(r) << label << " " << op;
            // Checking the end of the message ties the refusal to the window. An error about the
            // arguments, which suit just the file read, would not pass.
            EXPECT_TRUE(r.error().ends_with("not allowed on window " + label)) << r.error();
        }
    }
    // The label "main" is allowed, but the page address is not the application's own, so the label
    // alone is not enough.
    EXPECT_FALSE(call("plugin:fs|read_text_file", args, "main", "https://app.localhost/index.html"));
    // Shows that the same arguments do work from a chat window, so the refusals above are not
    // caused by the path.
    EXPECT_EQ(call("plugin:fs|read_text_file", args, "chat-42").value(), "{}");
    EXPECT_EQ(call("plugin:process|exit").error(), "process|exit not allowed");
    EXPECT_EQ(desktop.windows.windows.size(), 0u);
}

// A user's choice extends the scope by one file at a time. Each grant is checked in pairs: refused
// before the choice, readable or writable after it.
TEST_F(FsServices, PickedAndDroppedFilesBecomeReadable) {
    auto& s = make();
    const auto picked = root / "outside/picked.png", sibling = root / "outside/sibling.png",
               dropped = root / "outside/dropped.txt";
    for (const auto& f : {picked, sibling, dropped})
        write(f, "x");
    EXPECT_FALSE(call("plugin:fs|read_file", {{"path", picked.string()}}));

    // The scripted dialog returns this path on the next open, as if the user had selected it.
    desktop.dialogs.next_open = {picked.string()};
    auto chosen =
        call("plugin:dialog|open", {{"title", "Прикрепить файлы"},
                                    {"multiple", true},
                                    {"filters", Json::array({{{"name", "Фото"}, {"extensions", {"png"}}}})}});
    EXPECT_EQ(chosen.value(), Json::array({picked.string()}));
    ASSERT_EQ(desktop.dialogs.opened.size(), 1u);
    EXPECT_EQ(desktop.dialogs.opened[0].filters[0].extensions, std::vector<std::string>{"png"});
    // "eA==" is base64 for the single byte "x" written above.
    EXPECT_EQ(call("plugin:fs|read_file", {{"path", picked.string()}}).value(), "eA==");
    // The grant covers the picked file and not its folder, so a neighbour stays unreadable.
    EXPECT_FALSE(call("plugin:fs|read_file", {{"path", sibling.string()}}));

    // An empty selection stands for a cancelled dialog, which the page sees as null and not as an
    // error.
    desktop.dialogs.next_open = {};
    EXPECT_EQ(call("plugin:dialog|open", {{"multiple", false}}).value(), nullptr);

    // Hovering sends an event but grants nothing. The file becomes readable with the drop, when
    // the user lets go of it.
    s.drag_drop("main", PluginServices::DragKind::over, {dropped.string()});
    EXPECT_FALSE(call("plugin:fs|read_file", {{"path", dropped.string()}}));
    s.drag_drop("main", PluginServices::DragKind::drop, {dropped.string()});
    EXPECT_TRUE(call("plugin:fs|read_file", {{"path", dropped.string()}}));
    s.drag_drop("chat-5", PluginServices::DragKind::leave, {});
    s.window_resized("chat-5", 860, 780);
    // Four events are expected in call order: over, drop, leave, resize. Index 0 is the hover, so
    // the checks start with the drop at index 1.
    ASSERT_EQ(events.sent.size(), 4u);
    EXPECT_EQ(events.sent[1].label, "main");
    EXPECT_EQ(events.sent[1].event, "drag-drop");
    EXPECT_EQ(events.sent[1].payload, (Json{{"type", "drop"}, {"paths", {dropped.string()}}}));
    // A leave carries no "paths" key at all, unlike the drop before it.
    EXPECT_EQ(events.sent[2].payload, (Json{{"type", "leave"}}));
    EXPECT_EQ(events.sent[3].label, "chat-5");
    EXPECT_EQ(events.sent[3].event, "window-resized");
    EXPECT_EQ(events.sent[3].payload, (Json{{"width", 860}, {"height", 780}}));

    // A dropped file under a denied folder stays denied.
    write(folders.home / ".ssh/id", "k");
    // The drop grant goes through the same deny rules as the others, so dropping a key file does
    // not expose it.
    s.drag_drop("main", PluginServices::DragKind::drop, {(folders.home / ".ssh/id").string()});
    EXPECT_FALSE(call("plugin:fs|read_file", {{"path", (folders.home / ".ssh/id").string()}}));

    // The save dialog's target becomes writable, nothing else.
    const auto target = root / "outside/site.zip";
    desktop.dialogs.next_save = target.string();
    EXPECT_EQ(call("plugin:dialog|save", {{"title", "Сохранить"}, {"defaultPath", "site.zip"}}).value(),
              target.string());
    // "UEs=" decodes to the two bytes "PK". The target did not exist before, so the grant must
    // also hold for a file still to be created.
    EXPECT_TRUE(call("plugin:fs|write_file", {{"path", target.string()}, {"data", "UEs="}}));
    EXPECT_EQ(read(target), "PK");
}

TEST_F(FsServices, PathsAndApp) {
    make();
    EXPECT_EQ(call("plugin:path|app_data_dir").value(), folders.data.string());
    EXPECT_EQ(call("plugin:path|temp_dir").value(), folders.temp.string());
    // Joining also resolves dots: "/a/b" + "c" + "../d.txt" first gives "/a/b/c/../d.txt", then
    // "/a/b/d.txt".
    EXPECT_EQ(call("plugin:path|join", {{"paths", {"/a/b", "c", "../d.txt"}}}).value(), "/a/b/d.txt");
    EXPECT_EQ(call("plugin:path|basename", {{"path", "/a/b/c.tar.gz"}}).value(), "c.tar.gz");
    // A trailing slash is ignored, so the name is "b" and not an empty string.
    EXPECT_EQ(call("plugin:path|basename", {{"path", "/a/b/"}}).value(), "b");
    EXPECT_EQ(call("plugin:path|dirname", {{"path", "/a/b/c"}}).value(), "/a/b");
    // The last extension counts, and it is returned without its dot: "c.tar.gz" gives "gz".
    EXPECT_EQ(call("plugin:path|extname", {{"path", "/a/b/c.tar.gz"}}).value(), "gz");
    EXPECT_EQ(call("plugin:path|normalize", {{"path", "/a//b/./c/.."}}).value(), "/a/b");
    EXPECT_EQ(call("plugin:path|resolve", {{"paths", {"/x", "y/", ".."}}}).value(), "/x");
    EXPECT_EQ(call("plugin:app|version").value(), "0.4.8");
    EXPECT_EQ(call("plugin:app|name").value(), "Квелт");
}

TEST_F(FsServices, DesktopOperations) {
    make();
    // Window operations act on an existing entry. Calls from "quick", which has none, answer "no
    // window quick" below.
    desktop.windows.windows["main"] = {};
    EXPECT_TRUE(call("plugin:window|toggle_maximize"));
    EXPECT_EQ(call("plugin:window|is_maximized").value(), true);
    EXPECT_TRUE(call("plugin:window|minimize"));
    EXPECT_TRUE(desktop.windows.windows["main"].minimized);
    EXPECT_TRUE(call("plugin:window|set_theme", {{"theme", "dark"}}));
    EXPECT_EQ(call("plugin:window|theme").value(), "dark");
    // An unknown theme name is refused rather than replaced by a default.
    EXPECT_FALSE(call("plugin:window|set_theme", {{"theme", "blue"}}));
    EXPECT_TRUE(call("plugin:window|set_title", {{"title", "Планы - Квелт"}}));
    EXPECT_EQ(desktop.windows.windows["main"].title, "Планы - Квелт");
    EXPECT_EQ(call("plugin:window|set_title").error(), "missing argument: title");
    EXPECT_EQ(call("plugin:window|close", {}, "quick").error(), "no window quick");
    EXPECT_TRUE(call("plugin:window|show"));
    EXPECT_EQ(desktop.windows.windows["main"].shows, 1);
    EXPECT_EQ(call("plugin:window|show", {}, "quick").error(), "no window quick");

    // The scripted menu answers with this id, and the page receives the id, not the visible text.
    desktop.menus.next_choice = "rename";
    auto picked =
        call("plugin:menu|popup", {{"items", Json::array({{{"id", "pin"}, {"text", "Закрепить"}},
                                                          "-",
                                                          {{"id", "rename"}, {"text", "Переименовать"}}})}});
    EXPECT_EQ(picked.value(), "rename");
    ASSERT_EQ(desktop.menus.shown.size(), 1u);
    // The "-" item becomes a separator, recorded as an entry with an empty id.
    EXPECT_TRUE(desktop.menus.shown[0][1].id.empty());
    // No choice stands for a menu closed without picking, which gives null.
    desktop.menus.next_choice.reset();
    EXPECT_EQ(call("plugin:menu|popup", {{"items", {"-"}}}).value(), nullptr);

    // Declining is a normal answer: the call succeeds with the value false.
    desktop.dialogs.next_ask = false;
    EXPECT_EQ(
        call("plugin:dialog|ask", {{"message", "Удалить?"}, {"kind", "warning"}, {"okLabel", "Удалить"}})
            .value(),
        false);
    EXPECT_EQ(desktop.dialogs.asked.back().kind, MessageKind::warning);
    // The call passed no cancel label, so this text is the default one.
    EXPECT_EQ(desktop.dialogs.asked.back().cancel_label, "Отмена");

    // Opener: the schemes of the global scope pass, others not; paths only among "$TEMP/qelt-*".
    for (std::string_view url : {"https://example.org/a", "mailto:a@b.c", "tel:+7900", "http://example.org/"})
        EXPECT_TRUE(call("plugin:opener|open_url", {{"url", url}})) << url;
    for (std::string_view url :
         {"file:///etc/passwd", "javascript:alert(1)", "qelt://auth", "smb://host/share"})
        EXPECT_FALSE(call("plugin:opener|open_url", {{"url", url}})) << url;
    // The count matches the four accepted addresses, so the refused ones did not reach the opener.
    EXPECT_EQ(desktop.opener.urls.size(), 4u);
    write(folders.temp / "qelt-1-doc.pdf", "x");
    EXPECT_TRUE(call("plugin:opener|open_path", {{"path", (folders.temp / "qelt-1-doc.pdf").string()}}));
    EXPECT_FALSE(call("plugin:opener|open_path", {{"path", (folders.data / "cache.json").string()}}));
    EXPECT_FALSE(call("plugin:opener|open_path", {{"path", (folders.temp / "other").string()}}));
    EXPECT_EQ(desktop.opener.paths, std::vector<std::string>{(folders.temp / "qelt-1-doc.pdf").string()});

    // Showing a file in its folder answers with the opener's outcome, once it is known.
    const auto report = (folders.temp / "qelt-2-report.pdf").string();
    write(report, "x");
    // While held, reveal callbacks are stored in pending_reveals instead of being answered, so the
    // test decides when and how each one ends.
    desktop.opener.hold_reveals = true;
    std::vector<Result<Json>> shown;
    auto show = [&](const std::string& path) {
        Caller caller{"main", std::string(own_page), [this](std::uint64_t id) { return channels.open(id); }};
        // Calls invoke directly with its own callback, because the answer may arrive long after
        // the call has returned.
        services->invoke(caller, "plugin:opener|reveal_item_in_dir", {{"path", path}},
                         [&shown](Result<Json> r) { shown.push_back(std::move(r)); });
    };
    show(report);
    show(report);
    EXPECT_TRUE(shown.empty()) << "answered before the opener knew";
    ASSERT_EQ(desktop.opener.pending_reveals.size(), 2u);
    const std::string failed = "Программа «Файлы» не смогла открыть папку";
    // The exchange empties the slot before the callback runs. The first request ends in failure
    // and the second in success, so each answer must carry its own outcome.
    std::exchange(desktop.opener.pending_reveals[0], nullptr)(fail(failed));
    std::exchange(desktop.opener.pending_reveals[1], nullptr)({});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], fail(failed));
    EXPECT_TRUE(shown[1]);
    // Outside the scope nothing is asked of the opener.
    show((folders.data / "cache.json").string());
    // Still the two earlier entries, although a third request was made. That one is answered at
    // once with an error, even while reveals are held.
    EXPECT_EQ(desktop.opener.revealed, (std::vector<std::string>{report, report}));
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_FALSE(shown[2]);
    desktop.opener.hold_reveals = false;

    EXPECT_TRUE(call("plugin:notification|notify", {{"title", "Ответ готов"}, {"body", "b"}}));
    EXPECT_EQ(desktop.notifier.shown.size(), 1u);
    EXPECT_EQ(call("plugin:notification|is_permission_granted").value(), true);

    EXPECT_EQ(call("plugin:autostart|is_enabled").value(), false);
    EXPECT_TRUE(call("plugin:autostart|enable"));
    // Reads the state back, so enabling must change what is reported and not just succeed.
    EXPECT_EQ(call("plugin:autostart|is_enabled").value(), true);

    EXPECT_TRUE(call("plugin:process|restart"));
    EXPECT_EQ(desktop.process.restarts, 1);
}

} // namespace
} // namespace qelt::platform::testing
