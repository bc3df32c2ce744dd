/*
 * Checks how the program picks its working folder and fills it on first start. chooseWorkFolder
 * weighs the given option, the executable's folder, the home and data-home values and, for
 * Windows, LOCALAPPDATA and an installed flag, together with a probe that says whether a folder
 * may be written. prepareWorkFolder makes the chosen folder and seeds it from shared data, which
 * findSharedData looks for beside the executable or under the installed prefix. folderWritable and
 * runsFromInstalledTree are checked against a temporary tree.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "TempFolder.h"
#include "config/WorkFolder.h"
#include "text/Files.h"

using namespace kv;
namespace fs = std::filesystem;

// One choice: the inputs, whether the probe reports the program folder writable, and the kind and
// folder expected.
struct Case {
    const char* what;
    WorkFolderInputs in;
    bool programWritable;
    WorkFolderKind kind;
    const char* folder;
};

TEST(WorkFolder, ChoiceFollowsTheOptionThenTheProgramsFolderThenTheUsersOwn)
{
    // Worked: given "/srv/w" becomes "/srv/w/", while "/srv/w/" gains no second separator, and a
    // home of "/home/u/" yields "/home/u/.local/share/kvarnik/work/". The fourth input counts only
    // when absolute. With no home, an unwritable program folder is still returned as Portable.
    const Case cases[] = {
        {"given wins over a writable program folder", {"/srv/w", "/opt/k", "/home/u", ""}, true,
         WorkFolderKind::Given, "/srv/w/"},
        {"given keeps its one separator", {"/srv/w/", "/usr/bin", "/home/u", ""}, false, WorkFolderKind::Given,
         "/srv/w/"},
        {"unpacked copy works beside itself", {"", "/opt/k", "/home/u", "/x"}, true, WorkFolderKind::Portable,
         "/opt/k/"},
        {"installed: the home's data folder", {"", "/usr/bin", "/home/u", ""}, false, WorkFolderKind::PerUser,
         "/home/u/.local/share/kvarnik/work/"},
        {"installed: XDG_DATA_HOME when absolute", {"", "/usr/bin", "/home/u/", "/data/u"}, false,
         WorkFolderKind::PerUser, "/data/u/kvarnik/work/"},
        {"installed: a relative XDG_DATA_HOME is ignored", {"", "/usr/bin", "/home/u/", "share"}, false,
         WorkFolderKind::PerUser, "/home/u/.local/share/kvarnik/work/"},
        {"installed without any home: nowhere else to go", {"", "/usr/bin", "", "rel"}, false,
         WorkFolderKind::Portable, "/usr/bin/"},
    };
    for (const Case& c : cases) {
        std::set<std::string> asked;
        // The probe records every folder it is asked about and answers true only for the program
        // folder, and only when the case marks it writable.
        const WorkFolderChoice got = chooseWorkFolder(c.in, [&](const std::string& f) {
            asked.insert(f);
            return c.programWritable && f == c.in.programFolder;
        });
        EXPECT_EQ(got.kind, c.kind) << c.what;
        // Both sides pass through the same test::nativePath conversion before they are compared.
        EXPECT_EQ(test::nativePath(got.folder), test::nativePath(c.folder)) << c.what;
        // Only the executable's folder is ever probed, and not at all when a folder was given.
        for (const std::string& f : asked)
            EXPECT_EQ(f, c.in.programFolder) << c.what;
        if (!c.in.given.empty()) {
            EXPECT_TRUE(asked.empty()) << c.what;
        }
    }
}

// Windows: a per-user installation may write its own folder, so being installed, not the right
// to write, sends the program to the user's folder there; HOME leaks in from Wine's host.
TEST(WorkFolder, WindowsInstalledProgramsWorkUnderLocalAppData)
{
    const char* local = "C:\\Users\\Оператор\\AppData\\Local";
    const char* own = "C:\\Users\\Оператор\\AppData\\Local\\Kvarnik\\work\\";
    // There is no platform guard, so these answers are expected wherever the test is built. The
    // sixth input, the installed flag, outweighs writability, and the home values of the machine
    // case are ignored. A share path counts as absolute, while a bare "AppData" falls back to the
    // program folder.
    const Case cases[] = {
        // The folders end in a separator: Windows' own is added where one is missing.
        {"unpacked copy beside itself", {"", "D:/kvarnik-5.29-win64/", "", "", local, false}, true,
         WorkFolderKind::Portable, "D:/kvarnik-5.29-win64/"},
        {"unpacked where it may not write", {"", "E:/kvarnik/", "", "", local, false}, false, WorkFolderKind::PerUser,
         own},
        {"installed for the user: writable, yet the user's folder",
         {"", "C:/Users/u/AppData/Local/Programs/Kvarnik/bin/", "", "", local, true}, true, WorkFolderKind::PerUser, own},
        {"installed for the machine", {"", "C:/Program Files/Kvarnik/bin/", "/root", "/root/.local/share", local, true},
         false, WorkFolderKind::PerUser, own},
        {"LOCALAPPDATA with its separator", {"", "C:/P/bin/", "", "", "C:\\Data\\", true}, true,
         WorkFolderKind::PerUser, "C:\\Data\\Kvarnik\\work\\"},
        {"LOCALAPPDATA on a share", {"", "C:/P/bin/", "", "", "\\\\srv\\u", true}, true, WorkFolderKind::PerUser,
         "\\\\srv\\u\\Kvarnik\\work\\"},
        {"a relative LOCALAPPDATA is ignored", {"", "C:/P/bin/", "", "", "AppData", true}, true,
         WorkFolderKind::Portable, "C:/P/bin/"},
        {"given still wins", {"W:/shared/", "C:/P/bin/", "", "", local, true}, true, WorkFolderKind::Given,
         "W:/shared/"},
    };
    for (const Case& c : cases) {
        const WorkFolderChoice got =
            chooseWorkFolder(c.in, [&](const std::string& f) { return c.programWritable && f == c.in.programFolder; });
        EXPECT_EQ(got.kind, c.kind) << c.what;
        EXPECT_EQ(got.folder, c.folder) << c.what;
    }
}

// Each test gets a fresh temporary root with a share folder holding a reference text, a failure
// text and an ini.
class WorkFolderFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(root_ / "share");
        write(root_ / "share" / "SPRAV.TXT", "reference\r\n");
        write(root_ / "share" / "Error.txt", "failures\r\n");
        write(root_ / "share" / "kvarnik.ini", "[Ports]\r\nCom1=sim\r\n");
    }
    // ASSERT_TRUE returns only from this helper: a failed write is reported, but the calling test
    // goes on.
    static void write(const fs::path& p, const std::string& bytes)
    {
        ASSERT_TRUE(text::writeFileAtomic(p.string(), bytes));
    }
    static std::string read(const fs::path& p)
    {
        std::string bytes;
        EXPECT_TRUE(text::readFileBytes(p.string(), bytes)) << p;
        return bytes;
    }
    const test::TempFolder root_{"kv_workfolder"};
};

TEST_F(WorkFolderFiles, FirstStartMakesTheFolderWithTheReferenceAndFailureTextsOnly)
{
    const fs::path work = root_ / "home" / ".local" / "share" / "kvarnik" / "work";
    // Several missing levels are made at once, and the trailing separator is accepted.
    const WorkFolderSetup s = prepareWorkFolder(work.string() + "/", (root_ / "share").string());
    EXPECT_TRUE(s.error.empty()) << s.error;
    EXPECT_TRUE(s.created);
    // The source is spelled SPRAV.TXT, yet the copy is listed and written as Sprav.txt, ahead of
    // Error.txt.
    EXPECT_EQ(s.copied, (std::vector<std::string>{"Sprav.txt", "Error.txt"}));
    EXPECT_EQ(read(work / "Sprav.txt"), "reference\r\n");
    EXPECT_EQ(read(work / "Error.txt"), "failures\r\n");
    // The demo's configuration talks to the simulated controller: a real install must not get it.
    EXPECT_FALSE(fs::exists(work / "kvarnik.ini"));
    // Exactly two entries, so nothing but the two copies lands in the new folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), 2);
}

TEST_F(WorkFolderFiles, LaterStartsLeaveTheUsersFolderAsItIs)
{
    const fs::path work = root_ / "work";
    fs::create_directories(work);
    write(work / "Sprav.txt", "edited by the user\r\n");
    // The folder already exists, so nothing is seeded: the user's edit survives and the absent
    // Error.txt is not filled in.
    const WorkFolderSetup s = prepareWorkFolder(work.string(), (root_ / "share").string());
    EXPECT_TRUE(s.error.empty());
    EXPECT_FALSE(s.created);
    EXPECT_TRUE(s.copied.empty());
    EXPECT_EQ(read(work / "Sprav.txt"), "edited by the user\r\n");
    EXPECT_FALSE(fs::exists(work / "Error.txt"));
}

TEST_F(WorkFolderFiles, AFolderThatCannotBeMadeIsReportedAndWithoutSharedDataItStartsEmpty)
{
    write(root_ / "blocker", "a file where a folder should go");
    // A regular file stands where a parent folder must go, so creation fails with a message and
    // created stays false.
    const WorkFolderSetup bad = prepareWorkFolder((root_ / "blocker" / "work").string(), (root_ / "share").string());
    EXPECT_FALSE(bad.created);
    EXPECT_FALSE(bad.error.empty());

    // An empty shared-data path still makes the folder, just with nothing copied.
    const WorkFolderSetup bare = prepareWorkFolder((root_ / "bare").string(), "");
    EXPECT_TRUE(bare.created);
    EXPECT_TRUE(bare.copied.empty());
    EXPECT_TRUE(fs::is_directory(root_ / "bare"));
}

TEST_F(WorkFolderFiles, SharedDataIsFoundBesideAnUnpackedCopyOrUnderTheInstalledPrefix)
{
    const fs::path bin = root_ / "usr" / "bin";
    fs::create_directories(bin);
    // With no candidates and no data beside or above the executable, the answer is empty.
    EXPECT_EQ(findSharedData(bin.string()), "");
    // A missing candidate is skipped, and the next existing one is returned.
    EXPECT_EQ(findSharedData(bin.string(), {(root_ / "nothing").string(), (root_ / "share").string()}),
              (root_ / "share").string());

    fs::create_directories(root_ / "usr" / "share" / "kvarnik" / "demo");
    write(root_ / "usr" / "share" / "kvarnik" / "demo" / "Sprav.txt", "installed\r\n");
    // Sprav.txt under share/kvarnik/demo beside bin's parent makes the installed prefix win over
    // the candidates.
    EXPECT_EQ(findSharedData(bin.string(), {(root_ / "share").string()}),
              (root_ / "usr" / "share" / "kvarnik" / "demo").string());

    fs::create_directories(bin / "data" / "demo");
    write(bin / "data" / "demo" / "Sprav.txt", "unpacked\r\n");
    // An unpacked copy's data/demo beside the executable wins over the prefix, and bin's trailing
    // separator does not show in the result.
    EXPECT_EQ(findSharedData(bin.string() + "/"), (bin / "data" / "demo").string());
}

TEST_F(WorkFolderFiles, WritableMeansThisProcessMayCreateFilesThere)
{
    EXPECT_TRUE(folderWritable(root_.string()));
    EXPECT_FALSE(folderWritable((root_ / "missing").string()));
    EXPECT_FALSE(folderWritable(""));
#ifndef _WIN32
    // Skipped for root, whom missing permission bits do not stop. For any other user, removing the
    // owner's write bit must turn the answer false.
    if (::geteuid() != 0) {
        fs::permissions(root_, fs::perms::owner_write, fs::perm_options::remove);
        EXPECT_FALSE(folderWritable(root_.string()));
    }
#endif
}

TEST_F(WorkFolderFiles, AnInstalledTreeHasItsDataUnderShareAnUnpackedCopyBesideItself)
{
    const fs::path bin = root_ / "Kvarnik" / "bin";
    fs::create_directories(bin);
    // Without share/kvarnik/demo/Sprav.txt beside bin's parent, the tree counts as unpacked.
    EXPECT_FALSE(runsFromInstalledTree(bin.string()));
    fs::create_directories(root_ / "Kvarnik" / "share" / "kvarnik" / "demo");
    write(root_ / "Kvarnik" / "share" / "kvarnik" / "demo" / "Sprav.txt", "installed\r\n");
    EXPECT_TRUE(runsFromInstalledTree(bin.string()));
    EXPECT_TRUE(runsFromInstalledTree(bin.string() + "/"));
    // A copy unpacked into a folder that happens to have a share beside it is still a copy.
    fs::create_directories(bin / "data" / "demo");
    write(bin / "data" / "demo" / "Sprav.txt", "unpacked\r\n");
    EXPECT_FALSE(runsFromInstalledTree(bin.string()));
}
