#include "services/share/share_internal.h"

namespace {

int shareDBDelete(VEXASHAREDB *db, const char *name)
{
    if (db == nullptr || db->pShareDB == nullptr || name == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char key[SHARE_KEY_SIZE];
    // no stored share has such a name
    const int len = vexaaccounts::lookupKey(name, key, sizeof key, ERR_NOT_FOUND);
    if (len < 0) {
        VRAL_LOG_ERR("VRALUnicodeUTF8StrUpper [%s] failed.", name);
        return -1;
    }
    if (VEXABDbDelete(db->pShareDB, key, len + 1) != 0)
        return -1;
    // with the lines its record did not hold
    return vexashare::extraMove(db->pShareDB, key, len, nullptr, 0);
}

}  // namespace

extern "C" int VEXAShareDBDelete(VEXASHAREDB *db, const char *name)
{
    return vexabdb::cacheWriteGuarded(vexaaccounts::kShareSet, db, [&] { return shareDBDelete(db, name); });
}
