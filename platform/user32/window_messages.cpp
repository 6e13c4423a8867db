// The atom table of user32 (class names and registered window messages share it, as on the
// platform) and RegisterWindowMessageA.
#include <strings.h>

#include <cstring>
#include <vector>

#include "platform/trace.h"
#include "platform/user32/user32_internal.h"

namespace {
constexpr ATOM FIRST_ATOM = 0xC000;
constexpr size_t ATOM_CAPACITY = 0x4000;
constexpr size_t MAX_ATOM_NAME = 255;

std::vector<std::string> atomNames;
}  // namespace

ATOM UserAddAtom(const char* name) {
    if (!name || IS_INTRESOURCE(name) || !*name || strlen(name) > MAX_ATOM_NAME) return 0;
    for (size_t i = 0; i < atomNames.size(); i++) {
        if (strcasecmp(atomNames[i].c_str(), name) == 0) return (ATOM)(FIRST_ATOM + i);
    }
    if (atomNames.size() >= ATOM_CAPACITY) return 0;
    atomNames.emplace_back(name);
    return (ATOM)(FIRST_ATOM + atomNames.size() - 1);
}

void UserResetAtoms(void) { atomNames.clear(); }

UINT UserRegisterMessageQuietly(const char* name) { return UserAddAtom(name); }

UINT WINAPI RegisterWindowMessageA(LPCSTR name) {
    TraceCall("RegisterWindowMessageA(%s)", TraceName(name).c_str());
    UINT message = UserAddAtom(name);
    if (!message) SetLastError(ERROR_INVALID_PARAMETER);
    return message;
}
