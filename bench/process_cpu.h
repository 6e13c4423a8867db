// The processor time a process has used, for the benchmarks' processor shares.
#pragma once

#include <sys/types.h>

// User plus system time of the process, in seconds, from /proc/<pid>/stat; -1 when unreadable.
double ProcessCpuSeconds(pid_t pid);
