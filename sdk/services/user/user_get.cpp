/*
 * Looks up one user by name under a shared read of the user database. The name is first turned
 * into its key form. Then either the full record is fetched, or the LAN Manager and NT hashes are
 * copied out of the user's smb line. Every return after the read is opened goes through rd.finish.
 */
#include <cstdlib>
#include <cstring>

#include "base/err/err_guard.h"
#include "base/list/vral_list.h"
#include "base/string/vral_string.h"
#include "services/user/user_query_internal.h"

namespace {

// The key form of a looked-up name (492 bytes): its length, or -1 (logged).
int lookupKey(const char *name, char (&NAME)[USER_KEY_SIZE])
{
    const int len = vexaaccounts::lookupKey(name, NAME, sizeof NAME, ERR_USER_NOT_FOUND);
    // An empty name fails without a log line; only a non-empty name with no key form is logged.
    if (len < 0 && name[0] != '\0')
        VRAL_LOG_ERR("VRALUnicodeUTF8StrUpper failed, str=%s", name);
    return len;
}

}  // namespace

namespace {

int userGet(const char *name, VEXAUSER **ppUser)
{
    if (name == nullptr || ppUser == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char NAME[USER_KEY_SIZE];
    if (lookupKey(name, NAME) < 0)
        return -1;
    vexauser::SharedRead rd;
    if (rd.db() == nullptr)
        return rd.finish(-1);
    return rd.finish(VEXAUserDBGet(rd.db(), NAME, ppUser));
}

}  // namespace

extern "C" int VEXAUserGet(const char *name, VEXAUSER **ppUser)
{
    return vral::NoThrow(-1, [&] { return userGet(name, ppUser); });
}

namespace {

int userGetSmbPasswd(const char *name, char *lm, int cbLm, char *nt, int cbNt)
{
    // Both buffers must be exactly 33 bytes: 32 hex digits and a terminator.
    if (name == nullptr || lm == nullptr || nt == nullptr || cbLm != 33 || cbNt != 33) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char NAME[USER_KEY_SIZE];
    const int len = lookupKey(name, NAME);
    if (len < 0)
        return -1;
    vexauser::SharedRead rd;
    if (rd.db() == nullptr)
        return rd.finish(-1);
    char *line = nullptr;
    int cbLine = 0;
    // The key length includes the terminator, as stored keys do.
    if (vexaaccounts::getLine(rd.db()->pPWDSMB, NAME, len + 1, &line, &cbLine) != 0) {
        free(line);
        VRAL_ERR_SET(ERR_USER_NOT_FOUND);
        return rd.finish(-1);
    }
    VRALSzList *fields = PslVRALSzListAlloc(512);
    int r = -1;
    if (fields == nullptr) {
        VRAL_ERR_SET(ERR_OUT_OF_MEMORY);
    } else if (VRALStrSep(line, ":", &fields) >= 0) {
        // A sound line has seven fields, with the hashes at indexes 2 and 3. Any other count fails
        // with ERR_BAD_FORMAT and leaves lm and nt untouched.
        if (fields->nItem != 7) {
            VRAL_ERR_SET(ERR_BAD_FORMAT);
        } else {
            // %.32s copies at most 32 characters, so a longer field is cut to fit the 33-byte
            // buffer.
            snprintf(lm, 33, "%.32s", VRALSzListItem(fields, 2));
            snprintf(nt, 33, "%.32s", VRALSzListItem(fields, 3));
            r = 0;
        }
    }
    VRALSzListFree(fields);
    free(line);
    return rd.finish(r);
}

}  // namespace

extern "C" int VEXAUserGetSmbPasswd(const char *name, char *lm, int cbLm, char *nt, int cbNt)
{
    return vral::NoThrow(-1, [&] { return userGetSmbPasswd(name, lm, cbLm, nt, cbNt); });
}
