// The generated sound files as the game reads them: the WAV format at the
// sound device's own rate, their lengths, silence at an effect's ends, loops
// that join without a click, one loudness for every effect with the music a
// few dB below, and the size of the whole set.
#include "services/soundfiles.h"
#include "platform/platform.h"
#include "services/datafiles.h"
#include "services/picturefiles.h"
#include "services/stagefiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace evneb {
namespace {

namespace fs = std::filesystem;

// The rate the library's sound device plays at: a file at any other rate is
// resampled by its mixer, and one at half of it leaves mirror images above
// 11 kHz.
constexpr std::uint32_t rate = 44100;

struct wavfile {
    std::string name;
    std::vector<unsigned char> bytes;
    std::vector<int> samples;
    bool loop;
};

std::uint32_t little(const unsigned char* bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// The game's data folder beside the test program, as the game finds it.
fs::path datafolder()
{
    services::setdatafolder("");
    return services::datafolder();
}

std::vector<wavfile> readall()
{
    std::vector<wavfile> files;
    for (const char* path : services::gamesounds) {
        wavfile f;
        f.name = fs::path(path).filename().string();
        f.loop = f.name.rfind("music-", 0) == 0;
        std::ifstream in(datafolder() / f.name, std::ios::binary);
        f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        for (std::size_t at = 44; at + 1 < f.bytes.size(); at += 2)
            f.samples.push_back(static_cast<std::int16_t>(little(&f.bytes[at], 2)));
        files.push_back(f);
    }
    return files;
}

int peak(const std::vector<int>& samples)
{
    int p = 0;
    for (int s : samples) p = std::max(p, std::abs(s));
    return p;
}

// Loudness as dB of full scale: the RMS over the whole file.
double rmsdb(const std::vector<int>& samples)
{
    double sum = 0;
    for (int s : samples) sum += static_cast<double>(s) * s;
    return 10 * std::log10(sum / samples.size() / (32768.0 * 32768.0));
}

double peakdb(const std::vector<int>& samples) { return 20 * std::log10(peak(samples) / 32768.0); }

// A loop a stage file names is the loop the seam plays and the file it is read from.
TEST(SoundFiles, EachLoopAStageNamesIsTheSeamsLoopAndItsFile)
{
    ASSERT_EQ(services::musiccount, platform::musiccount);
    EXPECT_STREQ(platform::soundname(platform::music::none), "none");
    EXPECT_EQ(services::soundfile(platform::music::none), nullptr);
    for (int m = 1; m <= platform::musiccount; ++m) {
        const platform::music loop = static_cast<platform::music>(m);
        const std::string name = services::musicnames[m];
        EXPECT_EQ(platform::soundname(loop), name);
        EXPECT_EQ(services::soundfile(loop), "data/music-" + name + ".wav");
    }
}

TEST(SoundFiles, Are44100HzMono16BitPcmWithNothingElse)
{
    for (const wavfile& f : readall()) {
        SCOPED_TRACE(f.name);
        ASSERT_GE(f.bytes.size(), 46u);
        const unsigned char* b = f.bytes.data();
        EXPECT_EQ(std::memcmp(b, "RIFF", 4), 0);
        EXPECT_EQ(little(b + 4, 4), f.bytes.size() - 8);
        EXPECT_EQ(std::memcmp(b + 8, "WAVEfmt ", 8), 0);
        EXPECT_EQ(little(b + 16, 4), 16u);
        EXPECT_EQ(little(b + 20, 2), 1u);  // PCM
        EXPECT_EQ(little(b + 22, 2), 1u);  // mono
        EXPECT_EQ(little(b + 24, 4), rate);
        EXPECT_EQ(little(b + 28, 4), 2 * rate);  // bytes a second
        EXPECT_EQ(little(b + 32, 2), 2u);        // bytes a frame
        EXPECT_EQ(little(b + 34, 2), 16u);
        EXPECT_EQ(std::memcmp(b + 36, "data", 4), 0);
        EXPECT_EQ(little(b + 40, 4), f.bytes.size() - 44);
        EXPECT_EQ(services::soundproblem("data/" + f.name), "");
    }
}

TEST(SoundFiles, EffectsAreShortAndLoopsLast20To24Seconds)
{
    for (const wavfile& f : readall()) {
        double seconds = static_cast<double>(f.samples.size()) / rate;
        if (f.loop) {
            EXPECT_GE(seconds, 20.0) << f.name;
            EXPECT_LE(seconds, 24.0) << f.name;
        } else {
            EXPECT_GE(seconds, 0.05) << f.name;
            EXPECT_LE(seconds, 3.5) << f.name;
        }
    }
}

// An effect starts and ends at silence; a loop's last sample leads into its
// first no more steeply than the loop's own steepest steps do.
TEST(SoundFiles, EffectsEndSilentAndLoopsJoinWithoutAClick)
{
    for (const wavfile& f : readall()) {
        SCOPED_TRACE(f.name);
        const std::vector<int>& s = f.samples;
        ASSERT_GT(s.size(), 2u);
        if (!f.loop) {
            EXPECT_LE(std::abs(s.front()), 64);
            EXPECT_LE(std::abs(s.back()), 64);
            continue;
        }
        std::vector<int> steps;
        for (std::size_t i = 1; i < s.size(); ++i) steps.push_back(std::abs(s[i] - s[i - 1]));
        std::sort(steps.begin(), steps.end());
        int steep = steps[steps.size() * 999 / 1000];
        EXPECT_LE(std::abs(s.front() - s.back()), steep) << "first " << s.front() << ", last " << s.back();
    }
}

// How loud an effect sounds is its RMS, not its peak: a held alarm and a
// short click of the same peak are far apart.
TEST(SoundFiles, EffectsAreHeardOverTheMusic)
{
    double loudestloop = -200, quietesteffect = 0;
    for (const wavfile& f : readall()) {
        EXPECT_GT(peak(f.samples), 3000) << f.name << " is nearly silent";
        if (f.loop)
            loudestloop = std::max(loudestloop, rmsdb(f.samples));
        else
            quietesteffect = std::min(quietesteffect, rmsdb(f.samples));
    }
    EXPECT_GT(quietesteffect, loudestloop);
}

// At the device's own rate the set takes 12.7 MB, with room for a few more effects.
TEST(SoundFiles, WholeSetStaysUnder14MB)
{
    std::uintmax_t total = 0;
    for (const wavfile& f : readall()) total += f.bytes.size();
    EXPECT_LE(total, 14u * 1000 * 1000);
}

// One loudness for every effect, the alarm of the survival stage included,
// within 3 dB of the level the generator gives them; the music a few dB
// below the quietest, and not so far below that it is lost.
TEST(SoundFiles, EffectsShareOneLoudnessAboveTheMusic)
{
    constexpr double effectlevel = -18, band = 3;
    const std::vector<wavfile> files = readall();
    std::ostringstream table;
    table.precision(3);
    table << "the loudness table (dB of full scale)\nfile                   RMS    peak\n";
    for (const wavfile& f : files)
        table << f.name << std::string(22 - std::min<std::size_t>(21, f.name.size()), ' ') << rmsdb(f.samples) << "   "
              << peakdb(f.samples) << "\n";
    SCOPED_TRACE(table.str());
    double quietesteffect = 0, loudesteffect = -200, quietestloop = 0, loudestloop = -200;
    for (const wavfile& f : files) {
        const double level = rmsdb(f.samples);
        if (f.loop) {
            quietestloop = std::min(quietestloop, level);
            loudestloop = std::max(loudestloop, level);
        } else {
            EXPECT_NEAR(level, effectlevel, band) << f.name;
            quietesteffect = std::min(quietesteffect, level);
            loudesteffect = std::max(loudesteffect, level);
        }
    }
    EXPECT_LE(loudesteffect - quietesteffect, band) << "the effects are within 3 dB of each other";
    EXPECT_LE(loudestloop, quietesteffect - 2) << "the music is a few dB below every effect";
    EXPECT_GE(quietestloop, loudesteffect - 8) << "and still heard beside them";
}

}  // namespace
}  // namespace evneb
