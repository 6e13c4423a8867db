// The Linux process entry: argv becomes one command line as the platform would pass it (the
// program name first, quoted when it holds a space, the arguments joined by single spaces), the
// desktop backend is selected, and WinMain's result becomes the exit code.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/backend/backend.h"
#include "platform/kernel32/kernel32_internal.h"

namespace {
std::string QuotedProgramName(const char* name) {
    std::string text = name ? name : "plivox";
    return text.find(' ') != std::string::npos ? "\"" + text + "\"" : text;
}

std::string JoinArguments(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; i++) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}
}  // namespace

int main(int argc, char** argv) {
    const char* backend = getenv("PLIVOX_BACKEND");
    if (!PlatformSelectBackend(backend && *backend ? backend : "x11")) {
        fprintf(stderr, "plivox: unknown backend \"%s\"\n", backend);
        return 1;
    }
    std::string arguments = JoinArguments(argc, argv);
    std::string line = QuotedProgramName(argc > 0 ? argv[0] : nullptr);
    if (argc > 1) line += ' ' + arguments;
    KernelSetCommandLine(line.c_str());
    return WinMain(LayerExecutableModule(), nullptr, arguments.data(), 1);
}
