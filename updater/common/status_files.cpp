// The progress and message files for the user interface, and the update
// log for the administrator.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <string_view>

#include "base/err/vral_err.h"
#include "base/file/vral_file.h"
#include "base/io/io_fd.h"
#include "base/io/io_rename.h"
#include "base/io/vral_io.h"
#include "base/string/vral_string.h"
#include "updt_folders.h"
#include "updt_status.h"

namespace {

constexpr int kLockRetries = 20;
constexpr useconds_t kLockPauseUs = 337;

// A file fit to be written in place: a regular file of ours with one name.
bool ownPlainFile(const struct stat &st)
{
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid();
}

// How often a name that keeps changing between two renames is tried.
constexpr int kPlaceTries = 16;
// How many names aside are tried for a folder that was put at the name.
constexpr int kAsideMax = 100;

// A folder of root's own beside a fixed name in a shared folder, made by
// mkdtemp: a file made in it is ours and out of everyone's reach until it
// is renamed onto the name.  Removed when empty at the end.
class PrivateFolder {
public:
    explicit PrivateFolder(const std::string &beside) : path_(beside + ".XXXXXX")
    {
        if (::mkdtemp(path_.data()) == nullptr) {
            syslog(LOG_ERR, "%s(%d): mkdtemp(%s) failed, errno = %d", "PrivateFolder", __LINE__, path_.c_str(), errno);
            path_.clear();
            return;
        }
        fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    ~PrivateFolder()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!path_.empty() && ::rmdir(path_.c_str()) != 0)
            syslog(LOG_ERR, "%s(%d): [%s] left, errno = %d", "PrivateFolder", __LINE__, path_.c_str(), errno);
    }
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    std::string path_;
    int fd_ = -1;
};

// What stood at path, now name in the private folder after an exchange:
// removed, except a folder that holds names, which goes back beside path
// under the first free "<path>.<n>", as it stands.
void dropDisplaced(const PrivateFolder &folder, const char *name, const char *path)
{
    if (::unlinkat(folder.fd(), name, 0) == 0 || errno != EISDIR)
        return;
    if (::unlinkat(folder.fd(), name, AT_REMOVEDIR) == 0)
        return;
    std::string aside;
    if (updt::renameAside(folder.fd(), name, AT_FDCWD, path, kAsideMax, aside)) {
        syslog(LOG_ERR, "%s(%d): the folder found at [%s] is kept as [%s]", __func__, __LINE__, path,
               aside.c_str());
        return;
    }
    syslog(LOG_ERR, "%s(%d): the folder found at [%s] cannot be moved back, errno = %d", __func__, __LINE__, path,
           errno);
}

// A new file of ours holding content, put at path in one step whatever
// stands there (a link, a FIFO, a folder, another user's file): no one can
// keep it out by planting names, and nothing is written through what they
// planted.  The open descriptor of the file, or -1.
int placeNewFile(const char *path, std::string_view content)
{
    const char *slash = std::strrchr(path, '/');
    const std::string name = slash == nullptr ? path : slash + 1;
    PrivateFolder folder(path);
    if (!folder.ok())
        return -1;
    vralio::Fd fd(::openat(folder.fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.ok() || ::fchmod(fd.get(), 0644) != 0 ||
        VRALIoWriteAll(fd.get(), content.data(), content.size()) != static_cast<ssize_t>(content.size()) ||
        (!content.empty() && ::fsync(fd.get()) != 0)) {
        syslog(LOG_ERR, "%s(%d): cannot make a new [%s], errno = %d", __func__, __LINE__, path, errno);
        ::unlinkat(folder.fd(), name.c_str(), 0);
        return -1;
    }
    const int placed = vralio::swapIn(folder.fd(), name.c_str(), AT_FDCWD, path, kPlaceTries);
    if (placed == 1)
        dropDisplaced(folder, name.c_str(), path);
    if (placed >= 0)
        return ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
    syslog(LOG_ERR, "%s(%d): cannot put a new file at [%s], errno = %d", __func__, __LINE__, path, errno);
    ::unlinkat(folder.fd(), name.c_str(), 0);
    return -1;
}

// The status files live in a world-writable folder: a root's regular file
// with one name is written in place; anything else there (a link, a FIFO,
// a folder, a file with another name or another user's) gives way to a new
// file of ours, so that nothing is written through it, the open never
// blocks, and no planting of names keeps the file away.  The descriptor
// stays out of the commands we start.
int openStatusFile(const char *path)
{
    struct stat st;
    if (::lstat(path, &st) == 0 && ownPlainFile(st)) {
        // In a sticky folder no one else can replace a file of ours.
        int fd = ::open(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            if (::fstat(fd, &st) == 0 && ownPlainFile(st))
                return fd;
            ::close(fd);
        }
    }
    if (::lstat(path, &st) == 0)
        syslog(LOG_ERR, "%s(%d): [%s] is not a plain file of the updater, replaced", __func__, __LINE__, path);
    // Every text ends in blanks and readers stop at the second colon, so an
    // existing file is reused untruncated; a new one starts empty.
    return placeNewFile(path, {});
}

bool lockFile(int fd, bool wait)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (!wait)
        return false;
    for (int i = 0; i < kLockRetries; ++i) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        ::usleep(kLockPauseUs);
    }
    return false;
}

}  // namespace

namespace {

// Writes text at offset 0 under the file's lock.
int writeStatus(const char *szPath, const char *szText, int fWait)
{
    if (szPath == nullptr || szText == nullptr)
        return UPDT_STATUS_NO_FILE;
    vralio::Fd fd(openStatusFile(szPath));
    if (!fd.ok())
        return UPDT_STATUS_NO_FILE;
    if (!lockFile(fd.get(), fWait != 0))
        return UPDT_STATUS_NO_LOCK;
    const size_t len = std::strlen(szText);
    const int ret = VRALIoPWriteAll(fd.get(), szText, len, 0) == static_cast<ssize_t>(len) ? UPDT_STATUS_OK
                                                                                            : UPDT_STATUS_NO_WRITE;
    ::flock(fd.get(), LOCK_UN);
    return ret;
}

}  // namespace

extern "C" int UPDTWriteStatusFile(const char *szPath, const char *szText, int fWait)
{
    return writeStatus(szPath, szText, fWait);
}

extern "C" int UPDTSetProgress(char chState, int value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%c:%d:      ", chState, value);
    return UPDTWriteStatusFile(UPDT_PROGRESS_FILE, text, 1);
}

namespace {

// The message file's lines as they are, read only from a regular file of
// ours with one name, opened without following a link; "" for anything
// else, which the new file then replaces.
std::string ownMessageLines()
{
    vralio::Fd fd(::open(UPDT_MESSAGE_FILE, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !ownPlainFile(st))
        return std::string();
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd.get(), buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    return n < 0 ? std::string() : text;
}

// The key's first line replaced by line, its later lines dropped, line
// appended when the key is missing; every other line kept.
std::string withKeyLine(const std::string &old, const char *szKey, std::string line)
{
    std::string out;
    bool placed = false;
    size_t pos = 0;
    while (pos < old.size()) {
        size_t end = old.find('\n', pos);
        end = end == std::string::npos ? old.size() : end + 1;
        std::string one = old.substr(pos, end - pos);
        pos = end;
        std::string probe = one;
        if (VRALFileLineKeyMatch(probe.data(), szKey) == 1) {
            if (!placed)
                out += line;
            placed = true;
            continue;
        }
        if (!out.empty() && out.back() != '\n')
            out += '\n';
        out += one;
    }
    if (!placed) {
        if (!out.empty() && out.back() != '\n')
            out += '\n';
        out += line;
    }
    return out;
}

int setMessageKey(const char *szKey, const char *szValue)
{
    char text[1024];
    std::snprintf(text, sizeof(text), "%s=\"%s\"\n", szKey, szValue);
    const std::string content = withKeyLine(ownMessageLines(), szKey, text);
    // Made whole in a folder of our own, root's and 0644 whatever the old
    // file was, and put over whatever stands at the name.
    vralio::Fd fd(placeNewFile(UPDT_MESSAGE_FILE, content));
    return fd.ok() ? UPDT_STATUS_OK : UPDT_STATUS_NO_FILE;
}

}  // namespace

extern "C" int UPDTWriteMessage(const char *szKey, const char *szValue)
{
    if (szKey == nullptr || szValue == nullptr)
        return UPDT_STATUS_NO_FILE;
    try {
        return setMessageKey(szKey, szValue);
    } catch (const std::bad_alloc &) {
        return UPDT_STATUS_NO_WRITE;
    }
}

extern "C" void UPDTWriteLog(const char *szText)
{
    if (szText == nullptr)
        return;
    char stamp[64] = {};
    time_t now = std::time(nullptr);
    struct tm tmNow;
    if (localtime_r(&now, &tmNow) != nullptr)
        std::strftime(stamp, sizeof(stamp), "%Y/%m/%d %H:%M:%S", &tmNow);
    try {
        std::string line;
        line.reserve(std::strlen(szText) + 24);
        line.append(stamp).append("\t").append(szText);
        VRALErrorLogSet(UPDT_LOG_FILE, line.c_str());
    } catch (const std::bad_alloc &) {
        // The log is best effort; the update goes on without the line.
    }
}

extern "C" void UPDTCheckLogSize(void)
{
    struct stat st;
    if (::stat(UPDT_LOG_FILE, &st) == 0 && static_cast<long long>(st.st_size) > UPDT_LOG_SIZE_LIMIT)
        VRALErrorLogClear(UPDT_LOG_FILE);
}
