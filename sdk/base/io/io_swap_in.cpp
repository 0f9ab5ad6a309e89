/*
 * Puts a file at a name whether or not something already stands there, retrying while the name
 * appears or vanishes.
 */
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "base/io/io_rename.h"

namespace vralio {

int swapIn(int fromDir, const char *from, int toDir, const char *to, int tries)
{
    for (int attempt = 0; attempt < tries; ++attempt) {
        // The exchange fails with ENOENT when nothing is at the name, and the no-replace rename
        // fails with EEXIST when something just appeared. A tries of 0 fails at once with EEXIST.
        if (renameat2(fromDir, from, toDir, to, RENAME_EXCHANGE) == 0)
            return 1;
        if (errno != ENOENT)
            return -1;
        if (renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace vralio
