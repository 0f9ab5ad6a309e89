/*
 * Sets one key of the system info file under its exclusive lock, writing the value in double
 * quotes.
 */
#include <sys/file.h>

#include "base/err/vral_err.h"
#include "base/file/vral_file.h"
#include "base/lock/vral_lock.h"
#include "base/paths/vexa_paths.h"

extern "C" int VEXAINFOSetKeyValue(const char *szKey, const char *szValue)
{
    if (szKey == nullptr || szValue == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Non-blocking exclusive lock; when it cannot be taken, nothing is written.
    if (VRALFileLock(LOCK_ID_VEXAINFO | LOCK_EX | LOCK_NB, 5) < 0)
        return -1;
    const int written = VRALFileSetKeyValue(VEXA_INFO_CONF, szKey, szValue, "%s=\"%s\"\n");
    const int released = VRALFileUnlock(LOCK_ID_VEXAINFO);
    // The setter returns 1 on success; the call reports 0 only when the key was written and the
    // lock was released.
    return written > 0 && released == 0 ? 0 : -1;
}
