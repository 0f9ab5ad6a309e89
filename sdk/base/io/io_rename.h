// A file made in a private folder put at a name in a shared one in one
// step, whatever another user left at that name.
#ifndef VRAL_IO_RENAME_H
#define VRAL_IO_RENAME_H

namespace vralio {

// Puts from (relative to fromDir) at to (relative to toDir): renamed there
// while nothing stands there (0), else exchanged with what stands there (1;
// that is now at from, for the caller to drop).  A name that comes and
// goes between the two steps is tried again, up to tries times.  -1 with
// errno (EEXIST once the tries are spent).
int swapIn(int fromDir, const char *from, int toDir, const char *to, int tries);

}  // namespace vralio

#endif
