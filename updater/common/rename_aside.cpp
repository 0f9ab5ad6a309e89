/*
 * Moves from in fromDir to the first free "base.n" in toDir, n counting 1 to most, never replacing
 * a name; true once moved, aside holding the name used.
 */
#include "updt_folders.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

namespace updt {

bool renameAside(int fromDir, const char *from, int toDir, const std::string &base, int most, std::string &aside)
{
    for (int n = 1; n <= most; ++n) {
        aside = base + "." + std::to_string(n);
        if (::renameat2(fromDir, from, toDir, aside.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        // Any failure other than a taken name ends the search, leaving errno as renameat2 set it.
        if (errno != EEXIST)
            return false;
    }
    return false;
}

}  // namespace updt
