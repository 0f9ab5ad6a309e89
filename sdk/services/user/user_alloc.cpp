/*
 * Builds a VEXAUSER record as a single block: the fixed fields, followed by copies of its six
 * strings. The caller's existing block is grown or reused when its size is known, and a new one is
 * made otherwise. VEXAUserFree releases the block with free().
 */
#include <cstdlib>
#include <cstring>

#include "base/err/err_guard.h"
#include "services/accounts/account_block.h"
#include "services/user/user_internal.h"

namespace {

// Returns 0 with *ppUser set to the block, or -1. A null or empty name is refused.
int userAlloc(VEXAUSER **ppUser, const char *name, const char *passwd, int uid, int gid,
                             const char *gecos, const char *home, const char *shell, int expire, const char *mail,
                             int privilege)
{
    if (ppUser == nullptr || name == nullptr || name[0] == '\0') {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // a missing string is the empty text at the last string's NUL
    const std::string_view strs[6] = {
        vexaaccounts::blockString(name),  vexaaccounts::blockString(passwd), vexaaccounts::blockString(gecos),
        vexaaccounts::blockString(home),  vexaaccounts::blockString(shell),  vexaaccounts::blockString(mail),
    };
    // blockAlloc sets each entry to where the matching strs entry was copied, in the same order.
    char *fields[6];
    // a block of no known size is not grown but replaced
    VEXAUSER *old = *ppUser;
    // When cbAlloc is 0 or less, the size of the old block is unknown, so a new one is allocated
    // and the old pointer is not passed to blockAlloc.
    char *block = old != nullptr && old->cbAlloc > 0 ? reinterpret_cast<char *>(old) : nullptr;
    int cb = block != nullptr ? old->cbAlloc : 0;
    // On success, cb becomes the size of the block as allocated. It is kept in cbAlloc so the next
    // call can reuse the block.
    const int r = vexaaccounts::blockAlloc(&block, &cb, sizeof(VEXAUSER), strs, fields);
    // A failed grow sets *ppUser to null.
    if (r == vexaaccounts::kBlockGrowFailed) {
        VRAL_LOG_ERR("VEXACheckAndRealloc failed. vexaerr=0x%04X", VRALErrGet());
        *ppUser = nullptr;
    }
    if (r != vexaaccounts::kBlockPlaced)
        return -1;
    auto *u = reinterpret_cast<VEXAUSER *>(block);
    u->szName = fields[0];
    u->szPasswd = fields[1];
    u->szGecos = fields[2];
    u->szHome = fields[3];
    u->szShell = fields[4];
    u->szMail = fields[5];
    u->uid = uid;
    u->gid = gid;
    u->expire = expire;
    u->privilege = privilege;
    // A name containing a backslash (a domain account) gets type 2, and any other name gets type
    // 1.
    u->type = strchr(name, '\\') != nullptr ? 2 : 1;
    u->cbAlloc = cb;
    *ppUser = u;
    return 0;
}

}  // namespace

extern "C" int VEXAUserAlloc(VEXAUSER **ppUser, const char *name, const char *passwd, int uid, int gid,
                             const char *gecos, const char *home, const char *shell, int expire, const char *mail,
                             int privilege)
{
    return vral::NoThrow(-1, [&] { return userAlloc(ppUser, name, passwd, uid, gid, gecos, home, shell, expire, mail, privilege); });
}

extern "C" void VEXAUserFree(VEXAUSER *pUser)
{
    free(pUser);
}
