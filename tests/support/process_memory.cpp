#include "support/process_memory.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

long statusKilobytes(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size(), field) == 0)
            return std::atol(line.c_str() + field.size());
    return 0;
}

} // namespace

long residentKilobytes(pid_t pid) {
    return statusKilobytes(pid, "VmRSS:");
}

long peakResidentKilobytes(pid_t pid) {
    return statusKilobytes(pid, "VmHWM:");
}
