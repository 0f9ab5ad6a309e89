#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "base/io/io_fd.h"
#include "base/io/io_rename.h"
#include "services/bdb/bdb_cache_internal.h"
#include "services/bdb/bdb_internal.h"

namespace vexabdb {

namespace {

// Rounds of 50 ms another root process's rebuild may hold the lock.
constexpr int kLockRounds = 200;
constexpr useconds_t kLockRoundUs = 50000;

bool isRootsLock(const struct stat &st)
{
    // nobody else may open it: a holder of any descriptor could flock it
    return S_ISREG(st.st_mode) && st.st_uid == 0 && st.st_nlink == 1 && (st.st_mode & 077) == 0;
}

// Puts a lock file of root's own at the lock's name, made in a folder of
// its own and exchanged with whatever stands there in one step, so no
// other user can keep the name from it.  Another root process's lock found
// there goes back.  The descriptor of the file placed, or none.
vralio::Fd placeLock(const CacheSet &set)
{
    BuildFolder folder(set.prefix, set.tmpPrefix);
    if (!folder.ok())
        return vralio::Fd();
    const std::string made = folder.file(".lock");
    vralio::Fd fd(::open(made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.ok())
        return vralio::Fd();
    const int r = vralio::swapIn(AT_FDCWD, made.c_str(), AT_FDCWD, set.lockPath, kCacheAttempts);
    if (r < 0)
        return vralio::Fd();
    struct stat st {};
    if (r == 1 && lstat(made.c_str(), &st) == 0 && isRootsLock(st)) {
        renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, set.lockPath, RENAME_EXCHANGE);
        return vralio::Fd();
    }
    if (r == 1)
        cacheDiscard(made, set.lockPath);
    return fd;
}

bool lockHeld(int fd)
{
    for (int round = 0; round < kLockRounds; ++round) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        usleep(kLockRoundUs);
    }
    return false;
}

// Whether fd still is the file at path, once locked: another root process
// may have placed its own meanwhile.
bool stillAt(int fd, const char *path)
{
    struct stat st {};
    struct stat now {};
    return fstat(fd, &st) == 0 && lstat(path, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
}

// The rebuild lock: root's own regular file, taken exclusively; whatever
// else lies at its name is displaced by a new one.
vralio::Fd takeRebuildLock(const CacheSet &set)
{
    const char *path = set.lockPath;
    for (int attempt = 0; attempt < kCacheAttempts; ++attempt) {
        vralio::Fd found(::open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        const bool missing = !found.ok() && errno == ENOENT;
        struct stat st {};
        const bool roots = found.ok() && fstat(found.get(), &st) == 0 && isRootsLock(st);
        if (!roots && !missing)
            VRAL_LOG(LOG_ERR, "%s is no lock of root's own, so replace it.", path);
        vralio::Fd fd = roots ? std::move(found) : placeLock(set);
        if (!fd.ok())
            continue;
        if (!lockHeld(fd.get()))
            break;
        if (stillAt(fd.get(), path))
            return fd;
    }
    VRAL_LOG(LOG_ERR, "cannot take the rebuild lock %s. errno=%d/%m", path, errno);
    return vralio::Fd();
}

}  // namespace

int cacheRebuild(const CacheSet &set)
{
    if (geteuid() != 0) {
        VRAL_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    vralio::Fd lock = takeRebuildLock(set);
    if (!lock.ok()) {
        VRAL_ERR_SET(ERR_LOCK_FAILED);
        return -1;
    }
    // the old set's first file, marked replaced once the new one is in
    const CacheFile &first = set.files[0];
    const std::string live = cachePath(set.prefix, first);
    OpenDb old;
    struct stat st {};
    if (cacheEntry(live, first, &st) == Entry::Trusted)
        old.h = cacheOpenEntry(live, first, O_RDWR, st);
    const int r = cacheBuildAside(set, set.prefix);
    if (r == 0 && old.h != nullptr)
        VEXABDbDeprecatedSet(old.h, 1);
    return r;
}

}  // namespace vexabdb
