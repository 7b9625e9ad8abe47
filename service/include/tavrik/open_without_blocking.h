// Opening a file a person named without ever waiting on it. open() on a FIFO
// without a writer, or on some devices, blocks until the other end appears;
// this opens without blocking, reads the file's kind from the open
// descriptor (so the kind checked is the kind read, whatever the path points
// to a moment later), and only then makes a regular file's reads blocking
// again. The library reads its local descriptions through it, and tavrik its
// own files, so the rule is written once.
#pragma once

#include <string>

namespace tavrik {

enum class OpenedKind { Regular, Directory, Fifo, Other };

struct OpenedFile {
    int fd = -1;  // owned by the caller; -1 when the open failed (errno says why)
    OpenedKind kind = OpenedKind::Other;
};

// Opens `path` for reading, close-on-exec and never as the controlling
// terminal. A regular file comes back blocking; any other kind stays
// non-blocking, for the caller to refuse or to open again on purpose. With
// `followLinks` false, a path whose last part is a symbolic link fails with
// ELOOP.
OpenedFile openWithoutBlocking(const std::string& path, bool followLinks = true);

}  // namespace tavrik
