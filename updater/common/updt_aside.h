// Keeping what stands at a name: the updater never removes a folder it did
// not make, it renames it to the first free "<name>.<n>" as it stands.
#ifndef UPDT_ASIDE_H
#define UPDT_ASIDE_H

#include <string>

namespace updt {

// Renames from (in the folder fromDir) to the first free "<base>.<n>",
// n from 1 to most, in the folder toDir, never over anything there.  True
// with the new name in aside; false with errno (EEXIST when every name
// was taken, ENOENT when nothing stood at from any more).
bool renameAside(int fromDir, const char *from, int toDir, const std::string &base, int most,
                 std::string &aside);

}  // namespace updt

#endif
