// Locks or unlocks every partition but the directory and the boot
// loader's configuration.
#include "updt_patch.h"

#include <strings.h>
#include <syslog.h>

// Mode 1 locks and any other value unlocks. The first partition that fails ends the walk with -1,
// and the partitions before it stay changed.
extern "C" int UPDTLockAll(int mode)
{
    // The table ends at its first entry without a device, or after UPDT_TABLE_MAX entries.
    for (const PARTDEV *p = gPartDevTable; p < gPartDevTable + UPDT_TABLE_MAX && p->device != nullptr; ++p) {
        // Names compare case-insensitively, and an entry without a name is not skipped.
        if (p->name != nullptr &&
            (strcasecmp(p->name, UPDT_BOOT_CONFIG_PART) == 0 || strcasecmp(p->name, UPDT_FIS_DIR_PART) == 0))
            continue;
        if (mode == 1) {
            if (VEXAMTDLockPartition(p->device) != 0) {
                syslog(LOG_ERR, "%s: VEXAMTDLockPartition(%s) fail", __func__, p->device);
                return -1;
            }
        } else if (VEXAMTDUnlockPartition(p->device) != 0) {
            syslog(LOG_ERR, "%s: VEXAMTDUnlockPartition(%s) fail", __func__, p->device);
            return -1;
        }
    }
    return 0;
}

extern "C" int UPDTLockAllPartitions(void)
{
    return UPDTLockAll(1);
}

extern "C" int UPDTUnlockAllPartitions(void)
{
    return UPDTLockAll(0);
}
