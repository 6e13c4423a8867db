// The processor time a process has used, read from /proc/<pid>/stat, and its resident memory,
// from /proc/<pid>/status.
#include "bench/process_cpu.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

double ProcessCpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t end = text.rfind(')');
    if (end == std::string::npos) return -1;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    unsigned long long userTicks = 0, systemTicks = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; index++) {
        if (index == 14) userTicks = std::stoull(field);
        if (index == 15) systemTicks = std::stoull(field);
    }
    return (double)(userTicks + systemTicks) / (double)sysconf(_SC_CLK_TCK);
}

double ProcessResidentMiB(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;  // given in kB
    }
    return -1;
}
