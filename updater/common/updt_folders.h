// Folders of the updater's own in folders other users write: made and held
// at once, and what stood at a name kept under another, never removed.
#ifndef UPDT_FOLDERS_H
#define UPDT_FOLDERS_H

#include <sys/types.h>

#include <string>

namespace updt {

// Makes name in the folder parent with mkdirat and holds it at once by
// descriptor: a folder of root's, empty and no more open than mode, so
// only what this call made or one as good (nobody else can have put a name
// in it).  -1 with EEXIST when something stands at the name, EAGAIN when
// something else was swapped in, or the errno of mkdirat.
int FreshFolderAt(int parent, const char *name, mode_t mode);

// Renames from (in the folder fromDir) to the first free "<base>.<n>",
// n from 1 to most, in the folder toDir, never over anything there.  True
// with the new name in aside; false with errno (EEXIST when every name
// was taken, ENOENT when nothing stood at from any more).
bool renameAside(int fromDir, const char *from, int toDir, const std::string &base, int most,
                 std::string &aside);

}  // namespace updt

#endif
