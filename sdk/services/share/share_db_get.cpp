/*
 * Looks up one share by name for C callers. The name's key form selects the packed record, which
 * getStored hands back. A name with no key form, or with no record, is reported as
 * ERR_SHARE_NOT_FOUND.
 */
#include "base/err/err_guard.h"
#include "services/share/share_internal.h"

namespace {

int shareDBGet(VEXASHAREDB *db, const char *name, VEXASHARE **ppShare)
{
    if (db == nullptr || db->pShareDB == nullptr || name == nullptr || ppShare == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char key[SHARE_KEY_SIZE];
    // no stored share has a name without a key form
    const int len = vexaaccounts::lookupKey(name, key, sizeof key, ERR_SHARE_NOT_FOUND);
    if (len < 0)
        return -1;
    // len + 1 because share keys are stored with their NUL.
    if (vexashare::getStored(db->pShareDB, key, len + 1, ppShare) != 0) {
        if (VRALErrGet() == ERR_NOT_FOUND)
            VRAL_ERR_SET(ERR_SHARE_NOT_FOUND);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int VEXAShareDBGet(VEXASHAREDB *db, const char *name, VEXASHARE **ppShare)
{
    return vral::NoThrow(-1, [&] { return shareDBGet(db, name, ppShare); });
}
