#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/file/file_tmp_file.h"
#include "services/log/log_internal.h"

namespace vexalog {

namespace {

// Whether fd is the file that path names now (same device and inode).
bool stillNamed(const char *path, int fd)
{
    std::string target;
    struct stat named {};
    struct stat held {};
    return logTarget(path, &target) && stat(target.c_str(), &named) == 0 && fstat(fd, &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

}  // namespace

bool logTarget(const char *path, std::string *pTarget)
{
    // The one writer's rule: links are followed where root alone can write
    // their folders; the chain stops at the first other one.
    std::string at = vralfile::WriteTarget(path);
    struct stat st {};
    if (lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        syslog(LOG_ERR, "logfile %s is a link in a folder others can write, not followed", at.c_str());
        return false;
    }
    *pTarget = std::move(at);
    return true;
}

int openRetrying(const char *path, int flags)
{
    std::string target;
    if (!logTarget(path, &target))
        return -1;
    for (int attempt = 0;; ++attempt) {
        // A link met here was put there since it was looked at: refused.
        const int fd = open(target.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || attempt == 10 || errno == ELOOP)
            return fd;
        sleep(1);
    }
}

vralio::Fd openLocked(const char *path, int flags, bool *pLocked)
{
    *pLocked = false;
    // Each new round follows a shrink that replaced the file; a log that
    // keeps being replaced is given up on rather than chased for ever.
    for (int round = 0; round < 100; ++round) {
        vralio::Fd fd(openRetrying(path, flags));
        if (!fd.ok())
            return fd;
        bool locked = false;
        for (int attempt = 0; !locked; ++attempt) {
            locked = flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
            if (locked || attempt == 10)
                break;
            sleep(1);
        }
        if (stillNamed(path, fd.get())) {
            *pLocked = locked;
            return fd;
        }
    }
    syslog(LOG_ERR, "logfile %s replaced again and again, not written", path);
    return vralio::Fd();
}

}  // namespace vexalog
