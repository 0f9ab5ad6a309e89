#include <fcntl.h>
#include <sys/xattr.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "base/err/err_log.h"
#include "base/err/vral_err.h"
#include "base/io/io_fd.h"
#include "base/io/vral_io.h"
#include "base/file/file_internal.h"
#include "base/file/file_tmp_file.h"

namespace vralfile {

namespace {

constexpr char kAclAccess[] = "system.posix_acl_access";

// The file being replaced, open for its status and attributes; -1 unless
// it is a regular file.
int openOld(const std::string &path, struct stat *pSt)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, pSt) != 0 || !S_ISREG(pSt->st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// With an access list the mode's group bits are its mask, and the owning
// group itself may have less (its own entry).  A copy that cannot take the
// list gets no more for that group than the list gave it: mode with its
// group bits cut to that entry, or cleared when the list cannot be read.
mode_t groupNarrowed(int from, mode_t mode)
{
    unsigned char acl[4096];
    const ssize_t n = fgetxattr(from, kAclAccess, acl, sizeof acl);
    if (n < 0)
        return errno == ENODATA || errno == ENOTSUP ? mode : mode & ~S_IRWXG;
    // A version word, then entries of tag, permissions and id (u16, u16,
    // u32, little-endian); ACL_GROUP_OBJ is tag 4.
    for (ssize_t at = 4; at + 8 <= n; at += 8) {
        if ((acl[at] | acl[at + 1] << 8) == 0x04)
            return mode & ~(S_IRWXG & ~((acl[at + 2] & 07u) << 3));
    }
    return mode & ~S_IRWXG;
}

// Every extended attribute of from (the access list among them) onto to,
// where the file system holds it.  False only when memory for them is
// short: a copy without them would widen who may read.  Never throws.
bool copyAttributes(int from, int to, const std::string &path)
{
    ssize_t cbNames = flistxattr(from, nullptr, 0);
    if (cbNames <= 0)
        return true;
    const std::unique_ptr<char[]> names(new (std::nothrow) char[static_cast<size_t>(cbNames)]);
    if (!names)
        return false;
    cbNames = flistxattr(from, names.get(), static_cast<size_t>(cbNames));
    for (ssize_t at = 0; at < cbNames; at += static_cast<ssize_t>(strlen(names.get() + at)) + 1) {
        const char *name = names.get() + at;
        ssize_t cb = fgetxattr(from, name, nullptr, 0);
        if (cb >= 0) {
            const std::unique_ptr<char[]> value(new (std::nothrow) char[static_cast<size_t>(cb) + 1]);
            if (!value)
                return false;
            cb = fgetxattr(from, name, value.get(), static_cast<size_t>(cb));
            if (cb >= 0 && fsetxattr(to, name, value.get(), static_cast<size_t>(cb), 0) == 0)
                continue;
        }
        VRAL_LOG(LOG_WARNING, "attribute %s of %s not kept. errno=%d/%m", name, path.c_str(), errno);
    }
    return true;
}

}  // namespace

TmpFile::TmpFile(const char *target, const char *tmpPath, mode_t defaultMode)
    : target_(WriteTarget(target)), path_(tmpPath)
{
    struct stat st {};
    const vralio::Fd old(openOld(target_, &st));
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = defaultMode;
    if (old.ok()) {
        uid = st.st_uid;
        gid = st.st_gid;
        mode = st.st_mode & 07777;
    }
    if (target_ != target) {
        // A link: the copy goes beside the file it names, which the rename
        // replaces; the fixed name lies beside the link.
        path_ = target_ + ".XXXXXX";
        fd_ = mkostemp(path_.data(), O_CLOEXEC);
    }
    // 0600 until the owner and mode are set on the descriptor; a leftover
    // of an earlier run (or a link put there) is removed, never written to
    for (int attempt = 0; target_ == target && attempt < 2 && fd_ < 0; ++attempt) {
        fd_ = open(tmpPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0 && errno == EEXIST)
            unlink(tmpPath);
        else if (fd_ < 0)
            break;
    }
    if (fd_ < 0) {
        VRAL_LOG(LOG_ERR, "fail to open file[%s]", path_.c_str());
        VRAL_ERR_SET(ERR_OPEN_FAILED);
        return;
    }
    own(uid, gid, mode, old.get());
}

TmpFile::TmpFile(const char *target, const struct stat &st) : target_(WriteTarget(target)), path_(target_ + ".XXXXXX")
{
    // The name is complete before the file exists: from then on nothing
    // may throw and leave it behind.
    fd_ = mkostemp(path_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        VRAL_LOG(LOG_ERR, "fail to open file[%s]", path_.c_str());
        VRAL_ERR_SET(ERR_OPEN_FAILED);
        return;
    }
    // The attributes come only from the very file st describes.
    struct stat now {};
    const vralio::Fd old(openOld(target_, &now));
    const bool same = old.ok() && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
    own(st.st_uid, st.st_gid, st.st_mode & 07777, same ? old.get() : -1);
}

// Owner before mode, both before the first byte: a change of owner clears
// set-id bits.  The attributes come last: the access list sets the mode's
// group bits to its mask.
void TmpFile::own(uid_t uid, gid_t gid, mode_t mode, int from)
{
    if (fchown(fd_, uid, gid) != 0 || fchmod(fd_, from >= 0 ? groupNarrowed(from, mode) : mode) != 0) {
        VRAL_LOG(LOG_ERR, "cannot set owner and mode of %s. errno=%d/%m", path_.c_str(), errno);
        VRAL_ERR_SET(ERR_WRITE_FAILED);
    } else if (from >= 0 && !copyAttributes(from, fd_, target_)) {
        VRAL_LOG(LOG_ERR, "cannot keep the attributes of %s", target_.c_str());
        VRAL_ERR_SET(ERR_OUT_OF_MEMORY);
    } else {
        return;
    }
    close(fd_);
    fd_ = -1;
    unlink(path_.c_str());
}

TmpFile::~TmpFile()
{
    if (fd_ < 0)
        return;
    close(fd_);
    if (!moved_)
        unlink(path_.c_str());
}

int TmpFile::setMode(mode_t mode)
{
    if (fd_ < 0 || fchmod(fd_, mode) != 0) {
        VRAL_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}

int TmpFile::setOwner(uid_t uid, gid_t gid)
{
    if (fd_ < 0 || fchown(fd_, uid, gid) != 0) {
        VRAL_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}

int TmpFile::finish()
{
    if (fd_ < 0)
        return -1;
    if (!text_.empty() && VRALIoWriteAll(fd_, text_.data(), text_.size()) != static_cast<ssize_t>(text_.size())) {
        const int e = errno;
        VRAL_LOG(LOG_ERR, "fflush failed!! errno=%d/%m", e);
        VRAL_ERR_SET(e == ENOSPC ? ERR_NO_SPACE : ERR_WRITE_FAILED);
        return -1;
    }
    if (fsync(fd_) != 0 || fstat(fd_, &st_) != 0) {
        VRAL_LOG(LOG_ERR, "fsync() failed!! errno=%d/%m", errno);
        VRAL_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}

int TmpFile::moveIn()
{
    if (fd_ < 0 || rename(path_.c_str(), target_.c_str()) != 0) {
        syslog(LOG_WARNING, "%s:%d rename %s file failed!", __FILE_NAME__, __LINE__, path_.c_str());
        VRAL_ERR_SET(ERR_RENAME_FAILED);
        return -1;
    }
    moved_ = true;
    SyncParentDir(target_);
    return 0;
}

}  // namespace vralfile
