// The package's system-partition archive handed to the volume at the end
// of a run.
#ifndef UPDT_ARCHIVE_H
#define UPDT_ARCHIVE_H

namespace updt {

// Moves "hda1.tgz" of the package folder (the current folder) to
// "VexaUpgrade.tar.gz" on the volume.  1 moved, 0 no archive in the
// package, -1 not moved (logged).
int moveUpgradeArchive();

}  // namespace updt

#endif
