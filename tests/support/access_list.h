// A file's POSIX access list and user attribute, set and read back with
// the extended-attribute system calls (no library): the kernel's form of
// the list is a version word, then tag, permissions and id per entry.
#ifndef VEXA_TEST_ACCESS_LIST_H
#define VEXA_TEST_ACCESS_LIST_H

#include <string>

namespace vexatest {

// The list user::rw- user:nobody:r-- group::--- mask::r-- other::--- and
// the attribute user.note "kept" on path: "acl 0", or what the file
// system refused.
std::string setAccessList(const std::string &path);

// "access MODE ENTRIES... note=VALUE|none" for path.
std::string accessOf(const std::string &path);

}  // namespace vexatest

#endif
