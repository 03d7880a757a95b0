/*
 * Checks the memory behind notification clicks and the hint shown when the program first goes to
 * the tray. The book gives out ids and keeps the request for each; the hint is claimed through a
 * marker file in the data folder.
 */
#include "main/desktop/notifications.hpp"

#include <gtest/gtest.h>

namespace qelt::host {
namespace {

TEST(NotificationBook, IdsStartAtOneAndTheMapEmptiesPast200) {
    NotificationBook book;
    EXPECT_EQ(book.next_id(), 1u);
    EXPECT_EQ(book.next_id(), 2u);
    for (std::uint32_t id = 1; id <= 201; ++id) {
        book.remember(id, {"go-1", std::to_string(id)});
    }
    EXPECT_EQ(book.size(), 201u);
    EXPECT_EQ(book.lookup(7), (ClickRequest{"go-1", "7"}));
    EXPECT_EQ(book.lookup(7), (ClickRequest{"go-1", "7"})); // a click keeps the entry
    // The book is emptied when an entry arrives and more than 200 are held. The 201st found 200
    // and stayed; this one finds 201, so it is left alone.
    book.remember(202, {"open-chat", std::nullopt});
    EXPECT_EQ(book.size(), 1u);
    EXPECT_EQ(book.lookup(7), std::nullopt);
    EXPECT_EQ(book.lookup(202), (ClickRequest{"open-chat", std::nullopt}));
}

TEST(TrayHint, BodiesAndOncePerDataFolder) {
    EXPECT_EQ(
        tray_hint_body("Ctrl + Shift + Пробел"),
        "Значок Квелт - в трее, у часов, быстрый вопрос - Ctrl + Shift + Пробел. Выйти - через меню значка.");
    EXPECT_EQ(tray_hint_body(""), "Значок Квелт - в трее, у часов. Выйти - через его меню.");

    auto root = fs::temp_directory_path() / ("qelt-hint-" + std::to_string(::getpid()));
    fs::remove_all(root);
    DataFolder folder{root};
    MemoryLogSink log;
    EXPECT_TRUE(claim_tray_hint(folder, log));
    EXPECT_FALSE(claim_tray_hint(folder, log));
    EXPECT_TRUE(fs::exists(root / "tray-hint"));
    fs::remove_all(root);
    // Without a data folder the hint cannot be marked as shown, so it is not claimed.
    EXPECT_FALSE(claim_tray_hint(DataFolder{}, log));
    EXPECT_TRUE(log.lines().empty());
}

} // namespace
} // namespace qelt::host
