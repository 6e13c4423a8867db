// The processor time a process has used and the memory it holds, for the benchmarks' processor
// shares and memory figures.
#pragma once

#include <sys/types.h>

// User plus system time of the process, in seconds, from /proc/<pid>/stat; -1 when unreadable.
double ProcessCpuSeconds(pid_t pid);
// Resident memory of the process (VmRSS), in MiB, from /proc/<pid>/status; -1 when unreadable.
double ProcessResidentMiB(pid_t pid);
