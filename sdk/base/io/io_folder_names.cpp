#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/io/io_folder.h"

namespace vralio {

bool folderNames(int dirFd, std::vector<std::string> &names)
{
    const int dup = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    DIR *d = dup >= 0 ? fdopendir(dup) : nullptr;
    if (d == nullptr) {
        if (dup >= 0)
            close(dup);
        return false;
    }
    // a duplicate shares the position: start from the first name
    rewinddir(d);
    errno = 0;
    while (const struct dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
        errno = 0;
    }
    const bool whole = errno == 0;
    closedir(d);
    return whole;
}

}  // namespace vralio
