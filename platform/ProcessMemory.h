#pragma once
// The process's memory as the logs report it: the working set, which on
// Linux is the resident part of the process.

#include <cstdint>

namespace platform {

// Resident bytes of this process (/proc/self/statm); 0 when unknown.
uint64_t WorkingSetBytes();

// The working set in millions of bytes, rounded down; 0 when unknown.
unsigned WorkingSetFigure();

}  // namespace platform
