#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/io/io_folder.h"

namespace vralio {

bool folderNames(int dirFd, std::vector<std::string> &names)
{
    const int dup = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0)
        return false;
    // closed on every path out, a failed allocation among them
    const std::unique_ptr<DIR, int (*)(DIR *)> d(fdopendir(dup), closedir);
    if (d == nullptr) {
        close(dup);
        return false;
    }
    // a duplicate shares the position: start from the first name
    rewinddir(d.get());
    errno = 0;
    while (const struct dirent *e = readdir(d.get())) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
        errno = 0;
    }
    return errno == 0;
}

}  // namespace vralio
