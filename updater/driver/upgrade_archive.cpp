// The archive's move from the package folder to the volume.  Both folders
// may be written by other users: the move goes through descriptors, never
// through a path or a shell, follows no link at either end and replaces
// only a file at the target, never a folder.
#include "updt_archive.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <random>
#include <string>

#include "base/err/err_log.h"
#include "base/io/io_fd.h"
#include "updt_patch.h"
#include "updt_run.h"

namespace updt {

namespace {

constexpr const char *kFn = "main";

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Another file system: the bytes go to a file of no name on the volume,
// which gets a name no one can guess and is then renamed over the target;
// the package's archive is removed only while it is still the file copied.
bool copyAcross(int pkg, int volume, const struct stat &st)
{
    vralio::Fd src(::openat(pkg, UPDT_UPGRADE_FILE, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (!src.ok() || ::fstat(src.get(), &opened) != 0 || !sameFile(opened, st)) {
        VRAL_LOG_CALL(kFn, "%s/%s changed while it was moved", gszPatchDir, UPDT_UPGRADE_FILE);
        return false;
    }
    vralio::Fd dst(::openat(volume, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
    if (!dst.ok() || ::fchmod(dst.get(), 0644) != 0) {
        VRAL_LOG_CALL(kFn, "cannot make a file on %s, errno = %d", gszUpgradeVolume, errno);
        return false;
    }
    for (off_t left = opened.st_size; left > 0;) {
        const ssize_t n = ::sendfile(dst.get(), src.get(), nullptr, static_cast<size_t>(std::min<off_t>(left, INT_MAX)));
        if (n <= 0) {
            VRAL_LOG_CALL(kFn, "cannot copy %s/%s to %s, errno = %d", gszPatchDir, UPDT_UPGRADE_FILE,
                          gszUpgradeVolume, n < 0 ? errno : EIO);
            return false;
        }
        left -= n;
    }
    if (::fsync(dst.get()) != 0) {
        VRAL_LOG_CALL(kFn, "cannot sync the copy on %s, errno = %d", gszUpgradeVolume, errno);
        return false;
    }
    std::random_device random;
    const std::string name = std::string(".") + UPDT_UPGRADE_TARGET + "." + std::to_string(random());
    const std::string self = "/proc/self/fd/" + std::to_string(dst.get());
    if (::linkat(AT_FDCWD, self.c_str(), volume, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        VRAL_LOG_CALL(kFn, "cannot name the copy on %s, errno = %d", gszUpgradeVolume, errno);
        return false;
    }
    if (::renameat(volume, name.c_str(), volume, UPDT_UPGRADE_TARGET) != 0) {
        VRAL_LOG_CALL(kFn, "cannot rename the copy to %s/%s, errno = %d", gszUpgradeVolume, UPDT_UPGRADE_TARGET,
                      errno);
        struct stat left {};
        struct stat mine {};
        if (::fstatat(volume, name.c_str(), &left, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(dst.get(), &mine) == 0 &&
            sameFile(left, mine))
            ::unlinkat(volume, name.c_str(), 0);
        return false;
    }
    struct stat now {};
    if (::fstatat(pkg, UPDT_UPGRADE_FILE, &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, opened))
        ::unlinkat(pkg, UPDT_UPGRADE_FILE, 0);
    return true;
}

}  // namespace

int moveUpgradeArchive()
{
    vralio::Fd pkg(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!pkg.ok() || ::fstatat(pkg.get(), UPDT_UPGRADE_FILE, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    if (!S_ISREG(st.st_mode)) {
        VRAL_LOG_CALL(kFn, "%s/%s is not a regular file, not moved", gszPatchDir, UPDT_UPGRADE_FILE);
        return -1;
    }
    vralio::Fd volume(::open(gszUpgradeVolume, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!volume.ok()) {
        VRAL_LOG_CALL(kFn, "cannot open the volume %s, errno = %d", gszUpgradeVolume, errno);
        return -1;
    }
    // A rename replaces a file or a link at the target as it stands and
    // refuses a folder.
    if (::renameat(pkg.get(), UPDT_UPGRADE_FILE, volume.get(), UPDT_UPGRADE_TARGET) == 0) {
        // The package's owner may have swapped the name since the look.
        struct stat moved {};
        if (::fstatat(volume.get(), UPDT_UPGRADE_TARGET, &moved, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(moved.st_mode)) {
            VRAL_LOG_CALL(kFn, "%s/%s was replaced while it was moved", gszPatchDir, UPDT_UPGRADE_FILE);
            return -1;
        }
        return 1;
    }
    if (errno == EXDEV)
        return copyAcross(pkg.get(), volume.get(), st) ? 1 : -1;
    VRAL_LOG_CALL(kFn, "cannot move %s/%s to %s/%s, errno = %d", gszPatchDir, UPDT_UPGRADE_FILE, gszUpgradeVolume,
                  UPDT_UPGRADE_TARGET, errno);
    return -1;
}

}  // namespace updt
