/*
 * Checks that IniFile reads and edits CP1251 text while keeping every line it does not touch. Most
 * tests parse text converted from UTF-8, query it with readString, readInt, hasKey, keys and
 * sections, edit it, and compare the serialize output byte for byte. The shared kMessy text has
 * comments, blank lines, a key before any section, padded names and a header followed by other
 * text. The last test loads and saves a real file in a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TempFolder.h"
#include "config/IniFile.h"
#include "text/Cp1251.h"
#include "text/Files.h"

namespace fs = std::filesystem;
using kv::IniFile;
using kv::text::toCp1251;

namespace {

// Converts the UTF-8 literal to CP1251 before parsing, as a file would hold it. readString results
// are compared with UTF-8 literals, while serialize output is compared with CP1251 bytes.
IniFile parsed(const std::string& utf8Text)
{
    IniFile ini;
    ini.parse(toCp1251(utf8Text));
    return ini;
}

// A file as people leave it: comments, odd blanks, blank lines, text before any section.
const char* const kMessy =
    "; written by hand\r\n"
    "stray=before sections\r\n"
    "\r\n"
    "[Parametr]\r\n"
    "Port=Com2\r\n"
    "  Speed =  9600 бод  \r\n"
    "; a comment=not a key\r\n"
    "Inimod=AT V0 E0 S7=60\r\n"
    "\r\n"
    "[CAN-BUS]\r\n"
    "Acceptance Filter=00 00 00\t\r\n"
    "CNF 321 = 02 E0 41\r\n"
    "\r\n"
    "  [ Параметры_2 ]  trailing\r\n"
    "Имя=\"Котельная №3\"\r\n"
    "Пусто=\r\n";

} // namespace

TEST(IniFile, SectionsAndKeysMatchWithoutRegardToCaseIncludingCyrillic)
{
    const IniFile ini = parsed(kMessy);
    EXPECT_EQ(ini.readString("PARAMETR", "port"), "Com2");
    EXPECT_EQ(ini.readString("параметры_2", "ИМЯ"), "Котельная №3");
    EXPECT_EQ(ini.readString("ПАРАМЕТРЫ_2", "имя"), "Котельная №3");
    EXPECT_TRUE(ini.hasSection("can-bus"));
    EXPECT_FALSE(ini.hasSection("Параметры"));
    // sections keeps each header's spelling and file order, with the blanks inside "[ Параметры_2
    // ]" trimmed and the text after the bracket dropped.
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Parametr", "CAN-BUS", "Параметры_2"}));
}

TEST(IniFile, ValueIsTheTrimmedTextAfterTheFirstEqualsSign)
{
    const IniFile ini = parsed(kMessy);
    EXPECT_EQ(ini.readString("Parametr", "Inimod"), "AT V0 E0 S7=60");
    EXPECT_EQ(ini.readString("Parametr", "Speed"), "9600 бод");
    EXPECT_EQ(ini.readString("CAN-BUS", "cnf 321"), "02 E0 41");
    EXPECT_EQ(ini.readString("CAN-BUS", "Acceptance Filter"), "00 00 00");
    EXPECT_EQ(ini.readString("Параметры_2", "Пусто", "def"), "");
    EXPECT_TRUE(ini.hasKey("Параметры_2", "Пусто"));
    EXPECT_EQ(ini.readString("Parametr", "; a comment", "def"), "def");
    EXPECT_EQ(ini.readString("Parametr", "stray", "def"), "def");   // lines before sections are no keys
    EXPECT_EQ(ini.readString("Nowhere", "Port", "def"), "def");
    EXPECT_EQ(ini.keys("Parametr"), (std::vector<std::string>{"Port", "Speed", "Inimod"}));
    // sectionLines gives the raw key lines under the header, padding included, and leaves out the
    // comment and the blank line.
    EXPECT_EQ(ini.sectionLines("Parametr"),
              (std::vector<std::string>{"Port=Com2", "  Speed =  9600 бод  ", "Inimod=AT V0 E0 S7=60"}));
}

TEST(IniFile, FirstOccurrenceOfARepeatedSectionOrKeyWins)
{
    // Names compare without case, so K repeats k and [a] repeats [A]. Reads and writes go to the
    // first of each, and the later copies stay in the text untouched.
    IniFile ini = parsed("[A]\nk=1\nK=2\n[a]\nk=3\n");
    EXPECT_EQ(ini.readString("A", "k"), "1");
    EXPECT_EQ(ini.sections(), std::vector<std::string>{"A"});
    ini.writeString("a", "K", "9");
    EXPECT_EQ(ini.serialize(), "[A]\r\nk=9\r\nK=2\r\n[a]\r\nk=3\r\n");
    // Both k and K are one key under the first [A], so both lines go, while the k under the
    // repeated [a] stays.
    ini.deleteKey("A", "k");
    EXPECT_EQ(ini.serialize(), "[A]\r\n[a]\r\nk=3\r\n");
}

TEST(IniFile, IntegersAreReadAsWholeNumbers)
{
    // The cases expect surrounding blanks to be ignored and a $ or 0x prefix to mean hexadecimal
    // ($1F gives 31, 0x10 gives 16). Trailing junk, an empty value, 99999999999 and a missing key
    // all give the default 5.
    const IniFile ini = parsed("[S]\na=12\nb= -7 \nc=$1F\nd=0x10\ne=12abc\nf=\ng=99999999999\n");
    const struct { const char* key; long want; } cases[] = {
        {"a", 12}, {"b", -7}, {"c", 31}, {"d", 16}, {"e", 5}, {"f", 5}, {"g", 5}, {"missing", 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.readInt("S", c.key, 5), c.want) << c.key;
}

TEST(IniFile, WritingOneKeyKeepsEveryOtherLineByteForByte)
{
    IniFile ini;
    ini.parse(toCp1251(kMessy));
    // Only this line is rebuilt. It keeps the key spelling already in the file, loses the blanks
    // around the old name and value, and keeps the leading blanks of the new value.
    ini.writeString("parametr", "SPEED", "  19200 бод");
    ini.writeString("Parametr", "Phone", "8-800");          // new key: after the last line
    ini.writeInt("Параметры_2", "Номер", 3);                 // new key at the end of the file
    ini.writeString("Printer", "Zg", "1");                   // new section at the end
    const std::string want = toCp1251(
        "; written by hand\r\n"
        "stray=before sections\r\n"
        "\r\n"
        "[Parametr]\r\n"
        "Port=Com2\r\n"
        "Speed=  19200 бод\r\n"
        "; a comment=not a key\r\n"
        "Inimod=AT V0 E0 S7=60\r\n"
        "Phone=8-800\r\n"
        "\r\n"
        "[CAN-BUS]\r\n"
        "Acceptance Filter=00 00 00\t\r\n"
        "CNF 321 = 02 E0 41\r\n"
        "\r\n"
        "  [ Параметры_2 ]  trailing\r\n"
        "Имя=\"Котельная №3\"\r\n"
        "Пусто=\r\n"
        "Номер=3\r\n"
        "[Printer]\r\n"
        "Zg=1\r\n");
    EXPECT_EQ(ini.serialize(), want);
}

TEST(IniFile, ErasingAndClearingSections)
{
    IniFile ini = parsed("[A]\na=1\n\n[B]\nb=1\n; note\n\n[a]\nx=2\n[C]\nc=1\n");
    IniFile erased = ini;
    erased.eraseSection("a");
    EXPECT_EQ(erased.serialize(), "[B]\r\nb=1\r\n; note\r\n\r\n[C]\r\nc=1\r\n");

    // Clearing keeps the header where it is, so the order of sections survives a rewrite.
    ini.clearSection("B");
    ini.writeString("B", "new", "v");
    ini.clearSection("A");
    // Clearing [A] keeps its header and its closing blank line, and the repeated [a] with its key
    // disappears. The earlier clear of [B] dropped its comment line but kept its blank line.
    EXPECT_EQ(ini.serialize(), "[A]\r\n\r\n[B]\r\nnew=v\r\n\r\n[C]\r\nc=1\r\n");
    ini.clearSection("Missing");
    EXPECT_FALSE(ini.hasSection("Missing"));
}

TEST(IniFile, ValuesCannotInjectLinesOrSections)
{
    IniFile ini;
    // Each \r and \n in a value becomes a blank, and an equals sign in a key becomes a blank, so a
    // write can never start a new line, a section or a second key.
    ini.writeString("Parametr", "Phone", "123\r\n[Evil]\r\nPort=Com8");
    ini.writeString("Parametr", "a=b", "1");
    EXPECT_FALSE(ini.hasSection("Evil"));
    EXPECT_EQ(ini.readString("Parametr", "Phone"), "123  [Evil]  Port=Com8");
    EXPECT_EQ(ini.readString("Parametr", "a b"), "1");
    IniFile again;
    again.parse(ini.serialize());
    EXPECT_EQ(again.sections(), std::vector<std::string>{"Parametr"});
}

TEST(IniFile, DiskFormIsCp1251WithCrLfAndLfOnlyFilesAreRead)
{
    const kv::test::TempFolder dir("kv_ini_disk");
    const std::string path = (dir / "kvarnik.ini").string();
    ASSERT_TRUE(kv::text::writeFileAtomic(path, toCp1251("[Parametr]\nVoice1=тревога.wav\n")));

    IniFile ini(path);
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.readString("Parametr", "Voice1"), "тревога.wav");
    ini.writeString("Parametr", "NameArhInt", "Интервал");
    ASSERT_TRUE(ini.save());
    std::string bytes;
    ASSERT_TRUE(kv::text::readFileBytes(path, bytes));
    // save ends every line with CRLF, including the lines that were read with LF only.
    EXPECT_EQ(bytes, toCp1251("[Parametr]\r\nVoice1=тревога.wav\r\nNameArhInt=Интервал\r\n"));

    IniFile missing((dir / "none.ini").string());
    EXPECT_FALSE(missing.load());
    EXPECT_TRUE(missing.sections().empty());

    // The parent folder does not exist, so save fails and lastError holds a message.
    IniFile unwritable((dir / "no" / "such.ini").string());
    unwritable.writeString("A", "b", "c");
    EXPECT_FALSE(unwritable.save());
    EXPECT_FALSE(unwritable.lastError().empty());
}
