/*
 * Answers whether the factory defaults set "supportraid" to "yes", caching the answer in a global
 * for the process.
 */
#include <strings.h>

#include "base/file/vral_file.h"
#include "base/lock/vral_lock.h"
#include "base/paths/vexa_paths.h"

namespace {
int gSupportRaid = -1;  // -1 until read; read once per process
}

extern "C" int VEXAIsSupportRaid(void)
{
    if (gSupportRaid == -1) {
        // Set before the read, so a missing file or key caches 0 and is never read again.
        gSupportRaid = 0;
        char value[5] = {};
        if (VRALFileGetKeyValue(VEXA_INFO_DEFAULTS_CONF, "supportraid", value, sizeof value, 0) > 0 &&
            strcasecmp(value, "yes") == 0)
            gSupportRaid = 1;
    }
    return gSupportRaid;
}
