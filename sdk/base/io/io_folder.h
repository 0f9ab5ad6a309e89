// The names in a folder held by descriptor, read without moving the
// holder's own position.
#ifndef VRAL_IO_FOLDER_H
#define VRAL_IO_FOLDER_H

#include <string>
#include <vector>

namespace vralio {

// Appends the names in the folder held by dirFd, "." and ".." left out;
// false when it cannot be read to its end.
bool folderNames(int dirFd, std::vector<std::string> &names);

// Whether the folder held by dirFd can be read and holds no name.
inline bool folderEmpty(int dirFd)
{
    std::vector<std::string> names;
    return folderNames(dirFd, names) && names.empty();
}

}  // namespace vralio

#endif
