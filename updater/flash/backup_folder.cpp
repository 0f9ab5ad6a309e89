// The backup folder of the run.  The package folder belongs to a user who
// may rename or replace anything in it while the updater runs, so the
// folder is made by the updater, held open, and every copy is made, read
// and removed through that descriptor, never through its path.
#include "patch_internal.h"

#include "base/err/err_guard.h"
#include "updt_folders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace updtpatch {

namespace {

int gFolder = -1;
// The package folder as it was when the backup folder was made in it.
int gPackage = -1;
// The copies this run made in the folder: the only names it removes.
std::vector<std::string> gCopies;
// The folder this run made, told from one put in its place.
bool gMade = false;
dev_t gMadeDev = 0;
ino_t gMadeIno = 0;

// How many earlier folders may be kept aside before the run gives up.
constexpr int kKeptMax = 1000;

// A folder or file of the updater's own, readable by nobody else.
bool ownPrivate(const struct stat &st, mode_t type)
{
    return (st.st_mode & S_IFMT) == type && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// A b@ckup left by an earlier run may be the only copy of a flash that a
// failed roll-back could not restore: it is renamed, never removed.
bool keepEarlierFolder(int pkg, const char *func)
{
    struct stat st {};
    if (::fstatat(pkg, UPDT_BACKUP_DIR, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return true;
        syslog(LOG_ERR, "%s(%d): cannot examine %s/%s, errno = %d", func, __LINE__, gszPatchDir, UPDT_BACKUP_DIR,
               errno);
        return false;
    }
    std::string aside;
    if (updt::renameAside(pkg, UPDT_BACKUP_DIR, pkg, UPDT_BACKUP_DIR, kKeptMax, aside)) {
        syslog(LOG_ERR, "%s(%d): %s/%s of an earlier run is kept as %s/%s", func, __LINE__, gszPatchDir,
               UPDT_BACKUP_DIR, gszPatchDir, aside.c_str());
        return true;
    }
    syslog(LOG_ERR, "%s(%d): cannot move %s/%s of an earlier run aside, errno = %d", func, __LINE__, gszPatchDir,
           UPDT_BACKUP_DIR, errno);
    return false;
}

}  // namespace

bool makeBackupFolder(const char *func)
{
    closeBackupFolder();
    vexamtd::Fd pkg(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!pkg.ok()) {
        syslog(LOG_ERR, "%s(%d): cannot open the package folder, errno = %d", func, __LINE__, errno);
        return false;
    }
    if (!keepEarlierFolder(pkg.get(), func))
        return false;
    // Only the folder made here is used, never one given the name since.
    int fd = updt::FreshFolderAt(pkg.get(), UPDT_BACKUP_DIR, 0700);
    if (fd < 0 && errno != EAGAIN) {
        syslog(LOG_ERR, "%s(%d): cannot make %s/%s, errno = %d", func, __LINE__, gszPatchDir, UPDT_BACKUP_DIR,
               errno);
        return false;
    }
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || ::fchmod(fd, 0700) != 0) {
        syslog(LOG_ERR, "%s(%d): %s/%s is not the folder just made, errno = %d", func, __LINE__, gszPatchDir,
               UPDT_BACKUP_DIR, errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    gFolder = fd;
    gPackage = ::fcntl(pkg.get(), F_DUPFD_CLOEXEC, 0);
    gCopies.clear();
    gMade = true;
    gMadeDev = st.st_dev;
    gMadeIno = st.st_ino;
    syslog(LOG_ERR, "%s(%d): the copies go to %s/%s", func, __LINE__, gszPatchDir, UPDT_BACKUP_DIR);
    return true;
}

void closeBackupFolder()
{
    for (int *fd : {&gFolder, &gPackage}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

int createCopy(const std::string &name, const char *func)
{
    if (gFolder < 0) {
        syslog(LOG_ERR, "%s(%d): no backup folder", func, __LINE__);
        return -1;
    }
    // The copies hold the boot loader's configuration: root's alone,
    // whatever the umask.
    const std::string file = copyName(name);
    gCopies.reserve(gCopies.size() + 1);  // a copy made is always on the list
    int fd = ::openat(gFolder, file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        gCopies.push_back(file);
    if (fd >= 0 && ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0)
        syslog(LOG_ERR, "%s(%d): cannot create %s/%s/%s, errno = %d", func, __LINE__, gszPatchDir, UPDT_BACKUP_DIR,
               file.c_str(), errno);
    return fd;
}

int openCopy(const std::string &name, long long &size)
{
    size = -1;
    if (gFolder < 0)
        return -1;
    const std::string file = copyName(name);
    int fd = ::openat(gFolder, file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    // Only a copy this run made: one name, the updater's, nobody else's.
    if (::fstat(fd, &st) != 0 || !ownPrivate(st, S_IFREG) || st.st_nlink != 1) {
        ::close(fd);
        return -1;
    }
    size = static_cast<long long>(st.st_size);
    return fd;
}

}  // namespace updtpatch

extern "C" int UPDTKeepEarlierBackup(void)
{
    vexamtd::Fd pkg(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!pkg.ok()) {
        syslog(LOG_ERR, "%s(%d): cannot open the package folder, errno = %d", __func__, __LINE__, errno);
        return -1;
    }
    return vral::NoThrow(-1, [&] { return updtpatch::keepEarlierFolder(pkg.get(), __func__) ? 0 : -1; });
}

namespace updtpatch {
namespace {

// Whether the name in the package folder still stands for the folder made.
bool madeFolderAtName(int pkg)
{
    struct stat st {};
    return gMade && pkg >= 0 && ::fstatat(pkg, UPDT_BACKUP_DIR, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(st.st_mode) && st.st_dev == gMadeDev && st.st_ino == gMadeIno;
}

}  // namespace
}  // namespace updtpatch

extern "C" int UPDTBackupIsOwn(void)
{
    return updtpatch::madeFolderAtName(updtpatch::gPackage) ? 1 : 0;
}

// The owner of the package folder may have swapped the folder for another
// (a b@ckup.<n> kept by an earlier run) at any moment: the copies go
// through the held descriptor, wherever the folder now is, and the name is
// removed only as an empty folder, so a folder swapped in keeps its copies.
extern "C" int UPDTRemoveBackup(void)
{
    using namespace updtpatch;
    if (!gMade)
        return 0;
    const char *fn = __func__;
    bool whole = true;
    for (const std::string &copy : gCopies) {
        if (::unlinkat(gFolder, copy.c_str(), 0) != 0 && errno != ENOENT) {
            syslog(LOG_ERR, "%s(%d): cannot remove %s/%s/%s, errno = %d", fn, __LINE__, gszPatchDir,
                   UPDT_BACKUP_DIR, copy.c_str(), errno);
            whole = false;
        }
    }
    gCopies.clear();
    if (!madeFolderAtName(gPackage)) {
        syslog(LOG_ERR, "%s(%d): %s/%s is not the folder this run made: left as it is", fn, __LINE__, gszPatchDir,
               UPDT_BACKUP_DIR);
        whole = false;
    } else if (::unlinkat(gPackage, UPDT_BACKUP_DIR, AT_REMOVEDIR) != 0) {
        // Swapped between the look and the removal: what stands there
        // now is not empty, or not ours to remove.
        syslog(LOG_ERR, "%s(%d): %s/%s left as it is, errno = %d", fn, __LINE__, gszPatchDir, UPDT_BACKUP_DIR,
               errno);
        whole = false;
    } else {
        syslog(LOG_ERR, "%s(%d): %s/%s removed", fn, __LINE__, gszPatchDir, UPDT_BACKUP_DIR);
    }
    gMade = false;
    closeBackupFolder();
    return whole ? 0 : -1;
}
