// The command-line grammar and the platform-family decision of the entry routine.
#include <gtest/gtest.h>

#include "host/saver_host.h"
#include "testing/headless.h"

namespace {
constexpr uintptr_t FOREGROUND = ~(uintptr_t)0;  // stands for "the foreground window"

struct CommandLineCase {
    const char* text;
    SaverMode mode;
    uintptr_t parent;
};

void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

const CommandLineCase cases[] = {
    // The program's name alone, quoted or not, maybe followed by spaces.
    {"plivox.scr", SAVER_MODE_CONFIGURE, FOREGROUND},
    {"\"C:\\My Savers\\plivox.scr\"", SAVER_MODE_CONFIGURE, FOREGROUND},
    {"plivox.scr    ", SAVER_MODE_CONFIGURE, FOREGROUND},
    {"", SAVER_MODE_CONFIGURE, FOREGROUND},
    // Quoted names with spaces; the closing quote is the one character skipped.
    {"\"C:\\My Savers\\plivox.scr\" /s", SAVER_MODE_FULLSCREEN, 0},
    {"\"C:\\My Savers\\plivox.scr\"/s", SAVER_MODE_FULLSCREEN, 0},
    {"\"C:\\My Savers\\plivox.scr /s", SAVER_MODE_CONFIGURE, FOREGROUND},
    // Only a space ends an unquoted name.
    {"plivox.scr/s", SAVER_MODE_CONFIGURE, FOREGROUND},
    {"plivox.scr\t/s", SAVER_MODE_CONFIGURE, FOREGROUND},
    // Each letter in both cases, with and without '-' or '/'.
    {"p s", SAVER_MODE_FULLSCREEN, 0},
    {"p S", SAVER_MODE_FULLSCREEN, 0},
    {"p -s", SAVER_MODE_FULLSCREEN, 0},
    {"p /S", SAVER_MODE_FULLSCREEN, 0},
    {"p /saver", SAVER_MODE_FULLSCREEN, 0},
    {"p //s", SAVER_MODE_NONE, 0},
    {"p    /s   123", SAVER_MODE_FULLSCREEN, 0},
    {"p /p 1234", SAVER_MODE_PREVIEW, 1234},
    {"p /P:1234", SAVER_MODE_PREVIEW, 1234},
    {"p /l : : :1234", SAVER_MODE_PREVIEW, 1234},
    {"p -L1234", SAVER_MODE_PREVIEW, 1234},
    {"p /p", SAVER_MODE_PREVIEW, 0},
    {"p /p abc", SAVER_MODE_PREVIEW, 0},
    {"p /p 77abc12", SAVER_MODE_PREVIEW, 77},
    {"p /p:\t 99", SAVER_MODE_PREVIEW, 99},
    {"p /p +42", SAVER_MODE_PREVIEW, 42},
    // Unsigned values above 2^31 keep their 32 bits; a minus sign gives the two's complement;
    // more digits than 32 bits hold wrap.
    {"p /p 4294967295", SAVER_MODE_PREVIEW, 0xFFFFFFFFu},
    {"p /p 2147483648", SAVER_MODE_PREVIEW, 0x80000000u},
    {"p /p -1", SAVER_MODE_PREVIEW, 0xFFFFFFFFu},
    {"p /p -2147483648", SAVER_MODE_PREVIEW, 0x80000000u},
    {"p /p 4294967296", SAVER_MODE_PREVIEW, 0},
    {"p /p 99999999999999999999", SAVER_MODE_PREVIEW, 0x630FFFFFu},
    // Configuration with and without an owner.
    {"p /c", SAVER_MODE_CONFIGURE, FOREGROUND},
    {"p /C : :", SAVER_MODE_CONFIGURE, FOREGROUND},
    {"p /c:0", SAVER_MODE_CONFIGURE, 0},
    {"p /c:\t", SAVER_MODE_CONFIGURE, 0},
    {"p /c 5150", SAVER_MODE_CONFIGURE, 5150},
    {"p c", SAVER_MODE_CONFIGURE, FOREGROUND},
    // Password change.
    {"p /a 321", SAVER_MODE_CHANGE_PASSWORD, 321},
    {"p /A", SAVER_MODE_CHANGE_PASSWORD, 0},
    // Nothing runs.
    {"p /x", SAVER_MODE_NONE, 0},
    {"p /", SAVER_MODE_NONE, 0},
    {"p -", SAVER_MODE_NONE, 0},
    {"p / s", SAVER_MODE_NONE, 0},
    {"p \t/s", SAVER_MODE_NONE, 0},
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {
protected:
    void SetUp() override {
        HeadlessReset();
        foreground = HeadlessAddForeignWindow("ExplorerWClass", "Desktop", RECT{0, 0, 640, 480}, nullptr);
        HeadlessSetForeground(foreground);
    }
    HWND foreground = nullptr;
};

TEST_P(CommandLineTest, ReadsModeAndParent) {
    const CommandLineCase& c = GetParam();
    ParsedCommandLine parsed = ParseCommandLine(c.text);
    EXPECT_EQ(parsed.mode, c.mode) << c.text;
    uintptr_t expected = c.parent == FOREGROUND ? (uintptr_t)foreground : c.parent;
    EXPECT_EQ((uintptr_t)parsed.parent, expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Grammar, CommandLineTest, ::testing::ValuesIn(cases));
}  // namespace
