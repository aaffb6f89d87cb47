// CFileUtil against a real temporary tree.
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/FileUtil.h"
#include "platform/os/debug.h"
#include "platform/os/module.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own scratch folder, while m_util is the one shared CFileUtil instance. SetUp
// stops the test if the folder has no path, since the relative paths built from it would then land
// in the working directory.
class FileUtilTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_root.empty()); }
    // Makes the parent folders first, since opening an ofstream does not create them. The
    // temporary stream closes at the end of the statement, so the full size is on disk when Write
    // returns.
    void Write(const fs::path& path, size_t bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    }
    std::string Root() const { return m_root.string(); }

    pv::test::ScratchFolder m_scratch{"pv_fileutil"};
    // Must stay below m_scratch: members are initialised in the order of declaration, and this one
    // reads the path of the other.
    const fs::path m_root = m_scratch.Path();
    CFileUtil& m_util = CFileUtil::GetInstance();
};

TEST_F(FileUtilTest, FolderSizeCountsFilesOfOneLevelInGiB) {
    const fs::path date = m_root / "20240102";
    fs::create_directories(date);
    { std::ofstream big(date / "big.jpg", std::ios::binary); }
    // 5 << 30 bytes is 5 GiB, more than 32 bits can hold, so a size sum kept in a 32-bit integer
    // would fail here. The ull suffix keeps the shift itself in 64 bits.
    fs::resize_file(date / "big.jpg", 5ull << 30);  // sparse: no disk used
    // 1 MiB is 1/1024 GiB, the fraction expected below. The name has no dot, yet "*.*" must count
    // it.
    Write(date / "small", 1024 * 1024);
    Write(date / "deeper" / "not.jpg", 4096);  // one level only
    const float both = m_util.GetFolderSizeGB(date.string() + "/*.*");
    EXPECT_FLOAT_EQ(both, 5.0f + 1.0f / 1024.0f);
    EXPECT_FLOAT_EQ(m_util.GetFolderSizeGB(date.string() + "/*.jpg"), 5.0f);
    // A name that starts with a dot counts for both "*" and "*.*", which raises the fraction to
    // 2/1024.
    Write(date / ".hidden", 1024 * 1024);
    EXPECT_FLOAT_EQ(m_util.GetFolderSizeGB(date.string() + "/*"), 5.0f + 2.0f / 1024.0f);
    EXPECT_FLOAT_EQ(m_util.GetFolderSizeGB(date.string() + "/*.*"), 5.0f + 2.0f / 1024.0f);
    // A missing folder measures 0 and is not reported as an error.
    EXPECT_FLOAT_EQ(m_util.GetFolderSizeGB((m_root / "missing").string() + "/*.*"), 0.0f);
}

TEST_F(FileUtilTest, ListEntriesGivesSortedNamesOfOneKind) {
    // Created out of order, so a listing in creation order would not pass.
    for (const char* d : {"20240105", "20231231", "20240101"})
        fs::create_directories(m_root / d);
    for (const char* f : {"b.txt", "a.txt"})
        Write(m_root / f, 1);
    // Results are appended: the entry already present stays in front and takes no part in the
    // sorting, although "kept" would sort after the digits.
    std::vector<std::string> folders = {"kept"};
    m_util.ListEntries(folders, Root(), CFileUtil::kFolders);
    EXPECT_EQ(folders, (std::vector<std::string>{"kept", "20231231", "20240101", "20240105"}));
    std::vector<std::string> files;
    m_util.ListEntries(files, Root() + "/", CFileUtil::kFiles);
    EXPECT_EQ(files, (std::vector<std::string>{"a.txt", "b.txt"}));
    std::vector<std::string> none;
    // 2 is neither kFolders nor kFiles, and like a missing folder it adds nothing to the list.
    m_util.ListEntries(none, Root(), 2);
    m_util.ListEntries(none, (m_root / "missing").string(), CFileUtil::kFiles);
    EXPECT_TRUE(none.empty());
}

TEST_F(FileUtilTest, CreateFolderPathMakesEveryLevel) {
    const fs::path deep = m_root / "Output" / "Alarm" / "20240102";
    // Three missing levels are made by one call, and the slash at the end is allowed.
    m_util.CreateFolderPath(deep.string() + "/");
    EXPECT_TRUE(fs::is_directory(deep));
    m_util.CreateFolderPath(deep.string());  // already there
    EXPECT_TRUE(fs::is_directory(deep));
}

TEST_F(FileUtilTest, DeleteFolderTreeRemovesEverythingAndTracesTheFiles) {
    const fs::path top = m_root / "20240101";
    Write(top / "sub" / "inner.jpg", 10);
    Write(top / "outer.jpg", 10);
    std::vector<std::string> trace;
    std::mutex lock;
    // The sink captures trace and lock by reference, so the old sink has to be put back before
    // these locals go out of scope.
    pv::DebugSink old = pv::SetDebugSink([&](const std::string& line) {
        std::lock_guard<std::mutex> guard(lock);
        trace.push_back(line);
    });
    EXPECT_TRUE(m_util.DeleteFolderTree(top.string()));
    pv::SetDebugSink(old);
    EXPECT_FALSE(fs::exists(top));
    // The sub-folder's files first, then the folder's own.
    EXPECT_EQ(trace, (std::vector<std::string>{"delName : inner.jpg", "delName : outer.jpg"}));
    // The tree is already gone, so a second deletion reports false.
    EXPECT_FALSE(m_util.DeleteFolderTree(top.string()));
}

TEST_F(FileUtilTest, DeleteFolderTreeNeverFollowsLinksOutOfTheTree) {
    const fs::path outside = m_root / "outside";
    Write(outside / "precious.jpg", 10);
    const fs::path top = m_root / "Alarm" / "20240101";
    Write(top / "snap.jpg", 10);
    // Both kinds of link point at the folder outside the tree; deleting the tree must remove the
    // links and leave their targets.
    fs::create_directory_symlink(outside, top / "linked-folder");
    fs::create_symlink(outside / "precious.jpg", top / "linked-file");
    // A date folder that is itself a link.
    fs::create_directory_symlink(outside, m_root / "Alarm" / "20240102");

    EXPECT_TRUE(m_util.DeleteFolderTree(top.string()));
    // On POSIX a slash after a link's name makes the path resolve to the target folder, so the
    // deletion has to deal with the slash before it looks at the link.
    EXPECT_TRUE(m_util.DeleteFolderTree((m_root / "Alarm" / "20240102").string() + "/"));
    EXPECT_FALSE(fs::exists(top));
    // symlink_status looks at the link itself, where a plain fs::exists would follow it to the
    // target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_root / "Alarm" / "20240102")));
    EXPECT_TRUE(fs::exists(outside / "precious.jpg"));
}

TEST_F(FileUtilTest, JoinPath) {
    struct Case {
        const char* folder;
        const char* name;
        // At most one slash is put between the parts, so "/a" with "b" and "/a" with "/b" both
        // give "/a/b". An empty folder gives an empty result, but an empty name still leaves the
        // folder with its slash.
        const char* joined;
    } cases[] = {
        {"/a/", "b", "/a/b"}, {"/a", "b", "/a/b"}, {"/a", "/b", "/a/b"},
        {"", "b", ""},        {"/a", "", "/a/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_util.JoinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

TEST_F(FileUtilTest, ModuleDirEndsInASlash) {
    pv::SetProgramFolder(Root());
    // The slash is added to a folder that was set without one, so callers can append a file name
    // directly.
    EXPECT_EQ(m_util.GetModuleDir(), Root() + "/");
    pv::SetProgramFolder(std::string());
    std::vector<std::string> out;
    EXPECT_EQ(m_util.SplitString("a,b", ',', out), 2);
}

}  // namespace
