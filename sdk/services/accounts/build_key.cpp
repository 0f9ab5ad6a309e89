/*
 * Forms a name's key through keyForm, but returns -2 when upper-casing ran out of memory.
 */
#include "base/err/vral_err.h"
#include "services/accounts/accounts.h"

namespace vexaaccounts {

int buildKey(const char *name, char *out, int cb)
{
    bool upperFailed;
    const int len = keyForm(name, out, cb, &upperFailed);
    return len < 0 && upperFailed && VRALErrGet() == ERR_OUT_OF_MEMORY ? -2 : len;
}

}  // namespace vexaaccounts
