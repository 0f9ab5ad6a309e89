/*
 * Builds and drives a throw-away appliance for tests: a scratch folder under the build tree with
 * its own top fixture layer, plus extra layers, bound folders, environment and device settings
 * that run() turns into a command line for the approot tool. run() executes the tool in a child
 * and collects its stdout, stderr and exit status. Reads after a run (readFile, exists, changes)
 * go through the overlay view over the same scratch folder, layers and binds, so they see what the
 * runs left in the upper layer. Fixture writes land in the scratch folder's "layer" folder, after
 * dropping from the upper layer whatever a run left at that path.
 */
#include "approot.h"
#include "overlay_view.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef APPROOT_BIN
#error "APPROOT_BIN must be defined by the build"
#endif
#ifndef APPROOT_BUILD_DIR
#error "APPROOT_BUILD_DIR must be defined by the build"
#endif

#ifdef APPROOT_COVERAGE
extern "C" void __gcov_dump(void);
#endif

namespace approot {
namespace {

[[noreturn]] void raise(const std::string &what)
{
    // The system error text is appended, so this must be called right after the failing call,
    // before anything else can change errno.
    throw std::runtime_error("approot: " + what + ": " + strerror(errno));
}

std::string slurp(const std::string &path, bool &ok)
{
    // A missing or unreadable file yields an empty string with ok false; only ok tells it apart
    // from an empty file.
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::stringstream ss;
    if (ok)
        ss << in.rdbuf();
    return ss.str();
}

std::string checkedInside(const std::string &inside)
{
    // Only absolute paths are accepted; normalise then collapses ".", ".." and repeated slashes,
    // e.g. "/a//b/../c" becomes "/a/c".
    if (inside.empty() || inside[0] != '/')
        throw std::runtime_error("approot: inside path must be absolute: " + inside);
    return view::normalise(inside);
}

// Absolute form of a host folder given to the appliance; raises when it is none.
std::string hostFolder(const std::string &hostDir, const std::string &what)
{
    struct stat st;
    // stat follows links, so a link to a folder is accepted; a relative path is made absolute
    // against the current folder.
    if (stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        raise(what + " " + hostDir + " is not a folder");
    return std::filesystem::absolute(hostDir).lexically_normal().string();
}

bool isDevPath(const std::string &p)
{
    // The slash keeps names such as "/devices" from counting as /dev.
    return p == "/dev" || p.rfind("/dev/", 0) == 0;
}

// The view the tool builds for these layers and bound folders.
template <typename Bound>
view::Stack stackOf(const std::string &dir, const std::vector<std::string> &layers,
                    const std::vector<Bound> &binds)
{
    std::vector<view::Mount> mounts;
    // Each bind keeps its order, so the view sees the mounts in the order they were added.
    for (const auto &b : binds)
        mounts.push_back({b.inside, b.host, b.readOnly});
    return view::stackFor(dir, layers, mounts);
}

bool isBelow(const std::string &path, const std::string &folder)
{
    // Unlike view's under(), a folder of "/" matches only "/" itself, since the prefix becomes
    // "//".
    return path == folder || path.rfind(folder + "/", 0) == 0;
}

bool onMountPoint(const std::string &path)
{
    // A folder whose device differs from its parent's is a mount point; any lstat failure, a
    // missing path included, counts as not mounted.
    struct stat self, parent;
    if (lstat(path.c_str(), &self) != 0 || lstat((path + "/..").c_str(), &parent) != 0)
        return false;
    return self.st_dev != parent.st_dev;
}

#ifdef APPROOT_COVERAGE
const char kCoverageInside[] = "/run/vexa-coverage";
#endif

}  // namespace

void flushCoverage()
{
#ifdef APPROOT_COVERAGE
    // Writes the counters gathered so far; without APPROOT_COVERAGE this does nothing.
    __gcov_dump();
#endif
}

std::string Appliance::toolPath()
{
    return APPROOT_BIN;
}

Appliance::Appliance(const std::string &tag)
{
    std::string base = std::string(APPROOT_BUILD_DIR) + "/testtmp";
    std::filesystem::create_directories(base);
    std::string name = tag.empty() ? "appliance" : tag;
    // The tag must be a single file name, e.g. "Suite/Case 1" becomes "Suite_Case_1".
    for (char &c : name)
        if (c == '/' || c == ' ')
            c = '_';
    std::string tmpl = base + "/" + name + ".XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr)
        raise("cannot create a scratch folder under " + base);
    dir_ = tmpl;
    // mkdtemp creates the folder with mode 0700; 0755 lets other users search and read it.
    chmod(dir_.c_str(), 0755);
    if (::mkdir((dir_ + "/layer").c_str(), 0755) != 0)
        raise("cannot create " + dir_ + "/layer");
    // This layer is given first, so it lies on top of any added with addLayer.
    layers_.push_back(dir_ + "/layer");
    // What every appliance holds before the test's own fixture: its log,
    // run and lock folders and the accounts root and nobody.  The host's
    // "/etc" and "/var" are hidden (docs/testing.md).
    for (const char *folder : {"/var/log", "/var/run", "/var/lock"})
        mkdir(folder, 0755);
    // These go through the member writeFile, so they land in the top fixture layer, not on the
    // host.
    writeFile("/etc/passwd", "root:x:0:0:root:/root:/bin/sh\nnobody:x:65534:65534:nobody:/nonexistent:/bin/false\n");
    writeFile("/etc/group", "root:x:0:\nnogroup:x:65534:\n");
    // The programs under test must be reachable inside wherever the build
    // lies, also in a folder whose host content the root hides.
    const std::string build = view::normalise(APPROOT_BUILD_DIR);
    // A stack with no layers or binds is built only to learn which host folders the root hides or
    // removes.
    const view::Stack stack = view::stackFor(dir_, {}, {});
    std::vector<std::string> hidden = stack.hiddenOnHost;
    hidden.insert(hidden.end(), stack.removedOnHost.begin(), stack.removedOnHost.end());
    // If the build tree lies under such a folder it is bound read-only at its own path so the
    // programs stay visible.
    if (std::any_of(hidden.begin(), hidden.end(), [&](const std::string &h) { return isBelow(build, h); }))
        binds_.push_back({build, build, true});
    // Every user inside must be able to pass the folders above the build tree.
    reach(build);
#ifdef APPROOT_COVERAGE
    // Coverage counters of what runs inside go to the build tree, shown
    // read-write at a path of its own: the root's overlay would keep them.
    binds_.push_back({build, kCoverageInside, false});
    setEnv("GCOV_PREFIX", kCoverageInside);
    // The strip count equals the number of components in the build path, e.g. "/home/b/build"
    // gives 3, so counters for objects under the build tree are written directly below
    // kCoverageInside.
    setEnv("GCOV_PREFIX_STRIP", std::to_string(std::count(build.begin(), build.end(), '/')));
#endif
}

Appliance::~Appliance()
{
    // Setting VEXA_KEEP_TMP keeps the scratch folder for inspection.
    if (getenv("VEXA_KEEP_TMP") != nullptr || dir_.empty())
        return;
    // The runs' mounts live in namespaces that are gone by now; never walk
    // into one that somehow is not.
    for (const char *sub : {"/root", "/.layers"})
        if (onMountPoint(dir_ + sub))
            return;
    std::error_code ec;
    // remove_all reports failure both through ec and a return of -1; either sends us to the slower
    // path.
    if (std::filesystem::remove_all(dir_, ec) != static_cast<std::uintmax_t>(-1) && !ec)
        return;
    // Without root, the overlay's work folders are left without permissions.
    namespace fs = std::filesystem;
    // Owner permissions are added to each folder found so their content can be listed and removed
    // on the second try; links are not followed.
    for (auto it = fs::recursive_directory_iterator(dir_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // The work folder is opened explicitly, since the walk skips folders it may not enter.
    fs::permissions(dir_ + "/work/work", fs::perms::owner_all, fs::perm_options::add, ec);
    ec.clear();
    fs::remove_all(dir_, ec);
}

const std::string &Appliance::dir() const
{
    return dir_;
}

std::string Appliance::layerPath(const std::string &inside) const
{
    return fixturePath(inside, false);
}

std::string Appliance::fixturePath(const std::string &inside, bool keepDir) const
{
    // Returns the host path for an inside path and creates its missing parents; keepDir tells
    // dropUpper to keep a folder left in the upper layer rather than remove it with its content.
    std::string p = checkedInside(inside);
    // A fixture written after a run must show through what the runs left.
    if (!isDevPath(p))
        view::dropUpper(stackOf(dir_, layers_, binds_), p, keepDir);
    // Paths under /dev live in the scratch folder itself (the tool shows its "dev" at /dev); all
    // others in the top layer.
    std::string root = isDevPath(p) ? dir_ : dir_ + "/layer";
    // Parents take the host folder's mode (a layer's /tmp must stay 1777).
    std::string sofar;
    // For "/var/log/x" this visits "/var" and then "/var/log"; the last component is never created
    // here.
    size_t i = 1;
    while (true) {
        size_t j = p.find('/', i);
        if (j == std::string::npos)
            break;
        sofar = p.substr(0, j);
        std::string host = root + sofar;
        struct stat st;
        if (lstat(host.c_str(), &st) != 0) {
            // A missing parent copies the mode of the host folder at the same path, or gets 0755
            // if the host has none.
            mode_t mode = 0755;
            struct stat hst;
            if (stat(sofar.c_str(), &hst) == 0 && S_ISDIR(hst.st_mode))
                mode = hst.st_mode & 07777;
            // Created 0700 then chmod'ed, since the mode given to mkdir is cut by the umask and
            // the sticky bit would be lost.
            if (::mkdir(host.c_str(), 0700) != 0 && errno != EEXIST)
                raise("cannot create " + host);
            chmod(host.c_str(), mode);
        }
        i = j + 1;
    }
    // For "/" the layer root itself is returned, without a trailing slash.
    return p == "/" ? root : root + p;
}

void Appliance::writeFile(const std::string &inside, const std::string &content, int mode)
{
    std::string host = layerPath(inside);
    // Removing first means a link left at that path is replaced, not written through.
    unlink(host.c_str());
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    if (!out)
        raise("cannot write " + host);
    out << content;
    out.close();
    if (!out)
        raise("cannot write " + host);
    // chmod after writing sets the exact mode regardless of the umask.
    chmod(host.c_str(), static_cast<mode_t>(mode));
}

void Appliance::mkdir(const std::string &inside, int mode)
{
    // keepDir keeps a folder a run left in the upper layer, with its content; an existing folder
    // is accepted and only its mode reset.
    std::string host = fixturePath(inside, true);
    if (::mkdir(host.c_str(), 0700) != 0 && errno != EEXIST)
        raise("cannot create " + host);
    chmod(host.c_str(), static_cast<mode_t>(mode));
}

void Appliance::symlink(const std::string &target, const std::string &inside)
{
    std::string host = layerPath(inside);
    // Whatever is at the path is replaced; the target is stored as given and resolved inside the
    // appliance.
    unlink(host.c_str());
    if (::symlink(target.c_str(), host.c_str()) != 0)
        raise("cannot create link " + host);
}

void Appliance::addLayer(const std::string &hostDir)
{
    // Added layers lie below those given before, the constructor's own layer included.
    layers_.push_back(hostFolder(hostDir, "layer"));
}

void Appliance::bind(const std::string &hostDir, const std::string &inside)
{
    binds_.push_back({hostFolder(hostDir, "bound folder"), checkedInside(inside), false});
}

void Appliance::reach(const std::string &inside)
{
    reach_.push_back(checkedInside(inside));
}

void Appliance::bindReadOnly(const std::string &hostDir, const std::string &inside)
{
    binds_.push_back({hostFolder(hostDir, "bound folder"), checkedInside(inside), true});
}

void Appliance::setEnv(const std::string &key, const std::string &value)
{
    // An existing key keeps its place and gets the new value.
    for (auto &e : env_)
        if (e.first == key) {
            e.second = value;
            return;
        }
    env_.push_back({key, value});
}

void Appliance::setEth0(int mtu, int speedMbps)
{
    // run passes each setting only when it is 0 or more.
    eth0Mtu_ = mtu;
    eth0Speed_ = speedMbps;
}

void Appliance::setUptime(long seconds)
{
    hasUptime_ = true;
    uptime_ = seconds;
}

void Appliance::setHwVersion(const std::string &text)
{
    hasHw_ = true;
    hw_ = text;
}

void Appliance::setTimeout(int seconds)
{
    timeout_ = seconds;
}

std::vector<std::string> Appliance::commonArgs() const
{
    // Layers are passed in their order, the first one lying on top.
    std::vector<std::string> a = {"--dir", dir_};
    for (const auto &l : layers_)
        a.insert(a.end(), {"--layer", l});
    for (const auto &b : binds_)
        a.insert(a.end(), {b.readOnly ? "--bind-ro" : "--bind", b.host + ":" + b.inside});
    for (const auto &r : reach_)
        a.insert(a.end(), {"--reach", r});
    return a;
}

RunResult Appliance::run(const std::vector<std::string> &argv, const std::string &cwd)
{
    std::vector<std::string> a = commonArgs();
    if (eth0Mtu_ >= 0)
        a.insert(a.end(), {"--eth0-mtu", std::to_string(eth0Mtu_)});
    if (eth0Speed_ >= 0)
        a.insert(a.end(), {"--eth0-speed", std::to_string(eth0Speed_)});
    if (hasUptime_)
        a.insert(a.end(), {"--uptime", std::to_string(uptime_)});
    if (hasHw_)
        a.push_back("--hw-version=" + hw_);
    // Pauses cost no time inside: the stand-in records them instead.
    std::string preload = NOSLEEP_LIB_PATH;
    // /dev inside is the scratch folder's "dev", which is where pauses() reads the log.
    a.push_back("--env=VEXA_PAUSE_LOG=/dev/pauses");
    for (const auto &[k, v] : env_) {
        if (k == "LD_PRELOAD")
            preload += ":" + v;
        else
            a.push_back("--env=" + k + "=" + v);
    }
    a.push_back("--env=LD_PRELOAD=" + preload);
    // "--" ends the tool's options so the command's own arguments are never taken as options.
    a.insert(a.end(), {"--cwd", cwd, "--timeout", std::to_string(timeout_), "--"});
    a.insert(a.end(), argv.begin(), argv.end());

    int outPipe[2], errPipe[2];
    // O_CLOEXEC closes the original ends in the tool; dup2 clears the flag on 1 and 2, so the tool
    // keeps only those.
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        raise("cannot make a pipe");
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        raise("cannot make a pipe");
    }
    std::vector<char *> args;
    std::string tool = toolPath();
    args.push_back(tool.data());
    for (auto &s : a)
        args.push_back(s.data());
    args.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0)
        raise("cannot fork");
    if (pid == 0) {
        // Standard input is /dev/null so the tool never waits on the test's input.
        int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0 || dup2(outPipe[1], 1) < 0 || dup2(errPipe[1], 2) < 0)
            _exit(125);
        execv(args[0], args.data());
        const char msg[] = "approot: cannot start the tool\n";
        if (write(2, msg, sizeof msg - 1) < 0) {
        }
        _exit(125);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    RunResult r{0, "", ""};
    // Both pipes are polled together: reading one to its end first could block while the tool
    // fills the other.
    struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open_count = 2;
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            // POLLHUP and POLLERR are read as well, so a closed pipe shows up as a read of 0.
            if (fds[k].fd < 0 || (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char buf[65536];
            ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                (k == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open_count;
            }
        }
    }
    for (auto &f : fds)
        if (f.fd >= 0)
            close(f.fd);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    // Follows the shell's convention, e.g. a tool killed by SIGKILL (9) gives 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

std::vector<Change> Appliance::changes() const
{
    return view::changes(stackOf(dir_, layers_, binds_));
}

std::vector<std::string> Appliance::syslog() const
{
    // The tool appends one line per message to this file.
    return linesOf(dir_ + "/syslog");
}

std::vector<std::string> Appliance::pauses() const
{
    return linesOf(dir_ + "/dev/pauses");
}

void Appliance::clearPauses()
{
    // Truncates the file, creating it if missing, through a temporary stream.
    std::ofstream(dir_ + "/dev/pauses", std::ios::trunc);
}

std::vector<std::string> Appliance::linesOf(const std::string &path)
{
    bool ok;
    // A missing file gives no lines; a final newline adds no empty line.
    std::string all = slurp(path, ok);
    std::vector<std::string> lines;
    std::istringstream in(all);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

void Appliance::clearSyslog()
{
    std::ofstream(dir_ + "/syslog", std::ios::trunc);
}

std::string Appliance::console() const
{
    bool ok;
    return slurp(dir_ + "/dev/console", ok);
}

std::string Appliance::readFile(const std::string &inside) const
{
    // An empty host path means the merged view has nothing at that path.
    std::string host = view::resolve(stackOf(dir_, layers_, binds_), checkedInside(inside));
    if (host.empty())
        throw std::runtime_error("approot: no " + inside + " in the appliance");
    bool ok;
    std::string data = slurp(host, ok);
    if (!ok)
        throw std::runtime_error("approot: cannot read " + inside + " (" + host + ")");
    return data;
}

bool Appliance::exists(const std::string &inside) const
{
    return !view::resolve(stackOf(dir_, layers_, binds_), checkedInside(inside)).empty();
}

int Appliance::eth0MtuAfterRun() const
{
    bool ok;
    std::string text = slurp(dir_ + "/eth0_mtu_after", ok);
    // -1 when the file is missing or empty; text that is not a number gives 0 through atoi.
    if (!ok || text.empty())
        return -1;
    return atoi(text.c_str());
}

}  // namespace approot
