#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempFolder.h"
#include "text/Files.h"

namespace fs = std::filesystem;
using namespace kv::text;

namespace {

class FilesTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return pathText(dir_ / fsPath(name)); }
    std::size_t entryCount() const
    {
        return std::size_t(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }
    const kv::test::TempFolder dir_ = kv::test::TempFolder::forTest("kv_files");
};

} // namespace

TEST_F(FilesTest, AtomicWriteReplacesTheWholeFileAndLeavesNoTemporaryFile)
{
    const std::string p = path("Zakaz.fil");
    ASSERT_TRUE(writeFileAtomic(p, std::string("first\0version", 13)));
    ASSERT_TRUE(writeFileAtomic(p, "second"));
    std::string got;
    ASSERT_TRUE(readFileBytes(p, got));
    EXPECT_EQ(got, "second");
    EXPECT_EQ(entryCount(), 1u);
    ASSERT_TRUE(writeFileAtomic(p, ""));
    ASSERT_TRUE(readFileBytes(p, got));
    EXPECT_EQ(got, "");
}

TEST_F(FilesTest, FailedAtomicWriteKeepsTheOldContentsAndSaysWhy)
{
    std::string error;
    EXPECT_FALSE(writeFileAtomic(path("missing/sub/file.txt"), "x", &error));
    EXPECT_FALSE(error.empty());

    // A folder in the way of the rename: the folder survives, no temporary file remains.
    fs::create_directories(dir_ / "Report.fil" / "inner");
    error.clear();
    EXPECT_FALSE(writeFileAtomic(path("Report.fil"), "data", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(dir_ / "Report.fil" / "inner"));
    EXPECT_EQ(entryCount(), 1u);
}

TEST_F(FilesTest, ReadingFailsForMissingFilesFoldersAndOversizedFiles)
{
    std::string got = "keep";
    EXPECT_FALSE(readFileBytes(path("none.txt"), got));
    EXPECT_FALSE(readFileBytes(dir_.string(), got));
    EXPECT_EQ(got, "keep");
    ASSERT_TRUE(writeFileAtomic(path("big.bin"), std::string(100, 'x')));
    EXPECT_FALSE(readFileBytes(path("big.bin"), got, 99));
    EXPECT_TRUE(readFileBytes(path("big.bin"), got, 100));
    EXPECT_EQ(got.size(), 100u);
}

TEST_F(FilesTest, AppendCreatesAndExtends)
{
    const std::string p = path("05_03_24.Txt");
    ASSERT_TRUE(appendFile(p, "a\r\n"));
    ASSERT_TRUE(appendFile(p, "b\r\n"));
    std::string got;
    ASSERT_TRUE(readFileBytes(p, got));
    EXPECT_EQ(got, "a\r\nb\r\n");
    EXPECT_FALSE(appendFile(path("no/such/folder.txt"), "x"));
}

TEST_F(FilesTest, NamesAreFoundWhateverTheirCase)
{
    using kv::test::nativePath;
    std::ofstream(fsPath(path("MATR.FIL"))) << "m";
    std::ofstream(fsPath(path("ОТЧЕТ.TXT"))) << "r";
    std::ofstream(fsPath(path("sprav.txt"))) << "s";
    std::ofstream(fsPath(path("Sprav.txt"))) << "S";
    const std::string dir = pathText(dir_);
    EXPECT_EQ(nativePath(resolveInFolder(dir, "Matr.Fil")), path("MATR.FIL"));
    EXPECT_EQ(nativePath(resolveInFolder(dir + "/", "отчет.txt")), path("ОТЧЕТ.TXT"));
#ifndef _WIN32
    // Names with case: the exact name first, then the first in byte order. (Windows' names are
    // without case: these two are one file there.)
    EXPECT_EQ(resolveInFolder(dir, "Sprav.txt"), path("Sprav.txt"));   // exact first
    EXPECT_EQ(resolveInFolder(dir, "SPRAV.TXT"), path("Sprav.txt"));   // then byte order
#endif
    EXPECT_EQ(resolveInFolder(dir, "Zakaz_2.fil"), path("Zakaz_2.fil"));
    EXPECT_EQ(nativePath(resolveInFolder(path("nofolder"), "x.ini")), nativePath(path("nofolder/x.ini")));
    EXPECT_TRUE(fileExists(path("MATR.FIL")));
#ifndef _WIN32
    EXPECT_FALSE(fileExists(path("Matr.Fil")));   // no fallback: exact names only
#endif
    EXPECT_FALSE(fileExists(dir));
}

// A name with Cyrillic letters is the system's own name of the file, whatever the call: on
// Windows the names go to the system as UTF-16, not through the ANSI code page.
TEST_F(FilesTest, CyrillicNamesAreTheFilesOwnNames)
{
    const std::string name = "Отчёт №1 Котельная.txt";
    std::string got;
    ASSERT_TRUE(writeFileAtomic(path(name), "first"));
    ASSERT_TRUE(writeFileAtomic(path(name), "one"));
    ASSERT_TRUE(appendFile(path(name), "\r\ntwo"));
    ASSERT_TRUE(appendLinesDurably(path(name), "three\r\n"));
    ASSERT_TRUE(readFileBytes(path(name), got));
    EXPECT_EQ(got, "one\r\ntwo\r\nthree\r\n");
    ASSERT_EQ(entryCount(), 1u);
    // The name as the system lists it, read in UTF-8 by the standard library itself.
    const std::u8string listed = fs::directory_iterator(dir_)->path().filename().u8string();
    EXPECT_EQ(std::string(listed.begin(), listed.end()), name);
    EXPECT_TRUE(fileExists(path(name)));
    std::string again;
    ASSERT_TRUE(readFileBytes(resolveInFolder(pathText(dir_), "ОТЧЁТ №1 КОТЕЛЬНАЯ.TXT"), again));
    EXPECT_EQ(again, got);

    std::FILE* f = openFile(path(name), "rb");
    ASSERT_TRUE(f);
    EXPECT_EQ(std::fgetc(f), 'o');
    std::fclose(f);

    EXPECT_TRUE(removeFile(path(name)));
    EXPECT_FALSE(removeFile(path(name)));
    EXPECT_EQ(entryCount(), 0u);
    EXPECT_EQ(pathText(fsPath(path(name))), path(name));
}
