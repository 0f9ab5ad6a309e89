/*
 * Models, without mounting anything, the root the approot tool builds: a Stack names the upper
 * layer, the fixture layers top first, the host's "/" with some folders hidden or removed, and the
 * folders mounted over it. lookupMerged answers for one path in the order mounts, upper layer,
 * lower layers, host, honouring whiteouts (character devices 0,0) and opaque folders (an
 * overlay.opaque attribute of "y"). resolve walks a path component by component on top of it,
 * following links; changes compares the upper layer with what lies below it; dropUpper removes a
 * path from the upper layer so a newly written fixture shows through.
 */
#include "overlay_view.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <filesystem>
#include <set>

namespace approot {

bool operator==(const Change &a, const Change &b)
{
    return a.kind == b.kind && a.path == b.path;
}

}  // namespace approot

namespace approot::view {
namespace {

bool under(const std::string &path, const std::string &top)
{
    // "/" holds every path; the boundary check keeps "/ab" from counting as under "/a".
    if (top == "/")
        return true;
    return path == top || (path.size() > top.size() && path.compare(0, top.size(), top) == 0 &&
                           path[top.size()] == '/');
}

bool strictlyUnder(const std::string &path, const std::string &top)
{
    return path != top && under(path, top);
}

std::string join(const std::string &root, const std::string &inside)
{
    // With an empty root the inside path itself comes back, which is how the host's "/" is read as
    // a layer.
    if (inside == "/")
        return root;
    return root + inside;
}

bool isWhiteout(const struct stat &st)
{
    // A character device with number 0,0 is how the overlay marks a removed entry.
    return S_ISCHR(st.st_mode) && st.st_rdev == makedev(0, 0);
}

bool isOpaque(const std::string &hostDir)
{
    char v[4];
    // Both attribute namespaces are checked; only a value of exactly the one byte 'y' counts.
    for (const char *name : {"trusted.overlay.opaque", "user.overlay.opaque"}) {
        ssize_t n = lgetxattr(hostDir.c_str(), name, v, sizeof v);
        if (n == 1 && v[0] == 'y')
            return true;
    }
    return false;
}

// Parent folders of p, from the top: "/a", "/a/b" for "/a/b/c".
std::vector<std::string> ancestors(const std::string &p)
{
    // "/" and top-level names have no ancestors.
    std::vector<std::string> out;
    for (size_t i = 1; i < p.size(); ++i)
        if (p[i] == '/')
            out.push_back(p.substr(0, i));
    return out;
}

enum class Hit { Absent, Found, Stop };

// Looks p up in one layer: Found, Absent (look lower), or Stop (this layer
// hides everything below it for p).
Hit lookInLayer(const std::string &layer, const std::string &p, std::string &host, struct stat &st)
{
    // A missing ancestor means look lower; an ancestor that is not a folder hides everything below
    // it; an opaque ancestor turns a missing p into Stop.
    bool opaqueAbove = false;
    for (const auto &a : ancestors(p)) {
        struct stat ast;
        std::string h = join(layer, a);
        if (lstat(h.c_str(), &ast) != 0)
            return Hit::Absent;
        if (!S_ISDIR(ast.st_mode))
            return Hit::Stop;
        if (isOpaque(h))
            opaqueAbove = true;
    }
    host = join(layer, p);
    if (lstat(host.c_str(), &st) == 0)
        return isWhiteout(st) ? Hit::Stop : Hit::Found;
    return opaqueAbove ? Hit::Stop : Hit::Absent;
}

// Whether the root hides the host's entry at p: under a folder whose host
// content is hidden (bar the few entries shown), or a removed entry.
bool hiddenFromHost(const Stack &s, const std::string &p)
{
    // A removed path hides even a shown one; a shown path beats a hidden folder; only entries
    // strictly under a hidden folder are hidden, so "/etc" itself stays while "/etc/passwd" goes
    // and "/etc/ld.so.cache" stays.
    for (const auto &r : s.removedOnHost)
        if (under(p, r))
            return true;
    for (const auto &shown : s.shownFromHost)
        if (under(p, shown))
            return false;
    for (const auto &h : s.hiddenOnHost)
        if (strictlyUnder(p, h))
            return true;
    return false;
}

struct Entry {
    // When found is false, host and st hold nothing to rely on.
    bool found = false;
    std::string host;
    struct stat st {};
};

Entry lookupLower(const Stack &s, const std::string &p)
{
    Entry e;
    // Lower layers are asked top first; the first one to find or to stop p decides.
    for (const auto &layer : s.lowers) {
        Hit h = lookInLayer(layer, p, e.host, e.st);
        if (h == Hit::Found) {
            e.found = true;
            return e;
        }
        if (h == Hit::Stop)
            return Entry{};
    }
    if (hiddenFromHost(s, p))
        return Entry{};
    Hit h = lookInLayer("", p, e.host, e.st);
    // join("", "/") gives an empty path whose lstat fails, so the root is looked up here directly.
    if (p == "/") {
        e.host = "/";
        h = lstat("/", &e.st) == 0 ? Hit::Found : Hit::Absent;
    }
    e.found = (h == Hit::Found);
    return e;
}

Entry lookupMerged(const Stack &s, const std::string &p)
{
    Entry e;
    const Mount *best = nullptr;
    // The mount with the longest inside path wins, e.g. for "/srv/a" with mounts at "/dev" and
    // "/srv", the host path is the "/srv" mount's host plus "/a".
    for (const auto &m : s.mounts)
        if (under(p, m.inside) && (best == nullptr || m.inside.size() > best->inside.size()))
            best = &m;
    if (best != nullptr) {
        e.host = best->host + p.substr(best->inside == "/" ? 0 : best->inside.size());
        // A mounted folder shows only its host content: nothing from the layers below counts.
        e.found = lstat(e.host.c_str(), &e.st) == 0;
        return e;
    }
    if (!s.upper.empty()) {
        Hit h = lookInLayer(s.upper, p, e.host, e.st);
        if (h == Hit::Found) {
            e.found = true;
            return e;
        }
        if (h == Hit::Stop)
            return Entry{};
    }
    return lookupLower(s, p);
}

bool isMountAncestor(const Stack &s, const std::string &p)
{
    // True when a mount lies at or under p, such as a folder created only to hold a mount point.
    for (const auto &m : s.mounts)
        if (under(m.inside, p))
            return true;
    return false;
}

bool ignoredPath(const Stack &s, const std::string &p)
{
    // /proc and everything under a mount never count as changes of the upper layer.
    for (const auto &i : s.ignored)
        if (under(p, i))
            return true;
    for (const auto &m : s.mounts)
        if (under(p, m.inside))
            return true;
    return false;
}

std::string child(const std::string &p, const std::string &name)
{
    return p == "/" ? "/" + name : p + "/" + name;
}

// Names the lower layers show in folder p.
std::set<std::string> lowerNames(const Stack &s, const std::string &p)
{
    std::set<std::string> names;
    // The union of the names in every lower layer's folder and the host's names there that the
    // root does not hide.
    for (const auto &layer : s.lowers)
        for (const auto &n : listDir(join(layer, p)))
            names.insert(n);
    for (const auto &n : listDir(p))
        if (!hiddenFromHost(s, child(p, n)))
            names.insert(n);
    return names;
}

void walk(const Stack &s, const std::string &p, std::vector<Change> &out)
{
    // Every entry of the upper layer is compared with what the layers below show at the same path.
    for (const auto &name : listDir(join(s.upper, p))) {
        std::string cp = child(p, name);
        if (ignoredPath(s, cp))
            continue;
        struct stat st;
        std::string host = join(s.upper, cp);
        if (lstat(host.c_str(), &st) != 0)
            continue;
        Entry low = lookupLower(s, cp);
        // A whiteout counts as a removal only when something below was actually removed.
        if (isWhiteout(st)) {
            if (low.found)
                out.push_back({'D', cp});
            continue;
        }
        if (!low.found) {
            // A folder with no lower counterpart is added, unless it exists only to hold a mount
            // point.
            if (!(S_ISDIR(st.st_mode) && isMountAncestor(s, cp)))
                out.push_back({'A', cp});
        } else if (S_ISDIR(st.st_mode) && S_ISDIR(low.st.st_mode)) {
            // A folder copied up for a change inside it is not itself changed.
            bool owners = s.compareOwners && (st.st_uid != low.st.st_uid || st.st_gid != low.st.st_gid);
            // Only permission bits, and owners when compareOwners is set, make a copied-up folder
            // changed.
            if ((st.st_mode & 07777) != (low.st.st_mode & 07777) || owners)
                out.push_back({'M', cp});
            // An opaque folder hides every lower name it does not hold itself; each such name
            // still present below is reported as removed.
            if (isOpaque(host)) {
                auto now = listDir(host);
                for (const auto &n : lowerNames(s, cp)) {
                    std::string gone = child(cp, n);
                    if (now.count(n) == 0 && !ignoredPath(s, gone) && lookupLower(s, gone).found)
                        out.push_back({'D', gone});
                }
            }
        } else {
            // Any other entry present below counts as modified, even with equal content.
            out.push_back({'M', cp});
        }
        if (S_ISDIR(st.st_mode))
            walk(s, cp, out);
    }
}

}  // namespace

std::set<std::string> listDir(const std::string &host, bool *ok)
{
    std::set<std::string> names;
    DIR *d = opendir(host.c_str());
    // "." and ".." are left out; a folder that cannot be opened gives no names and, when asked, ok
    // false.
    if (ok != nullptr)
        *ok = d != nullptr;
    if (d == nullptr)
        return names;
    while (struct dirent *de = readdir(d)) {
        std::string n = de->d_name;
        if (n != "." && n != "..")
            names.insert(n);
    }
    closedir(d);
    return names;
}

std::string normalise(const std::string &inside)
{
    std::vector<std::string> parts;
    size_t i = 0;
    // Empty parts and "." are dropped and ".." removes the part before it, never going above "/",
    // e.g. "a/./b/../../c" gives "/c" and "" gives "/".
    while (i <= inside.size()) {
        size_t j = inside.find('/', i);
        if (j == std::string::npos)
            j = inside.size();
        std::string part = inside.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const auto &p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

std::string resolve(const Stack &stack, const std::string &inside, bool followLast)
{
    std::string pending = normalise(inside);
    // Each link followed restarts the walk; more than 40 restarts gives "" as with a loop.
    for (int depth = 0; depth < 40; ++depth) {
        std::vector<std::string> comps;
        // The trailing slash makes the path itself the last component, e.g. "/a/b" gives "/a" then
        // "/a/b".
        for (const auto &a : ancestors(pending + "/"))
            comps.push_back(a);
        if (pending == "/")
            comps.clear();
        std::string restart;
        for (size_t k = 0; k < comps.size(); ++k) {
            const std::string &cur = comps[k];
            bool last = (k + 1 == comps.size());
            Entry e = lookupMerged(stack, cur);
            if (!e.found) {
                // A missing folder on the way that holds a mount point is passed over, since the
                // mount exists below it.
                if (!last && isMountAncestor(stack, cur))
                    continue;
                return "";
            }
            if (S_ISLNK(e.st.st_mode) && (!last || followLast)) {
                char buf[4096];
                ssize_t n = readlink(e.host.c_str(), buf, sizeof buf - 1);
                if (n < 0)
                    return "";
                std::string target(buf, static_cast<size_t>(n));
                std::string parent = cur.substr(0, cur.rfind('/'));
                std::string rest = pending.substr(cur.size());
                // A relative target is taken from the link's folder and the unread rest of the
                // path is appended, e.g. link "/a/l" to "../x" with pending "/a/l/f" gives "/x/f".
                restart = normalise((target[0] == '/' ? target : parent + "/" + target) + rest);
                break;
            }
            // The last component is returned as found; a link there is returned unresolved unless
            // followLast is set.
            if (last)
                return e.host;
            if (!S_ISDIR(e.st.st_mode))
                return "";
        }
        // The walk ends without a restart only for "/", which has no components.
        if (restart.empty()) {
            Entry e = lookupMerged(stack, "/");
            return e.found ? e.host : "";
        }
        pending = restart;
    }
    return "";
}

std::vector<Change> changes(const Stack &stack)
{
    std::vector<Change> out;
    if (!stack.upper.empty())
        walk(stack, "/", out);
    // Sorted by path only, so the order of kinds at one path is not fixed.
    std::sort(out.begin(), out.end(), [](const Change &a, const Change &b) { return a.path < b.path; });
    return out;
}

void dropUpper(const Stack &stack, const std::string &inside, bool keepDir)
{
    std::string p = normalise(inside);
    if (stack.upper.empty() || p == "/")
        return;
    // Each ancestor is checked in the upper layer from the top down, then p itself.
    std::vector<std::string> chain = ancestors(p);
    chain.push_back(p);
    for (size_t k = 0; k < chain.size(); ++k) {
        const std::string &a = chain[k];
        bool last = (k + 1 == chain.size());
        std::string host = join(stack.upper, a);
        struct stat st;
        if (lstat(host.c_str(), &st) != 0)
            return;  // nothing deeper in the upper layer either
        if (!S_ISDIR(st.st_mode)) {
            // A file, link or whiteout in the way is removed; below a plain file nothing more can
            // be in the upper layer.
            unlink(host.c_str());
            if (last || !isWhiteout(st))
                return;
            // A removed folder on the way: back as a folder whose old
            // content stays removed.
            Entry low = lookupLower(stack, a);
            // A removed folder comes back with the lower folder's mode and owner, or 0755 when
            // there is none below.
            mode_t mode = low.found && S_ISDIR(low.st.st_mode) ? (low.st.st_mode & 07777) : 0755;
            if (mkdir(host.c_str(), 0700) != 0)
                return;
            chmod(host.c_str(), mode);
            if (low.found && chown(host.c_str(), low.st.st_uid, low.st.st_gid) != 0) {
            }
            // Every name below gets a whiteout, so what the run removed stays removed while the
            // new fixture becomes reachable.
            for (const auto &n : lowerNames(stack, a))
                mknod((host + "/" + n).c_str(), S_IFCHR | 0000, makedev(0, 0));
            continue;
        }
        // The path itself is removed with its whole upper content, unless the caller keeps
        // folders.
        if (last && !keepDir) {
            std::error_code ec;
            std::filesystem::remove_all(host, ec);
            return;
        }
        // An opaque folder would hide the new fixture; its hidden lower names become explicit
        // whiteouts and the attribute is cleared, so only the new entry shows.
        if (isOpaque(host)) {
            auto now = listDir(host);
            for (const auto &n : lowerNames(stack, a))
                if (now.count(n) == 0)
                    mknod((host + "/" + n).c_str(), S_IFCHR | 0000, makedev(0, 0));
            removexattr(host.c_str(), "trusted.overlay.opaque");
            removexattr(host.c_str(), "user.overlay.opaque");
        }
    }
}

Stack stackFor(const std::string &scratch, const std::vector<std::string> &layers,
               const std::vector<Mount> &binds)
{
    Stack s;
    s.upper = scratch + "/upper";
    s.lowers = layers;
    // The appliance's own folders hold only what the fixture gives; the
    // host gives the programs and libraries, and of its "/etc" only what
    // the dynamic loader and the programs' alternative names need.
    s.hiddenOnHost = {"/tmp", "/etc", "/var"};
    s.shownFromHost = {"/etc/ld.so.cache", "/etc/alternatives"};
    s.removedOnHost = {"/usr/vexa", "/etc.defaults", "/writeable", "/initrd"};
    // Every top-level host name starting with "volume" is removed as well.
    for (const auto &n : listDir("/"))
        if (n.compare(0, 6, "volume") == 0)
            s.removedOnHost.push_back("/" + n);
    // /dev is always the scratch folder's "dev"; bound folders follow with normalised inside
    // paths.
    s.mounts.push_back({"/dev", scratch + "/dev"});
    for (const auto &b : binds)
        s.mounts.push_back({normalise(b.inside), b.host});
    s.ignored = {"/proc"};
    // Everything a user namespace writes belongs to the user: owners say
    // nothing then.
    struct stat st;
    // A missing upper layer or one owned by root means owners are compared; one owned by another
    // user is taken as made in a user namespace.
    s.compareOwners = lstat(s.upper.c_str(), &st) != 0 || st.st_uid == 0;
    return s;
}

}  // namespace approot::view
