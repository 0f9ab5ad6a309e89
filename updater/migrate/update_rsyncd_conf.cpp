#include <sys/stat.h>
#include <syslog.h>

#include <string>

#include "base/err/err_guard.h"
#include "services/netbkp/rsyncd_conf.h"
#include "services/netbkp/vexa_netbkp.h"
#include "updt_preflash.h"

namespace {

constexpr const char *kStep = "UpdateRsyncdConf";
constexpr char kNoChroot[] = "use chroot = no";

}  // namespace

void UpdateRsyncdConf(void)
{
    // The setting as rsync reads it, in any of its spellings; a comment
    // that holds the text is none.
    (void)vral::NoThrow(0, [] {
        vexa::rsyncd::Conf conf;
        if (vexa::rsyncd::Read(SZF_RSYNCD_CONF, &conf) <= 0)
            return 0;
        const vexa::rsyncd::Param *chroot = vexa::rsyncd::Find(conf, "usechroot");
        const vexa::rsyncd::Param *lock = vexa::rsyncd::Find(conf, "lockfile");
        bool on = true;
        if (chroot != nullptr && vexa::rsyncd::Bool(chroot->value, &on) && !on)
            (void)chmod(SZF_RSYNCD_CONF, 0644);
        else if (lock != nullptr && vexa::rsyncd::Replace(SZF_RSYNCD_CONF, *lock, std::string(kNoChroot) + "\n", true) < 0)
            syslog(LOG_ERR, "%s %s(%d) : VRALFileAddLine(szFile=[%s] szKey=[%s] szLine=[%s] flag=OP_FIND_PREFIX) fail",
                   "updater", kStep, __LINE__, SZF_RSYNCD_CONF, "lock file =", kNoChroot);
        else
            (void)chmod(SZF_RSYNCD_CONF, 0644);
        return 0;
    });
    (void)VEXANetBkpSecretsFileProtect(SZF_RSYNCD_SECRETS);
}
