/*
 * Reports guest support: 1 unless the defaults config file sets guestsupport to exactly "no", read
 * once and kept for the process.
 */
#include <cstring>

#include "base/file/vral_file.h"
#include "base/paths/vexa_paths.h"
#include "services/account/vexa_account.h"

namespace {
int gGuestSupport = -1;  // -1 until read; read once per process
}

extern "C" int VEXAGuestSupportGet(void)
{
    if (gGuestSupport == -1) {
        char value[32] = {};
        // A missing key or a failed read counts as supported, and that answer is kept too.
        gGuestSupport =
            VRALFileGetKeyValue(VEXA_INFO_DEFAULTS_CONF, "guestsupport", value, sizeof value, 0) > 0 &&
                    strcmp(value, "no") == 0
                ? 0
                : 1;
    }
    return gGuestSupport;
}
