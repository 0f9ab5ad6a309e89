#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/io/io_fd.h"
#include "base/io/io_folder.h"
#include "services/account/smb_conf_syntax.h"
#include "services/share/share_conf_key.h"
#include "services/share/vexa_share.h"
#include "services/user/user_set_internal.h"

namespace {

// The share's folder, opened from "/" one name at a time and never through
// a link: whoever can write the volume may swap any folder of the path for
// one, before or while the batch runs.  Not held (-1, logged) when a name
// is missing, no folder or a link.
vralio::Fd holdFolder(const std::string &path)
{
    if (path.empty() || path[0] != '/') {
        VRAL_LOG_ERR("homes path [%s] is not absolute, no home set", path.c_str());
        return vralio::Fd();
    }
    int at = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t pos = 1;
    while (at >= 0 && pos < path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(pos, end - pos);
        pos = end + 1;
        if (name.empty() || name == ".")
            continue;
        // ".." could climb out of a folder moved meanwhile
        int next = -1;
        if (name == "..")
            errno = EINVAL;
        else
            next = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            VRAL_LOG_ERR("open homes folder [%s] at [%s] failed. errno:%d, message:%m", path.c_str(), name.c_str(), errno);
        close(at);
        at = next;
    }
    return vralio::Fd(at);
}

// The folder of the share "homes": its record's path or, for a section
// smb.conf keeps as written (settings no record expresses), the path samba
// reads there.  false when there is no such share or it cannot be read.
bool homesPath(std::string *root)
{
    VEXASHARE *share = nullptr;
    const int got = VEXAShareGet("homes", &share);
    const bool found = got == 0 && share != nullptr && share->szPath != nullptr;
    if (found)
        *root = share->szPath;
    VEXAShareFree(share);
    if (found || got == 0 || VRALErrGet() != ERR_SHARE_NOT_FOUND)
        return found;
    if (smbconf::readSection("homes", [root](const smbconf::Param &p) {
            const char *key = vexashare::confKey(p.name);
            if (key != nullptr && strcmp(key, "path") == 0)
                *root = p.value;
        }) != 0)
        return false;
    return !root->empty();
}

// A name that stays inside the homes folder.
bool homeName(const char *name)
{
    const bool ok = name != nullptr && name[0] != '\0' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0 &&
                    strchr(name, '/') == nullptr;
    if (!ok)
        VRAL_LOG_ERR("user name [%s] names no home folder", name != nullptr ? name : "");
    return ok;
}

// mkdirat with mode 0755, then owner and mode through the folder opened
// without following a link put in its place.  Others may rename any folder
// of theirs, or another user's, to the name: a folder found there is the
// home only when it is the account's already, or root's and empty (made
// here or as good); anything else is left as it is.  false ends the step.
bool createHome(int homes, const std::string &root, const VEXAUSER *u)
{
    if (mkdirat(homes, u->szName, 0755) != 0 && errno != EEXIST) {
        VRAL_LOG_ERR("mkdir user home folder failed. errno:%d, message:%m", errno);
        return false;
    }
    vralio::Fd fd(openat(homes, u->szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.ok() || fstat(fd.get(), &st) != 0) {
        VRAL_LOG_ERR("home folder [%s/%s] is no folder, left as it is. errno:%d", root.c_str(), u->szName, errno);
        return true;
    }
    const uid_t uid = static_cast<uid_t>(u->uid);
    if (st.st_uid == uid && uid != 0)
        return true;  // the account's own: its mode is the account's
    if (st.st_uid != 0 || !vralio::folderEmpty(fd.get())) {
        VRAL_LOG_ERR("home folder [%s/%s] of uid %u holds another's files, left as it is.", root.c_str(), u->szName,
                     static_cast<unsigned>(st.st_uid));
        return true;
    }
    if (fchown(fd.get(), uid, static_cast<gid_t>(u->gid)) != 0 || fchmod(fd.get(), 0755) != 0)
        VRAL_LOG_ERR("chown user home folder failed.");
    return true;
}

// renameat inside the held folder: the target is never entered or
// followed, and one that is there and no empty folder keeps the home where
// it is.
void moveHome(int homes, const std::string &root, const char *oldName, const char *newName)
{
    if (renameat(homes, oldName, homes, newName) != 0)
        VRAL_LOG_ERR("move user home folder [%s/%s] to [%s] failed. errno:%d, message:%m", root.c_str(), oldName,
                     newName, errno);
}

}  // namespace

namespace vexauser {

void SDKISetUserHome(const Batch &b)
{
    std::string root;
    if (!homesPath(&root))
        return;
    bool any = false;
    for (int i = 0; i < b.n && !any; ++i)
        any = b.isWritten(i) && (b.isNew(i) || b.renames(i));
    if (!any)
        return;
    const vralio::Fd homes = holdFolder(root);
    if (!homes.ok())
        return;
    for (int i = 0; i < b.n; ++i) {
        if (!b.isWritten(i))
            continue;
        const VEXAUSER *u = b.users[i];
        if (b.isNew(i)) {
            if (homeName(u->szName) && !createHome(homes.get(), root, u))
                return;
        } else if (b.renames(i) && homeName(b.oldNames[i]) && homeName(u->szName)) {
            moveHome(homes.get(), root, b.oldNames[i], u->szName);
        }
    }
}

}  // namespace vexauser
