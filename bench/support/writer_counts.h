#pragma once
// What the state file's writer did over a part of a benchmark: the sends
// a commit carried, the WAL frames it wrote and the writer's time on it.
// Steadier than a rate while other programs share the machine.
#include "store/sqlite_writer.h"

#include <chrono>
#include <cstdio>

namespace tavrik::bench {

inline void printWriterCounts(const char* indent, const sandbox::WriterCounts& before,
                              const sandbox::WriterCounts& after) {
    const auto commits = static_cast<double>(after.commits - before.commits);
    if (commits <= 0) return;
    const auto micros = [&](std::chrono::nanoseconds spent) {
        return std::chrono::duration<double, std::micro>(spent).count() / commits;
    };
    std::printf("%swriter: %.0f commits, %.1f sends and %.1f WAL frames a commit, %.0f us a commit (COMMIT %.0f us)\n",
                indent, commits, static_cast<double>(after.sends - before.sends) / commits,
                static_cast<double>(after.frames - before.frames) / commits, micros(after.busy - before.busy),
                micros(after.committing - before.committing));
}

}  // namespace tavrik::bench
