#pragma once
// What another process of this machine holds in memory, as the kernel counts
// it (/proc/PID/status): 0 when it cannot be read.
#include <sys/types.h>

// Resident now (VmRSS), in kilobytes.
long residentKilobytes(pid_t pid);
// The most it has held resident since it started (VmHWM), in kilobytes.
long peakResidentKilobytes(pid_t pid);
