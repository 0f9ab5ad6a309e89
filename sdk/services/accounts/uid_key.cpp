/*
 * Formats a uid zero-padded to six digits, so 42 becomes "000042".
 */
#include <cstdio>

#include "services/accounts/accounts.h"

namespace vexaaccounts {

UidKey uidKey(int uid)
{
    UidKey k{};
    snprintf(k.text, sizeof k.text, "%06d", uid);
    return k;
}

}  // namespace vexaaccounts
