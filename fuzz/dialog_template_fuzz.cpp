// The dialog-template reader over arbitrary bytes: it accepts or refuses, and never reads past
// the bytes it was given.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/user32/dialog_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);  // exactly the input, so reads past it are caught
    DialogTemplate parsed;
    if (DialogParseTemplate(bytes.data(), bytes.size(), &parsed) && parsed.items.size() > size / 18) abort();
    return 0;
}
