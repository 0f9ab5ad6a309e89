/*
 * Fetches a record and fails with ERR_BAD_FORMAT unless it is non-empty and ends in a NUL, so
 * callers can read it as a C string.
 */
#include "base/err/vral_err.h"
#include "services/accounts/accounts.h"

namespace vexaaccounts {

int getLine(VEXABDB *h, const void *key, int klen, char **ppBuf, int *pcb)
{
    if (VEXABDbGet(h, key, klen, ppBuf, pcb) != 0)
        return -1;
    if (*pcb <= 0 || (*ppBuf)[*pcb - 1] != '\0') {
        VRAL_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    return 0;
}

}  // namespace vexaaccounts
