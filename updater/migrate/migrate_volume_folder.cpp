// Folders the updater fills on the volume, and its quoted command lines.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "migrate_steps.h"
#include "updt_folders.h"
#include "updt_run.h"
#include "updt_shell.h"

namespace updt::migrate {

std::string quotedCommand(std::string_view words, std::string_view path)
{
    return updt::commandLine({{words, false}, {path, true}});
}

VolumeFolder::VolumeFolder(std::string_view mkdirWords, std::string_view name)
    : name_(name), path_(std::string(gszUpgradeVolume) + "/" + std::string(name)), fd_(hold(mkdirWords))
{
}

namespace {

constexpr int kTries = 3;
// How many names aside are tried before the run gives up.
constexpr int kAsideMax = 1000;

// What stands at a name the step wanted for a folder of its own.
std::string foundAt(int parent, const char *name)
{
    struct stat st {};
    if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return "was replaced while it was made";
    if (!S_ISDIR(st.st_mode))
        return "is no folder";
    if (st.st_uid != geteuid())
        return "belongs to uid " + std::to_string(st.st_uid);
    return "was there before the run";
}

}  // namespace

// Whatever stands at the name is renamed to the first free "<name>.<n>"
// as it stands: kept, never removed, entered or changed.
bool VolumeFolder::moveAside(int volume, const std::string &why)
{
    std::string aside;
    if (renameAside(volume, name_.c_str(), volume, name_, kAsideMax, aside)) {
        UPDT_LOG_LINE("[%s] %s: kept as [%s/%s]", path_.c_str(), why.c_str(), gszUpgradeVolume, aside.c_str());
        return true;
    }
    if (errno == ENOENT)
        return true;
    err_ = errno;
    UPDT_LOG_LINE("[%s] %s and cannot be moved aside, errno=%d", path_.c_str(), why.c_str(), err_);
    return false;
}

int VolumeFolder::hold(std::string_view mkdirWords)
{
    mkdirCmd_ = quotedCommand(mkdirWords, path_);
    vralio::Fd volume(open(gszUpgradeVolume, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!volume.ok()) {
        err_ = errno;
        UPDT_LOG_LINE("cannot open the volume [%s], errno=%d", gszUpgradeVolume, err_);
        return -1;
    }
    for (int i = 0; i < kTries; ++i) {
        const int fd = FreshFolderAt(volume.get(), name_.c_str(), 0755);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST && errno != EAGAIN) {
            err_ = errno;
            UPDT_LOG_LINE("cannot make [%s], errno=%d", path_.c_str(), err_);
            return -1;
        }
        // No owner or mode makes a folder found there trusted: any of
        // them may hold another user's links or be theirs to fill.
        if (!moveAside(volume.get(), foundAt(volume.get(), name_.c_str())))
            return -1;
    }
    err_ = EAGAIN;
    UPDT_LOG_LINE("[%s] keeps being replaced, not used", path_.c_str());
    return -1;
}

int VolumeFolder::run(const std::string &cmd) const
{
    if (!held() || cmd.empty())
        return -1;
    vralio::Fd back(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!back.ok() || fchdir(fd_.get()) != 0) {
        UPDT_LOG_LINE("cannot enter [%s], errno=%d", path_.c_str(), errno);
        return -1;
    }
    const int result = std::system(cmd.c_str());
    if (fchdir(back.get()) != 0)
        UPDT_LOG_LINE("cannot return to the package folder, errno=%d", errno);
    return result;
}

}  // namespace updt::migrate
