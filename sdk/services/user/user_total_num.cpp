/*
 * Counts users by enumerating their names into a list that is then thrown away, and derives the
 * accounts still free from "maxaccounts". Both C entry points return -1 instead of letting an
 * exception out.
 */
#include <cstdlib>

#include "base/err/err_guard.h"
#include "base/file/vral_file.h"
#include "base/paths/vexa_paths.h"
#include "services/user/user_query_internal.h"

namespace {

int userTotalNum(int mask)
{
    // A mask naming only USER_KIND_SHARE_DOMAIN is refused.
    if ((mask & (USER_KIND_LOCAL | USER_KIND_DOMAIN)) == 0) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    VRALSzList *list = PslVRALSzListAlloc(512);
    if (list == nullptr) {
        VRAL_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Only the count is kept; the names are freed with the list.
    const int r = VEXAUserEnum(&list, mask);
    VRALSzListFree(list);
    return r;
}

}  // namespace

extern "C" int VEXAUserTotalNum(int mask)
{
    return vral::NoThrow(-1, [&] { return userTotalNum(mask); });
}

namespace {

int userAvailableNum(void)
{
    const int total = VEXAUserTotalNum(USER_KIND_LOCAL | USER_KIND_DOMAIN);
    if (total < 0)
        return -1;
    char value[33] = {};
    const int r = VRALFileGetKeyValue(VEXA_INFO_DEFAULTS_CONF, "maxaccounts", value, sizeof value, 0);
    if (r < 0)
        return -1;
    // With no key, or an empty value, the result is 0. For example, "2048" with 30 users gives
    // 2018.
    if (r == 0 || value[0] == '\0')
        return 0;
    return atoi(value) - total;
}

}  // namespace

extern "C" int VEXAUserAvailableNum(void)
{
    return vral::NoThrow(-1, [&] { return userAvailableNum(); });
}
