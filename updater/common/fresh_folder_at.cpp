#include "updt_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/io/io_folder.h"

namespace updt {

int FreshFolderAt(int parent, const char *name, mode_t mode)
{
    if (mkdirat(parent, name, mode) != 0)
        return -1;
    // Held at once; another user could only have swapped in between a
    // folder that is not root's, holds names or is more open than made.
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 0777 & ~mode) == 0 &&
        vralio::folderEmpty(fd))
        return fd;
    if (fd >= 0)
        close(fd);
    errno = EAGAIN;
    return -1;
}

}  // namespace updt
