/*
 * Writes a fixed POSIX access list and a user attribute onto a file, and reads both back as one
 * line of text, through the raw extended-attribute calls on the kernel's binary form. accessOf
 * walks the same layout that setAccessList builds, a four-byte version word then eight bytes per
 * entry, and both return text for the caller to compare.
 */
#include "access_list.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace vexatest {

namespace {

constexpr char kAclAccess[] = "system.posix_acl_access";

}  // namespace

std::string setAccessList(const std::string &path)
{
    // Each pair is a tag and its permission bits, turned by the loop into tag (two bytes),
    // permissions (two bytes) and id (four bytes), all little-endian. For {0x02, 4} that is 02 00
    // 04 00 FE FF 00 00, id 65534; every other tag gets id 0xffffffff.
    const uint16_t entries[][2] = {{0x01, 6}, {0x02, 4}, {0x04, 0}, {0x10, 4}, {0x20, 0}};
    std::string acl = std::string("\x02\0\0\0", 4);
    for (const auto &e : entries) {
        const uint32_t id = e[0] == 0x02 ? 65534 : 0xffffffff;
        const unsigned char b[8] = {static_cast<unsigned char>(e[0]), 0, static_cast<unsigned char>(e[1]), 0,
                                    static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8),
                                    static_cast<unsigned char>(id >> 16), static_cast<unsigned char>(id >> 24)};
        acl.append(reinterpret_cast<const char *>(b), sizeof b);
    }
    if (setxattr(path.c_str(), kAclAccess, acl.data(), acl.size(), 0) != 0)
        return std::string("access lists: ") + strerror(errno);
    if (setxattr(path.c_str(), "user.note", "kept", 4, 0) != 0)
        return std::string("user attributes: ") + strerror(errno);
    return "acl 0";
}

std::string accessOf(const std::string &path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return "access missing";
    char mode[8];
    snprintf(mode, sizeof mode, "%o", st.st_mode & 07777);
    std::string out = std::string("access ") + mode;
    unsigned char acl[512];
    const ssize_t n = getxattr(path.c_str(), kAclAccess, acl, sizeof acl);
    // Starts past the version word; when getxattr fails n is negative and no entry is read. Tags
    // 0x02 and 0x08 print their id, and any unknown tag prints as other.
    for (ssize_t at = 4; at + 8 <= n; at += 8) {
        const unsigned tag = acl[at] | acl[at + 1] << 8;
        const unsigned perm = acl[at + 2];
        const uint32_t id = acl[at + 4] | acl[at + 5] << 8 | acl[at + 6] << 16 | static_cast<uint32_t>(acl[at + 7]) << 24;
        const char *name = tag == 0x01 ? "user:" : tag == 0x02 ? "user:" : tag == 0x04 ? "group:" :
                           tag == 0x08 ? "group:" : tag == 0x10 ? "mask:" : "other:";
        out += std::string(" ") + name + (tag == 0x02 || tag == 0x08 ? std::to_string(id) : "") + ":" +
               (perm & 4 ? "r" : "-") + (perm & 2 ? "w" : "-") + (perm & 1 ? "x" : "-");
    }
    char note[64];
    const ssize_t cb = getxattr(path.c_str(), "user.note", note, sizeof note);
    return out + " note=" + (cb >= 0 ? std::string(note, static_cast<size_t>(cb)) : "none");
}

}  // namespace vexatest
