// The one writer of a file that replaces another, offered to the updater
// on purpose: a link at the target is followed to its final file where
// root alone can write the folders of the links on the way (the link
// stays, the file it names is replaced; anywhere else the link itself is
// replaced), the new file is created beside that file without following a
// link, given its owner, group, mode, access list and extended attributes
// (or root's and a default mode) before its first byte, written whole,
// synced, renamed over it and its folder synced; removed on every other
// path.
#ifndef VEXA_FILE_TMP_FILE_H
#define VEXA_FILE_TMP_FILE_H

#include <sys/stat.h>

#include <string>

namespace vralfile {

class TmpFile {
public:
    // At tmpPath; when target is a link, at a name no one can guess
    // beside the file it names instead.
    TmpFile(const char *target, const char *tmpPath, mode_t defaultMode);
    // A temporary file of a name no one can guess (target and a random
    // suffix), given st's owner, group and mode, and the access list and
    // attributes of the target when st is its status.
    TmpFile(const char *target, const struct stat &st);
    ~TmpFile();
    TmpFile(const TmpFile &) = delete;
    TmpFile &operator=(const TmpFile &) = delete;

    bool ok() const { return fd_ >= 0; }
    // The open file, for a caller that streams into it before finish().
    int fd() const { return fd_; }
    // The content, written by finish().
    std::string &text() { return text_; }
    // Gives the file this mode in place of the replaced file's: 0 or -1.
    int setMode(mode_t mode);
    // Gives the file this owner in place of the replaced file's: 0 or -1.
    int setOwner(uid_t uid, gid_t gid);
    // Writes the content and syncs it: 0, or -1 (logged, code recorded).
    int finish();
    // Renames the file over its target and syncs the folder: 0, or -1.
    int moveIn();
    // The written file as finish() left it: what now stands at the target.
    const struct stat &written() const { return st_; }

private:
    void own(uid_t uid, gid_t gid, mode_t mode, int from);

    std::string target_;
    std::string path_;
    std::string text_;
    int fd_ = -1;
    bool moved_ = false;
    struct stat st_ {};
};

// The file every rewrite of path replaces (TmpFile and the engine alike):
// the final target of the chain of links that lie in folders root alone
// can write, the first other link itself (*pHeldLink then true), or path.
// Anyone who can write a link's folder can point it anywhere, or swap it.
std::string WriteTarget(const char *path, bool *pHeldLink = nullptr);

}  // namespace vralfile

#endif
