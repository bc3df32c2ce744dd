// GoogleTest under Wine, over the C libraries the program stores and exports with: SQLite in a
// file with a Cyrillic name, an XLSX workbook from libxlsxwriter, std::thread from the posix
// threads runtime, and how the C++ runtime treats file names and renames on Windows.
// Usage: smoke_gtest [gtest options]; KV_SMOKE_OUT names the output folder.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

static fs::path outDir() {
  const char *dir = std::getenv("KV_SMOKE_OUT");
  return dir ? fs::path(dir) : fs::temp_directory_path();
}

TEST(Smoke, SqliteStoresRowsInAFileWithACyrillicName) {
  const fs::path file = outDir() / fs::path(u8"архив-узла.sqlite");
  fs::remove(file);
  sqlite3 *db = nullptr;
  // SQLite takes UTF-8 names on Windows too.
  ASSERT_EQ(sqlite3_open(reinterpret_cast<const char *>(file.u8string().c_str()), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(k INTEGER, v TEXT); INSERT INTO t VALUES(1,'Тподачи');",
                         nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_stmt *st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT v FROM t WHERE k=1", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))), "Тподачи");
  sqlite3_finalize(st);
  sqlite3_close(db);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_GT(fs::file_size(file), 0u);
}

TEST(Smoke, SqliteHasTheOptionsOfDebiansBuild) {
  // The same SQL must work as with the Linux library, DELETE ... LIMIT included.
  EXPECT_TRUE(sqlite3_compileoption_used("ENABLE_UPDATE_DELETE_LIMIT"));
  EXPECT_TRUE(sqlite3_compileoption_used("USE_URI"));
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE t(k); INSERT INTO t VALUES(1),(2); DELETE FROM t LIMIT 1;",
                         nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  EXPECT_EQ(sqlite3_changes(db), 1);
  sqlite3_close(db);
}

TEST(Smoke, XlsxWriterWritesAWorkbook) {
  const fs::path file = outDir() / "smoke.xlsx";
  fs::remove(file);
  lxw_workbook *book = workbook_new(file.string().c_str());
  ASSERT_NE(book, nullptr);
  lxw_worksheet *sheet = workbook_add_worksheet(book, "Часовой");
  ASSERT_NE(sheet, nullptr);
  worksheet_write_string(sheet, 0, 0, "Время", nullptr);
  worksheet_write_number(sheet, 1, 0, 61.25, nullptr);
  ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
  EXPECT_GT(fs::file_size(file), 1000u);
}

TEST(Smoke, ThreadsRunAndJoin) {
  std::atomic<int> sum{0};
  std::vector<std::thread> threads;
  for (int i = 1; i <= 4; ++i) threads.emplace_back([&sum, i] { sum += i; });
  for (auto &t : threads) t.join();
  EXPECT_EQ(sum.load(), 10);
}

static std::string readAll(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Smoke, RenameReplacesAnExistingFile) {
  // Replacing a file by renaming a finished temporary over it is how files are saved safely.
  const fs::path target = outDir() / "replace-target.txt", tmp = outDir() / "replace-target.tmp";
  std::ofstream(target, std::ios::binary) << "old";
  std::ofstream(tmp, std::ios::binary) << "new";
  std::error_code ec;
  fs::rename(tmp, target, ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(readAll(target), "new");
  EXPECT_FALSE(fs::exists(tmp));
}

TEST(Smoke, Utf8NamesThroughFilesystemPaths) {
  // A std::filesystem::path made from UTF-8 keeps Cyrillic names on Windows (wide calls).
  const std::u8string name = u8"Отчёт узла №3.csv";
  const fs::path file = outDir() / fs::path(name);
  std::ofstream(file, std::ios::binary) << "1;2";
  bool listed = false;
  for (const auto &entry : fs::directory_iterator(outDir()))
    listed = listed || entry.path().filename().u8string() == name;
  EXPECT_TRUE(listed);
  EXPECT_EQ(readAll(file), "1;2");
  // Narrow C calls take the ANSI code page, not UTF-8: say what became of the name.
  const std::string utf8(reinterpret_cast<const char *>(u8"Узел-fopen.txt"));
  const fs::path expected = outDir() / fs::path(u8"Узел-fopen.txt");
  fs::remove(expected);
  if (std::FILE *f = std::fopen((outDir().string() + "/" + utf8).c_str(), "wb")) std::fclose(f);
  std::printf("[ info     ] fopen with a UTF-8 name: %s\n",
              fs::exists(expected) ? "the Cyrillic name was kept" : "the name was NOT kept");
}
