/*
 * Reads an account's rsync server password: the secrets line beginning with the account name and
 * ':' is looked up, with "admin" stored as "root", and the text after the colon goes to the
 * caller's buffer.
 */
#include <syslog.h>

#include <cstring>
#include <string>

#include "base/err/vral_err.h"
#include "base/file/vral_file.h"
#include "services/netbkp/netbkp_internal.h"

extern "C" int VEXANetBackupGetServerPasswd(const char *szName, char *szOut, int cbOut)
{
    if (szName == nullptr || szOut == nullptr || cbOut < 0)
        return -1;
    if (!vexa::netbkp::nameUsable(szName)) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return vral::NoThrow(-1, [&] {
        // The line must begin with the whole name: "ro" must not read root's.
        const std::string key = vexa::netbkp::secretsKey(vexa::netbkp::accountName(szName));
        char line[vexa::netbkp::kSecretsLineMax + 1] = {};
        if (VRALFileGetLine(SZF_RSYNCD_SECRETS, key.c_str(), line, sizeof line, OP_MATCH_BEGIN) <= 0) {
            syslog(LOG_ERR, "%s(%d):can not get rsync server password! ", "VEXANetBackupGetServerPasswd", __LINE__);
            return -1;
        }
        // With cbOut 0 nothing is written and 0 is returned; otherwise the buffer is zeroed and at
        // most cbOut-1 bytes are copied, so it ends in NUL: with cbOut 4, the password's first 3
        // characters are kept.
        if (cbOut > 0) {
            memset(szOut, 0, static_cast<size_t>(cbOut));
            strncpy(szOut, line + key.size(), static_cast<size_t>(cbOut) - 1);
        }
        return 0;
    });
}
