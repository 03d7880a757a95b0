/*
 * Exercises the files kept in the data folder: the sealed session token, its key file and the list
 * of project folders. Writes go to a temporary name and are then renamed onto the target, so the
 * tests look at content, permissions and leftovers after success and after failure. The vault
 * takes its key from a key store, or from a file when the store refuses, and both routes are
 * driven through an in-memory store. Reads are expected to answer with nothing, not an error, when
 * a file is absent, malformed or cannot be opened.
 */
#include "base/files.hpp"
#include "main/storage/data_files.hpp"
#include "main/storage/token_vault.hpp"
#include "tests/native/support/kill_between_writes.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qelt::host {
namespace {

// Holds the key in memory, so two vaults given the same object share a key. Clearing `answers`
// makes `store` refuse and leave `key` as it was; `lookup` is not affected by the flag.
class MemoryKeyStore final : public platform::KeyStore {
  public:
    std::optional<std::string> lookup() override { return key; }
    bool store(const std::string& k) override {
        if (!answers) {
            return false;
        }
        key = k;
        return true;
    }
    std::optional<std::string> key;
    bool answers = true;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void put(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

unsigned mode_of(const fs::path& p) {
    // Starting from zero means a path that cannot be read yields mode 0, which matches none of the
    // expected modes.
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// Looks at the folder's direct entries and needs the folder to exist, since the iterator throws
// otherwise.
bool any_tmp(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".tmp") {
            return true;
        }
    }
    return false;
}

class DataFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name together keep parallel runs and neighbouring tests out of each
        // other's folder.
        root = fs::temp_directory_path() / ("qelt-datafiles-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        // The folder is named but not created, so a test that puts a file there by hand must
        // create it first.
        folder.dir = root / "ai.qelt.desktop";
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
    DataFolder folder;
    MemoryKeyStore keys;
};

TEST(AtomicWrite, TemporaryNameIsTheTargetsWithTmpAppended) {
    // One name for the data folder's files and the pages' stores alike; two targets that differ
    // only in their extension never share one.
    EXPECT_EQ(temporary_path_for("/d/folders.json"), fs::path("/d/folders.json.tmp"));
    EXPECT_NE(temporary_path_for("/d/folders.json"), temporary_path_for("/d/folders.txt"));
    EXPECT_EQ(temporary_path_for("/d/session"), fs::path("/d/session.tmp"));
}

TEST_F(DataFiles, AtomicWriteCreatesAPrivateFolderAndLeavesNoTemporaryFile) {
    auto target = *folder.folders_path();
    ASSERT_TRUE(write_data_file(target, "[\"/w\"]"));
    EXPECT_EQ(slurp(target), "[\"/w\"]");
    // The write created this folder itself, so its mode comes from the code under test.
    EXPECT_EQ(mode_of(*folder.dir), 0700u);
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_FALSE(any_tmp(*folder.dir));
}

TEST_F(DataFiles, FailedRenameKeepsTheTargetAndRemovesTheTemporaryFile) {
    // A folder in the target's place makes the rename fail after the temporary file was written.
    auto target = *folder.folders_path();
    // The inner folder also serves as a witness that the target's content survived the failed
    // write.
    fs::create_directories(target / "inner");
    auto result = write_data_file(target, "new");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("rename"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(target / "inner"));
    EXPECT_FALSE(fs::exists(temporary_path_for(target)));
}

TEST_F(DataFiles, FoldersListAcceptsOnlyAnArrayOfTexts) {
    struct Case {
        std::string content;
        std::vector<std::string> want;
    };
    // One wrong element discards the whole list: ["/a",3] gives nothing, not "/a". Blanks around
    // the array are accepted, but other text after it is not.
    const Case cases[] = {
        {" [\"/w/p1\",\"C:\\\\p\"]\n", {"/w/p1", "C:\\p"}},
        {"[]", {}},
        {"[1,2]", {}},
        {"[\"/a\",3]", {}},
        {"{\"a\":\"/b\"}", {}},
        {"not json", {}},
        {"[\"/a\"] x", {}},
        {"", {}},
    };
    fs::create_directories(*folder.dir);
    for (const auto& c : cases) {
        put(*folder.folders_path(), c.content);
        EXPECT_EQ(read_folders(folder), c.want) << c.content;
    }
    // A missing file and a missing data folder both read as an empty list.
    fs::remove(*folder.folders_path());
    EXPECT_TRUE(read_folders(folder).empty());
    EXPECT_TRUE(read_folders(DataFolder{}).empty());
}

TEST_F(DataFiles, StoredTokenIsSealedPrivateAndReadBackTrimmed) {
    SessionVault vault(folder, keys);
    const std::string token = "  tok-секрет-123\n";
    ASSERT_TRUE(vault.write_session_token(token));
    auto stored = slurp(*folder.session_path());
    // Looking for the readable start of the token in the raw bytes shows that it was not stored as
    // plain text.
    EXPECT_EQ(stored.find("tok-"), std::string::npos);
    EXPECT_EQ(mode_of(*folder.session_path()), 0600u);
    EXPECT_FALSE(any_tmp(*folder.dir));
    EXPECT_EQ(vault.read_session_token(), "tok-секрет-123");
    // A new vault over the same key store reads it too.
    SessionVault again(folder, keys);
    EXPECT_EQ(again.read_session_token(), "tok-секрет-123");
}

TEST_F(DataFiles, EmptyOrBlankSessionGivesNone) {
    SessionVault vault(folder, keys);
    fs::create_directories(*folder.dir);
    // Blank content counts as no token, and that includes spaces outside ASCII.
    for (std::string_view content : {"", " \n\t", "\xC2\xA0\xE3\x80\x80"}) {
        put(*folder.session_path(), content);
        EXPECT_EQ(vault.read_session_token(), std::nullopt) << content;
    }
}

TEST_F(DataFiles, MissingSessionLeavesAnEmptyFile) {
    SessionVault vault(folder, keys);
    EXPECT_EQ(vault.read_session_token(), std::nullopt);
    // The read itself creates the file, so the second read below meets an empty file instead of a
    // missing one.
    ASSERT_TRUE(fs::exists(*folder.session_path()));
    EXPECT_EQ(fs::file_size(*folder.session_path()), 0u);
    EXPECT_EQ(vault.read_session_token(), std::nullopt);
}

TEST_F(DataFiles, PlainTokenOfAnEarlierVersionIsSealedOnFirstRead) {
    fs::create_directories(*folder.dir);
    put(*folder.session_path(), " old-token \n");
    SessionVault vault(folder, keys);
    EXPECT_EQ(vault.read_session_token(), "old-token");
    // The first read rewrites the file in sealed form, so the read after it takes the unsealing
    // path and must give the same token.
    EXPECT_TRUE(SessionVault::looks_sealed(slurp(*folder.session_path())));
    EXPECT_EQ(vault.read_session_token(), "old-token");
}

TEST_F(DataFiles, TokenThatCannotBeUnsealedIsKept) {
    SessionVault vault(folder, keys);
    ASSERT_TRUE(vault.write_session_token("tok"));
    auto sealed = slurp(*folder.session_path());
    // Another key (the key store was reset) cannot open it: the answer is none, the file stays.
    MemoryKeyStore other;
    // Without this the second vault could find the key in a key file, and its empty key store
    // would prove nothing.
    fs::remove(*folder.key_path());
    SessionVault stranger(folder, other);
    EXPECT_EQ(stranger.read_session_token(), std::nullopt);
    EXPECT_EQ(slurp(*folder.session_path()), sealed);
    // Bytes that are neither sealed nor text are kept as well.
    const std::string binary("\xFF\xFE\x00x", 4);
    // The bytes include a zero, so the string was built with an explicit length; a plain C string
    // would stop after two bytes.
    put(*folder.session_path(), binary);
    EXPECT_EQ(vault.read_session_token(), std::nullopt);
    EXPECT_EQ(slurp(*folder.session_path()), binary);
}

TEST_F(DataFiles, KeyFileServesWhenNoKeyStoreAnswers) {
    // The refusal must be set before the first write, because that is when the vault needs a place
    // for its key.
    keys.answers = false;
    SessionVault vault(folder, keys);
    ASSERT_TRUE(vault.write_session_token("tok"));
    ASSERT_TRUE(fs::exists(*folder.key_path()));
    EXPECT_EQ(mode_of(*folder.key_path()), 0600u);
    // The store still holds no key, so this vault can open the token only through the key file.
    SessionVault later(folder, keys);
    EXPECT_EQ(later.read_session_token(), "tok");
}

TEST_F(DataFiles, ClearEmptiesTheSessionAndRemovesTheFolderList) {
    SessionVault vault(folder, keys);
    ASSERT_TRUE(vault.write_session_token("tok"));
    ASSERT_TRUE(write_data_file(*folder.folders_path(), "[\"/w\"]"));
    vault.clear_session_files();
    // The session file is emptied and kept, while the folder list is removed.
    EXPECT_EQ(fs::file_size(*folder.session_path()), 0u);
    EXPECT_FALSE(fs::exists(*folder.folders_path()));
    EXPECT_FALSE(any_tmp(*folder.dir));
    EXPECT_EQ(vault.read_session_token(), std::nullopt);
    vault.clear_session_files(); // again, without folders.json
}

TEST(DataFilesNoFolder, BehavesAsNoDataFolder) {
    MemoryKeyStore keys;
    SessionVault vault(DataFolder{}, keys);
    EXPECT_EQ(vault.read_session_token(), std::nullopt);
    // Without a folder a write reports an error, whereas reading gives no token and clearing does
    // nothing.
    auto result = vault.write_session_token("tok");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "нет папки данных");
    vault.clear_session_files();
}

TEST(ProjectFolders, NewestFirstOnceAndAtMost50) {
    std::vector<std::string> list;
    for (auto p : {"/w/p1", "/w/p2", "/w/p1"}) {
        list = push_project_folder(list, p);
    }
    // Pushing "/w/p1" again moves it to the front instead of adding a second entry.
    EXPECT_EQ(folders_json(list), R"(["/w/p1","/w/p2"])");
    for (int i = 0; i < 60; ++i) {
        list = push_project_folder(list, "/d/" + std::to_string(i));
    }
    // The 60 pushes leave "/d/59" down to "/d/10"; older entries fall off the end.
    EXPECT_EQ(list.size(), 50u);
    EXPECT_EQ(list.front(), "/d/59");
    EXPECT_EQ(folders_json({"C:\\w\\p"}), R"(["C:\\w\\p"])");
}

// folders.json as a pick rewrites it: a kill between two writes leaves one whole list.
TEST_F(DataFiles, AKillBetweenWritesLeavesOneWholeFoldersFile) {
    const auto file = *folder.folders_path();
    // The callback aborts on a failed write, so an ordinary error cannot pass unnoticed.
    qelt::testing::expect_whole_after_kills(file, [&](const std::string& text) {
        if (!write_data_file(file, text))
            std::abort();
    });
}

} // namespace
} // namespace qelt::host
