// The alarm's sound file: a wave file plays, anything else makes the alarm beep; the file's
// name may be Russian.
#include <gtest/gtest.h>

#include <string>

#include "TempFolder.h"
#include "config/SoundFiles.h"
#include "text/Files.h"

// Whether a file plays is decided by its bytes: every case is named .wav, yet only the full header
// passes, with a Latin or a Cyrillic name alike.
TEST(SoundFiles, AWaveFileIsKnownByItsHeaderWhateverItsName)
{
    const kv::test::TempFolder dir("kv_sound_files");
    // The explicit length 20 keeps the embedded NUL bytes, where a plain literal would end. 24
    // zeros follow, giving 44 bytes in all, and the short case keeps only the first 15.
    const std::string wave = std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0", 20) + std::string(24, '\0');
    const struct {
        const char* name;
        std::string bytes;
        bool playable;
    } cases[] = {
        {"Авария котла.wav", wave, true},
        {"alarm.wav", wave, true},
        {"short.wav", wave.substr(0, 15), false},
        {"riff-avi.wav", std::string("RIFF\x24\0\0\0AVI fmt ", 16) + std::string(24, '\0'), false},
        {"text.wav", "Авария\r\n", false},
    };
    for (const auto& c : cases) {
        const std::string path = kv::text::pathText(dir / kv::text::fsPath(c.name));
        ASSERT_TRUE(kv::text::writeFileAtomic(path, c.bytes)) << c.name;
        EXPECT_EQ(kv::isPlayableWaveFile(path), c.playable) << c.name;
    }
    // A missing file, an empty path and a folder are not playable either.
    EXPECT_FALSE(kv::isPlayableWaveFile(kv::text::pathText(dir / kv::text::fsPath("Нет такого.wav"))));
    EXPECT_FALSE(kv::isPlayableWaveFile(""));
    EXPECT_FALSE(kv::isPlayableWaveFile(kv::text::pathText(dir)));
}
