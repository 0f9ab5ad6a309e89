// Adds, renames or deletes a network-backup account in both rsync files,
// with the rsync service stopped so that it never reads a half-done edit.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/file/vral_file.h"
#include "base/proc/vral_proc.h"
#include "base/string/vral_string.h"
#include "services/netbkp/netbkp_internal.h"
#include "services/netbkp/rsyncd_conf.h"

namespace {

constexpr char kAuthUsers[] = "auth users =";
constexpr char kSecretsLine[] = "secrets file = " SZF_RSYNCD_SECRETS;
// The module the network backups reach; its own account list, else the
// global one it takes, is the list.
constexpr char kModule[] = "NetBackup";
// A list that admits no account.
constexpr char kNoOne[] = "nobody:deny";
// The account-list line, its terminator included, fits this buffer.
constexpr int kAuthLineSize = 128;

// The names of a list as rsync splits them: at commas and blanks, or only
// at commas when the list begins with one; empty items go.
struct AuthList {
    bool commas = false;
    std::vector<std::string> items;
};

AuthList splitAuthUsers(std::string_view value)
{
    AuthList list;
    list.commas = !value.empty() && value[0] == ',';
    const char *seps = list.commas ? "," : ", \t";
    size_t at = 0;
    while (at <= value.size()) {
        size_t end = value.find_first_of(seps, at);
        if (end == std::string_view::npos)
            end = value.size();
        std::string_view item = value.substr(at, end - at);
        const size_t b = item.find_first_not_of(" \t");
        if (b != std::string_view::npos)
            list.items.emplace_back(item.substr(b, item.find_last_not_of(" \t") - b + 1));
        at = end + 1;
    }
    return list;
}

// An item names the account before its ":" options ("root:ro"); case
// does not count.
size_t nameEnd(const std::string &item)
{
    const size_t colon = item.find(':');
    return colon == std::string::npos ? item.size() : colon;
}

int findName(const AuthList &list, const char *szName)
{
    if (szName == nullptr)
        return -1;
    const size_t cch = strlen(szName);
    for (size_t i = 0; i < list.items.size(); ++i) {
        const std::string &item = list.items[i];
        if (nameEnd(item) == cch && strncasecmp(item.c_str(), szName, cch) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Adds a setting of the module: under its header when the file has the
// module (at the end of the file the line would belong to whatever module
// comes last), else at the end.  1, or -1.
int addModuleLine(const vexa::rsyncd::Conf &conf, const std::string &line)
{
    const vexa::rsyncd::Block *module = vexa::rsyncd::Module(conf, kModule);
    if (module != nullptr)
        return vexa::rsyncd::Replace(SZF_RSYNCD_CONF, module->header, "\t" + line + "\n", true);
    return VRALFileAddLine(SZF_RSYNCD_CONF, nullptr, line.c_str(), OP_FIND_PREFIX) < 0 ? -1 : 1;
}

// Writes the list over the lines it was read from, keeping their
// indentation.  0 or -1.
int writeAuthLine(const vexa::rsyncd::Param &read, const AuthList &list)
{
    std::string rebuilt = read.indent + kAuthUsers;
    for (size_t i = 0; i < list.items.size(); ++i) {
        rebuilt += i == 0 ? (list.commas ? " ," : " ") : ",";
        rebuilt += list.items[i];
    }
    // The line must still fit the buffer it is read into.
    if (rebuilt.size() >= static_cast<size_t>(kAuthLineSize) ||
        vexa::rsyncd::Replace(SZF_RSYNCD_CONF, read, rebuilt + "\n") != 1) {
        NETBKP_LOG("NetBackupSetAuthUser", ": VRALFileSetLine(szFile=[%s], szKey=[auth users]) failed",
                   SZF_RSYNCD_CONF);
        return -1;
    }
    return 0;
}

// The account list: "auth users" as rsync reads it for the module.
int NetBackupSetAuthUser(const char *szOldName, const char *szNewName, int op)
{
    constexpr const char *kStep = "NetBackupSetAuthUser";
    vexa::rsyncd::Conf conf;
    int rc = vexa::rsyncd::Read(SZF_RSYNCD_CONF, &conf);
    const vexa::rsyncd::Param *read = rc < 0 ? nullptr : vexa::rsyncd::FindFor(conf, "authusers", kModule);
    std::string_view text = read != nullptr ? std::string_view(read->text) : std::string_view();
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    if (text.size() >= static_cast<size_t>(kAuthLineSize)) {
        VRAL_ERR_SET(ERR_BUFFER_TOO_SMALL);
        rc = -1;
    }
    if (rc < 0) {
        NETBKP_LOG(kStep, ": VRALFileGetLine(szStrFile=[%s], szKey=[auth users]) failed", SZF_RSYNCD_CONF);
        return -1;
    }
    if (read == nullptr) {
        if (op == NETBKP_OP_DELETE)
            return 0;
        const std::string added = std::string("auth users = ") + szNewName;
        if (addModuleLine(conf, added) < 0) {
            NETBKP_LOG(kStep, ": VRALFileAddLine(szStrFile=[%s], szLine=[%s]) failed", SZF_RSYNCD_CONF,
                       added.c_str());
            return -1;
        }
        return 0;
    }

    // One pair of quotes around the list is taken off, as it always was.
    std::string value = read->value;
    if (VRALStrTrimSpace(value.data(), nullptr) < 0) {
        NETBKP_LOG(kStep, ": VRALStrTrimSpace(szInputStr=[%s]) failed", value.c_str());
        return -1;
    }
    AuthList list = splitAuthUsers(value.c_str());
    const int iOld = findName(list, szOldName);
    const int iNew = findName(list, szNewName);
    if (op == NETBKP_OP_ADD) {
        if (iNew >= 0)
            return 0;
        list.items.emplace_back(szNewName);
    } else if (op == NETBKP_OP_RENAME) {
        if (iOld >= 0) {
            // The account's options stay with it.
            std::string &item = list.items[static_cast<size_t>(iOld)];
            item.replace(0, nameEnd(item), szNewName);
        } else {
            list.items.emplace_back(szNewName);
        }
    } else if (iOld >= 0) {
        list.items.erase(list.items.begin() + iOld);
        // rsync lets anyone in when the list is empty: the last account
        // gone leaves a rule that admits no one.
        if (list.items.empty())
            list.items.emplace_back(kNoOne);
    } else {
        // Nothing to take off: the list stays as it is.
        NETBKP_LOG(kStep, ": SzVRALSzListRemove() failed!! szOldName=%s", szOldName);
        return 0;
    }
    return writeAuthLine(*read, list);
}

// "/etc/rsyncd.conf" names the secrets file.
int ensureSecretsLine()
{
    constexpr const char *kStep = "VEXANetBackupSetServerPasswd";
    vexa::rsyncd::Conf conf;
    if (vexa::rsyncd::Read(SZF_RSYNCD_CONF, &conf) < 0) {
        NETBKP_LOG(kStep, ": VRALFileGetLine(szFile=[%s], szKey=[%s]) failed", SZF_RSYNCD_CONF, kSecretsLine);
        return -1;
    }
    const vexa::rsyncd::Param *set = vexa::rsyncd::FindFor(conf, "secretsfile", kModule);
    if ((set == nullptr || set->value != SZF_RSYNCD_SECRETS) && addModuleLine(conf, kSecretsLine) < 0) {
        NETBKP_LOG(kStep, ": VRALFileAddLine(szFile=[%s], szLine=[%s]) failed", SZF_RSYNCD_CONF, kSecretsLine);
        return -1;
    }
    return 0;
}

// Replaces the first line of the name by newLine, or appends it when the
// name has none.  0 or -1.
int setSecretLine(const char *szName, const std::string &newLine)
{
    constexpr const char *kStep = "NetBackupSetRsyncdSecrets";
    const std::string key = vexa::netbkp::secretsKey(szName);
    const int r = VRALFileSetLine(SZF_RSYNCD_SECRETS, key.c_str(), newLine.c_str(), OP_MATCH_BEGIN);
    if (r < 0) {
        NETBKP_LOG(kStep, ":can not set %s's password", szName);
        return -1;
    }
    if (r == 0 && VRALFileAddLine(SZF_RSYNCD_SECRETS, nullptr, newLine.c_str(), OP_FIND_PREFIX) < 0) {
        NETBKP_LOG(kStep, ":can not add %s's password", szName);
        return -1;
    }
    return 0;
}

// Deletes every line of the name.  0 or -1.
int dropSecretLines(const char *szName)
{
    const std::string key = vexa::netbkp::secretsKey(szName);
    int r;
    while ((r = VRALFileSetLine(SZF_RSYNCD_SECRETS, key.c_str(), nullptr, OP_MATCH_BEGIN)) == 1) {
    }
    if (r < 0) {
        NETBKP_LOG("NetBackupSetRsyncdSecrets", ":can not set %s's password", szName);
        return -1;
    }
    return 0;
}

// The secrets line of the account.  It takes the place of the line the
// account already has (under its old name on a rename), since only the
// first line of a name is ever read back; a missing file is created
// holding just the new line.
int NetBackupSetRsyncdSecrets(const char *szOldName, const char *szNewName, const char *szSecret)
{
    constexpr const char *kStep = "NetBackupSetRsyncdSecrets";
    if (szNewName == nullptr || szSecret == nullptr) {
        NETBKP_LOG(kStep, " : bad argument");
        return -1;
    }
    const std::string newLine = std::string(szNewName) + ":" + szSecret;
    if (newLine.size() > vexa::netbkp::kSecretsLineMax || newLine.find('\n') != std::string::npos) {
        NETBKP_LOG(kStep, " : bad argument");
        return -1;
    }
    struct stat st {};
    if (stat(SZF_RSYNCD_SECRETS, &st) != 0) {
        const int e = errno;
        if (e != ENOENT) {
            NETBKP_LOG(kStep, ": stat(%s) failed! error_code[%d]=[%m]", SZF_RSYNCD_SECRETS, e);
            return -1;
        }
        const std::string content = newLine + "\n";
        if (VEXANetBkpSecretsFileCreate(SZF_RSYNCD_SECRETS, content.data(), content.size()) != 0) {
            const int ce = errno;
            NETBKP_LOG(kStep, ": writing %s failed! error_code[%d]=[%m]", SZF_RSYNCD_SECRETS, ce);
            return -1;
        }
        return 0;
    }
    // Readable to its group only before the new secret goes in; the
    // rewrites keep the mode.
    (void)VEXANetBkpSecretsFileProtect(SZF_RSYNCD_SECRETS);
    int rc;
    if (szOldName != nullptr && strcmp(szOldName, szNewName) != 0) {
        // A line the new name already has would be read before this one.
        rc = dropSecretLines(szNewName) == 0 ? setSecretLine(szOldName, newLine) : -1;
    } else {
        rc = setSecretLine(szNewName, newLine);
    }
    return rc;
}

}  // namespace

extern "C" int VEXANetBackupSetServerPasswd(const char *szOldName, const char *szNewName, const char *szSecret,
                                            int op)
{
    constexpr const char *kStep = "VEXANetBackupSetServerPasswd";
    // An empty secret would let anyone in who names the account.
    const bool secret = szSecret != nullptr && szSecret[0] != '\0';
    const bool ok = (op == NETBKP_OP_ADD && szNewName != nullptr && secret) ||
                    (op == NETBKP_OP_RENAME && szOldName != nullptr && szNewName != nullptr && secret) ||
                    (op == NETBKP_OP_DELETE && szOldName != nullptr);
    if (!ok) {
        NETBKP_LOG(kStep, " : bad parameters");
        return -1;
    }
    // A name the files would read as something else changes nothing.
    if ((op != NETBKP_OP_ADD && !vexa::netbkp::nameUsable(szOldName)) ||
        (op != NETBKP_OP_DELETE && !vexa::netbkp::nameUsable(szNewName))) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        NETBKP_LOG(kStep, " : bad parameters");
        return -1;
    }
    const char *szOld = vexa::netbkp::accountName(op == NETBKP_OP_ADD ? nullptr : szOldName);
    const char *szNew = vexa::netbkp::accountName(op == NETBKP_OP_DELETE ? nullptr : szNewName);

    if (VEXAProcExec(SZF_RSYNCD_SCRIPT, "stop", nullptr, nullptr, nullptr) != 0)
        NETBKP_LOG(kStep, ": failed to stop S84rsyncd.sh.");

    // Any failure from here on leaves the service stopped: it must not
    // serve files that are only half changed.
    const int rc = vral::NoThrow(-1, [&] {
        if (NetBackupSetAuthUser(szOld, szNew, op) != 0 || ensureSecretsLine() != 0)
            return -1;
        if (op == NETBKP_OP_DELETE)
            return NetBackupDelSecret(szOld);
        return NetBackupSetRsyncdSecrets(szOld, szNew, szSecret);
    });
    if (rc != 0)
        return -1;

    sleep(2);
    if (VEXAProcExec(SZF_RSYNCD_SCRIPT, "start", nullptr, nullptr, nullptr) != 0)
        syslog(LOG_ERR, "%s:%d(%s): failed to start S84rsyncd.sh.", __FILE_NAME__, __LINE__, kStep);
    return 0;
}
