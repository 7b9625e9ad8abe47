#pragma once
#include <sys/types.h>

namespace tavrik::bench {

// A process's resident memory in KiB, from /proc; 0 when it cannot be read.
long residentKib(pid_t pid);

}  // namespace tavrik::bench
