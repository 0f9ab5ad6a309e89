/*
 * Forms a lookup key, turning any failure other than upper-casing running out of memory into the
 * caller's notFound code.
 */
#include "base/err/vral_err.h"
#include "services/accounts/accounts.h"

namespace vexaaccounts {

int lookupKey(const char *name, char *out, int cb, int notFound)
{
    bool upperFailed;
    const int len = keyForm(name, out, cb, &upperFailed);
    if (len < 0 && !(upperFailed && VRALErrGet() == ERR_OUT_OF_MEMORY))
        VRAL_ERR_SET(notFound);
    return len;
}

}  // namespace vexaaccounts
