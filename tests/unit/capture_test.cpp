// plivox-capture, run as a program: a fixed start time makes a run repeatable, the pictures are the frames
// presented, the sound track holds the bounces at their times, and bad command lines are
// refused with exit code 2 and write nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

class CaptureTool : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("plivox-capture-test-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    int Capture(const std::string& arguments) {
        std::string command = "cd '" + dir.string() + "' && '" PLIVOX_BINARY_DIR "/plivox-capture' " + arguments +
                              " >/dev/null 2>&1";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::vector<uint8_t> Read(const char* name) {
        std::ifstream file(dir / name, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    fs::path dir;
};

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | (uint32_t)bytes[at + 3] << 24;
}

TEST_F(CaptureTool, ASeedRepeatsTheRunAndAnotherSeedChangesIt) {
    ASSERT_EQ(Capture("--size 320x240 --ticks 120 --seed 7 --frames 60,120 --png a-%d.png --wav a.wav"), 0);
    ASSERT_EQ(Capture("--size 320x240 --ticks 120 --seed 7 --frames 60,120 --png b-%d.png --wav b.wav"), 0);
    ASSERT_EQ(Capture("--size 320x240 --ticks 120 --seed 8 --frames 120 --png c-%d.png --wav c.wav"), 0);
    std::vector<uint8_t> frame = Read("a-120.png");
    ASSERT_GT(frame.size(), 8u);
    EXPECT_EQ(std::string(frame.begin() + 1, frame.begin() + 4), "PNG");
    EXPECT_EQ(frame, Read("b-120.png"));
    EXPECT_EQ(Read("a-60.png"), Read("b-60.png"));
    EXPECT_NE(Read("a-60.png"), Read("a-120.png"));  // the balls moved
    EXPECT_NE(frame, Read("c-120.png"));
    EXPECT_EQ(Read("a.wav"), Read("b.wav"));
    EXPECT_NE(Read("a.wav"), Read("c.wav"));
}

TEST_F(CaptureTool, TheTrackCoversTheRunAndHoldsTheBounces) {
    ASSERT_EQ(Capture("--size 320x240 --ticks 200 --seed 3 --png f.png --wav s.wav"), 0);
    std::vector<uint8_t> wav = Read("s.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le32(wav, 24), 8000u);       // samples per second
    EXPECT_EQ(Le32(wav, 32), 0x00100002u);  // block alignment 2, 16 bits
    // 200 ticks of 70 ms and the 5 ms to the closing key, at 8000 16-bit samples a second.
    EXPECT_EQ(Le32(wav, 40), (200u * 70 + 5) * 8 * 2);
    EXPECT_EQ(wav.size(), 44 + Le32(wav, 40));
    // Silence before the first tick; sound somewhere after it.
    bool silentStart = true, heard = false;
    for (size_t at = 44; at + 1 < wav.size(); at += 2) {
        int16_t sample = (int16_t)(wav[at] | wav[at + 1] << 8);
        if ((at - 44) / 2 < 70 * 8) silentStart = silentStart && sample == 0;
        heard = heard || sample != 0;
    }
    EXPECT_TRUE(silentStart);
    EXPECT_TRUE(heard);
}

TEST_F(CaptureTool, BadCommandLinesAreRefusedAndWriteNothing) {
    const char* const refused[] = {
        "--size 0x10",  "--size 640",      "--size 640x99999", "--ticks 0",           "--ticks x",
        "--seed -1",    "--frames 0",      "--frames 5,",      "--ticks 10 --frames 11", "--png %s.png",
        "--frames 1,2 --png one.png",      "--wav",            "--bogus",
    };
    for (const char* arguments : refused) {
        EXPECT_EQ(Capture(arguments), 2) << arguments;
        EXPECT_TRUE(fs::is_empty(dir)) << arguments;
    }
    EXPECT_EQ(Capture("--help"), 0);
    EXPECT_TRUE(fs::is_empty(dir));
}
}  // namespace
