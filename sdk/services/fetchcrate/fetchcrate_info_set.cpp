/*
 * Checks a download-settings record, then writes each field as its own key line in the info
 * configuration file while holding an exclusive lock. A record is refused before the lock is
 * taken, so a refused record writes nothing. Writer keeps one ok flag: after the first failed key
 * write every later key is skipped, so the file can end up with the first keys from the new record
 * and the rest still old. The scheduler is sent SIGHUP only when every key was written. Once the
 * lock is taken it is released on every path.
 */
#include <signal.h>
#include <sys/file.h>
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "base/file/vral_file.h"
#include "base/lock/vral_lock.h"
#include "base/paths/vexa_paths.h"
#include "services/fetchcrate/vexa_fetchcrate.h"

namespace {

constexpr const char *kInfoConf = VEXA_INFO_CONF;
// Each key becomes one line, key="value", which is why recordOk keeps CR and LF out of every text
// value.
constexpr char kKeyFormat[] = "%s=\"%s\"\n";

template <size_t N>
bool textOk(const char (&text)[N])
{
    // The terminator must lie inside the array's N bytes before strpbrk runs, so a full char[4]
    // holding "abcd" with no NUL is refused rather than read past its end.
    const void *end = memchr(text, '\0', N);
    return end != nullptr && strpbrk(text, "\r\n") == nullptr;
}

// A record that would stop half-way (an unknown encryption mode) or whose
// text would break the key line is refused before anything is written.
bool recordOk(const VEXADOWNLOADINFO &r)
{
    // Only modes 0, 1 and 2 are accepted, and encryptText names each of them. Any other value is
    // refused here, so it is never quietly written as "disable".
    return r.btEncrypt >= 0 && r.btEncrypt <= 2 && textOk(r.when) && textOk(r.nzbServer) &&
           textOk(r.nzbUser) && textOk(r.nzbPassword);
}

class Writer {
public:
    // Starts true and becomes false at the first failed key write. It never becomes true again,
    // and VEXADownloadInfoSet returns its value.
    bool ok = true;

    void text(const char *key, const char *value)
    {
        // When ok is already false nothing is written, so keys after a failed one keep whatever
        // the file held before.
        if (ok && VRALFileSetKeyValue(kInfoConf, key, value, kKeyFormat) < 0) {
            syslog(LOG_ERR, "%s (%d) There is an error here.", "fetchcrate_info_set", __LINE__);
            ok = false;
        }
    }
    void number(const char *key, int value)
    {
        // Sixteen bytes hold any 32-bit int in decimal, sign and terminator included:
        // "-2147483648" is 11 characters plus the NUL.
        char buf[16];
        snprintf(buf, sizeof buf, "%i", value);
        text(key, buf);
    }
    // Zero writes "no" and every other value writes "yes", so 2 is stored as "yes".
    void yesNo(const char *key, int value) { text(key, value != 0 ? "yes" : "no"); }
};

const char *encryptText(int mode)
{
    // 1 is "auto", 2 is "always", and 0 falls to the default "disable".
    switch (mode) {
    case 1:
        return "auto";
    case 2:
        return "always";
    default:
        return "disable";
    }
}

}  // namespace

extern "C" int VEXADownloadInfoSet(const VEXADOWNLOADINFO *pInfo)
{
    if (pInfo == nullptr || !recordOk(*pInfo)) {
        syslog(LOG_ERR, "%s (%d) There is an error here.", "fetchcrate_info_set", __LINE__);
        return -1;
    }
    // If the lock cannot be had, the function returns before any key is touched and there is
    // nothing to unlock.
    if (VRALFileLock(LOCK_ID_VEXAINFO | LOCK_EX | LOCK_NB, 5) != 0) {
        syslog(LOG_ERR, "%s (%d) There is an error here.", "fetchcrate_info_set", __LINE__);
        return -1;
    }
    const VEXADOWNLOADINFO &r = *pInfo;
    Writer w;
    w.yesNo("download_enabled", r.enabled);
    // Only order 1 is stored as "user"; 0 and every other value are stored as "request".
    w.text("download_order", r.order == 1 ? "user" : "request");
    w.text("download_when", r.when);
    w.number("download_ul_rate", r.ulRate);
    w.number("download_dl_rate", r.dlRate);
    w.number("download_start_port", r.startPort);
    w.number("download_end_port", r.endPort);
    w.yesNo("download_port_map_enabled", r.portMapEnabled);
    w.number("download_seeding_interval", r.seedingInterval);
    w.number("download_seeding_ratio", r.seedingRatio);
    w.yesNo("download_enable_dht", r.enableDht);
    w.number("download_dhtport", r.dhtPort);
    w.text("download_btencrypt", encryptText(r.btEncrypt));
    w.number("download_btmaxpeers", r.btMaxPeers);
    w.yesNo("download_enable_amule", r.enableAmule);
    w.number("download_amule_ul_rate", r.amuleUlRate);
    w.number("download_amule_dl_rate", r.amuleDlRate);
    w.number("download_amule_tcp_port", r.amuleTcpPort);
    w.number("download_amule_udp_port", r.amuleUdpPort);
    w.number("download_amule_max_conn", r.amuleMaxConn);
    w.number("download_amule_auto_connect", r.amuleAutoConnect);
    w.number("download_maxtasks", r.maxTasks);
    w.text("download_nzb_server", r.nzbServer);
    w.number("download_nzb_port", r.nzbPort);
    w.yesNo("download_nzb_auth", r.nzbAuth);
    w.text("download_nzb_user", r.nzbUser);
    w.text("download_nzb_password", r.nzbPassword);
    w.number("download_nzb_numconn", r.nzbNumConn);
    w.yesNo("download_ftpmax_enable", r.ftpMaxEnable);
    w.number("download_ftpmax", r.ftpMax);

    // The scheduler is signalled only after a complete write. A failed signal is only logged: the
    // keys stay written and the return value is still 0.
    if (w.ok && VEXADownloadSignalScheduler(SIGHUP) != 0)
        syslog(LOG_ERR, "%s (%d)Failed to hup scheduled.", "fetchcrate_info_set", __LINE__);
    VRALFileUnlock(LOCK_ID_VEXAINFO);
    return w.ok ? 0 : -1;
}
