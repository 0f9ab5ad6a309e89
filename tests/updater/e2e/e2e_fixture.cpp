/*
 * Builds a simulated appliance for end-to-end updater tests: a chip and kernel state under the
 * test's temp folder, an app root attached to that state, and preloaded libraries that observe and
 * answer the updater's device calls. The constructor must come first. install then writes the
 * configuration, version and account files and may change the model. package uses that model, so
 * it comes after install. run and runAs start the updater with the observer's fail list in the
 * environment. The readers then look at the progress log, update log, system log, stat output and
 * flash directory. sweepAllocations runs the updater under the allocation probe and parses one
 * key=value line per run, which expectEverySweptRunEndsCleanly then checks.
 */
#include "e2e_fixture.h"

#include "analysis_fixture.h"

#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

namespace e2e {

namespace {

using vexatest::splitLines;

// The observer's log lies in the kernel's state folder, outside the root,
// so that it is no change of the run.
std::string watchLog(const std::string &state)
{
    // progress() reads this same path, which the constructor hands to the observer.
    return state + "/progress.watch";
}

}  // namespace

std::string updaterPath()
{
    return UPDATER_BIN;
}

Appliance::Appliance(const std::string &t, const std::string &dir) : table(t), packageDir(dir)
{
    // Each appliance keeps its kernel state in its own temp folder, so appliances made in one
    // test, one per loop pass, do not share a chip.
    state = tmp / "kernel";
    simkernel::makeChip(state, table);
    // Only the "bantam" table gets its own model name. install may replace the model, and package
    // copies whatever model is current then.
    model = table == "bantam" ? "vexa_test_bantam" : "vexa_test";
    simkernel::attach(app, state);
    // The observer goes first: it passes every call on to the kernel stand-in.
    app.setEnv("LD_PRELOAD", std::string(UPDTWATCH_LIB) + ":" + simkernel::libraryPath());
    // The observer appends progress lines here for the whole life of the appliance.
    app.setEnv("VEXA_WATCH_PROGRESS", watchLog(state));
    app.mkdir("/tmpRoot");
}

void Appliance::install(const Installed &inst)
{
    // An empty model in inst keeps the one chosen from the table.
    if (!inst.model.empty())
        model = inst.model;
    std::string info = "unique=\"" + model + "\"\n";
    info += std::string("supportraid=\"") + (inst.raid ? "yes" : "no") + "\"\n";
    if (inst.supportMtu)
        info += "supportMTU=\"yes\"\n";
    info += inst.extraDefaults;
    app.writeFile("/etc.defaults/vexainfo.conf", info);
    std::string conf = "unique=\"" + model + "\"\n";
    if (!inst.eth0Mtu.empty())
        conf += "eth0_mtu=\"" + inst.eth0Mtu + "\"\n";
    conf += "defaultfs=\"ext3\"\n";
    app.writeFile("/etc/vexainfo.conf", conf);
    // Every appliance has its share configuration (this one no normal
    // share) and the account files the share cache is built with.
    app.writeFile("/usr/vexa/etc/smb.conf", "[global]\n\tworkgroup = WORKGROUP\n");
    if (!app.exists("/etc/shadow"))  // a test's own shadow stays
        app.writeFile("/etc/shadow", "root:*:19000:0:99999:7:::\nnobody:*:19000:0:99999:7:::\n", 0600);
    app.writeFile("/etc/group_desc", "");
    app.writeFile("/etc/vexauser.conf", "");
    app.writeFile("/usr/vexa/etc/private/smbpasswd", "", 0600);
    // With build 650 this writes buildnumber="650".
    app.writeFile("/etc.defaults/VERSION", "majorversion=\"" + inst.major + "\"\nminorversion=\"0\"\nbuildphase=\"0\"\nbuildnumber=\"" +
                                               std::to_string(inst.build) + "\"\n");
    if (inst.raid) {
        // 4 * 1024 * 1024 KiB is 4194304 KiB, so devSize is 4294967296 bytes, the same size in
        // bytes.
        simkernel::MdArray md;
        md.sizeKib = 4 * 1024 * 1024;
        md.devSize = md.sizeKib * 1024;
        simkernel::setMd(state, 0, md);
    }
}

void Appliance::installWithMtu(int mtu, int speedMbps)
{
    Installed inst;
    inst.supportMtu = true;
    inst.eth0Mtu = std::to_string(mtu);
    install(inst);
    // The interface is set after install has written eth0_mtu, so the configuration and the
    // interface agree.
    app.setEth0(mtu, speedMbps);
}

void Appliance::package(simkernel::PackageLayout contents)
{
    // A layout that leaves the model at its default takes the appliance's model, while the table
    // is always the appliance's.
    if (contents.model == simkernel::PackageLayout().model)
        contents.model = model;
    contents.table = table;
    simkernel::makePackage(app.layerPath(packageDir), contents);
    // The updater is a link to the built binary, so every run uses the binary under test.
    app.symlink(updaterPath(), packageDir + "/updater");
}

void Appliance::wrapTool(const std::string &tool, const std::string &script)
{
    // The real tool is read from the host's /usr/bin and kept as /usr/local/bin/<tool>.real for
    // the wrapper script to exec.
    app.writeFile("/usr/local/bin/" + tool + ".real", vexatest::readFile("/usr/bin/" + tool), 0755);
    app.writeFile("/usr/bin/" + tool, script, 0755);
}

void Appliance::wrapCopyTool(const std::string &script)
{
    wrapTool("dd", script);
}

void Appliance::disk(long long sectors1, long long start3)
{
    app.writeFile("/sbin/sfdisk", analysistest::sfdiskScript(sectors1, start3), 0755);
}

namespace {
constexpr char kStubCalls[] = "/var/log/stub-calls";
}  // namespace

void Appliance::stubServices()
{
    // Each stub appends one line per call to kStubCalls: its name, then each argument in brackets,
    // so "su -c x" logs "su [-c] [x]". After that it runs the optional extra shell text.
    auto stub = [this](const std::string &path, const std::string &name, const std::string &more = "") {
        app.writeFile(path,
                      "#!/bin/sh\n"
                      "{ printf '%s' '" + name + "'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo; } >> " +
                          kStubCalls + "\n" + more,
                      0755);
    };
    stub("/usr/bin/su", "su");
    // The pg_dump stub also prints its fifth argument, so a caller gets a dump that names what it
    // asked for.
    stub("/usr/vexa/pgsql/bin/pg_dump", "pg_dump", "echo \"-- dump of $5\"\n");
    stub("/usr/vexa/bin/vexaindex", "vexaindex");
    stub("/usr/vexa/etc/rc.d/S20pgsql.sh", "S20pgsql.sh");
    app.writeFile("/etc/nsswitch.conf", "passwd: files\ngroup: files\nshadow: files\n");
}

std::vector<std::string> Appliance::stubCalls() const
{
    // A run that called no stub leaves no file, which gives an empty list.
    return app.exists(kStubCalls) ? splitLines(app.readFile(kStubCalls)) : std::vector<std::string>{};
}

void Appliance::packageFile(const std::string &name, const std::string &content)
{
    app.writeFile(packageDir + "/" + name, content);
}

approot::RunResult Appliance::run(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {packageDir + "/updater"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runAs(argv);
}

approot::RunResult Appliance::runAs(const std::vector<std::string> &argv)
{
    std::string fail;
    // Entries are joined with blanks: {"a", "b"} becomes "a b".
    for (const std::string &w : watchFail)
        fail += (fail.empty() ? "" : " ") + w;
    if (!fail.empty())
        app.setEnv("VEXA_WATCH_FAIL", fail);
    if (initrd && !app.exists("/initrd"))
        app.mkdir("/initrd");
    return app.run(argv);
}

std::vector<std::string> Appliance::progress() const
{
    // The observer creates its log only once it writes, so a missing log means no progress lines.
    if (access(watchLog(state).c_str(), F_OK) != 0)
        return {};
    return splitLines(vexatest::readFile(watchLog(state)));
}

std::string Appliance::lastProgress() const
{
    return app.readFile("/tmp/update.progress");
}

std::vector<std::string> Appliance::updateLog() const
{
    std::vector<std::string> texts;
    if (!app.exists("/var/log/vexaupdate.log"))
        return texts;
    for (const std::string &line : splitLines(app.readFile("/var/log/vexaupdate.log"))) {
        // The text after the first tab is kept, so "x\tdone" gives "done". A line with no tab is
        // kept whole.
        size_t tab = line.find('\t');
        texts.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
    }
    return texts;
}

std::vector<std::string> Appliance::syslog() const
{
    std::vector<std::string> out;
    for (const std::string &line : app.syslog()) {
        // The prefix up to the first ": " is dropped, so tests can match on the message alone.
        size_t sep = line.find(": ");
        out.push_back(sep == std::string::npos ? line : line.substr(sep + 2));
    }
    return out;
}

bool Appliance::syslogHas(const std::string &part) const
{
    for (const std::string &line : syslog())
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

size_t Appliance::syslogCount(const std::string &part) const
{
    size_t n = 0;
    for (const std::string &line : syslog())
        n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
}

std::string Appliance::statOf(const std::string &path, const std::string &format)
{
    const approot::RunResult r = app.run({"/usr/bin/stat", "-c", format, "--", path});
    // A failed stat gives "", which differs from every format result a test expects.
    if (r.status != 0)
        return "";
    std::string out = r.out;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::vector<simkernel::DirEntry> Appliance::directory() const
{
    return simkernel::readDirectory(state);
}

simkernel::DirEntry Appliance::entry(const std::string &name) const
{
    // The first entry with the name wins. If none has it, the test is marked failed and a default
    // entry comes back.
    for (const simkernel::DirEntry &e : directory())
        if (e.name == name)
            return e;
    ADD_FAILURE() << "no directory entry " << name;
    return {};
}

std::vector<std::map<std::string, std::string>> sweepAllocations(Appliance &a, const std::vector<std::string> &args)
{
    std::vector<std::string> line = {ALLOCPROBE_PATH, a.packageDir + "/updater"};
    line.insert(line.end(), args.begin(), args.end());
    // The probe reruns the updater once per allocation, so the sweep gets a long timeout.
    a.app.setTimeout(600);
    const approot::RunResult r = a.app.run(line, a.packageDir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::map<std::string, std::string>> runs;
    for (const std::string &text : vexatest::splitLines(r.out)) {
        std::map<std::string, std::string> fields;
        size_t at = 0;
        // "code=0 copies=3 progress=R:0: done" gives code "0", copies "3" and progress "R:0:
        // done". Parsing stops at text with no further '='.
        while (at < text.size()) {
            const size_t eq = text.find('=', at);
            if (eq == std::string::npos)
                break;
            // The progress text holds blanks: it is the last field.
            const std::string key = text.substr(at, eq - at);
            const size_t end = key == "progress" ? text.size() : std::min(text.find(' ', eq), text.size());
            fields[key] = text.substr(eq + 1, end - eq - 1);
            // end + 1 steps over the blank after a value.
            at = end + 1;
        }
        fields["line"] = text;
        runs.push_back(fields);
    }
    return runs;
}

void expectEverySweptRunEndsCleanly(const std::vector<std::map<std::string, std::string>> &runs,
                                    size_t &rolledBack)
{
    rolledBack = 0;
    ASSERT_GT(runs.size(), 10u);
    // The first run is the one whose allocations all succeed, so it must finish with code 0 and
    // gives the reference copy count.
    EXPECT_EQ(runs.front().at("code"), "0") << runs.front().at("line");
    for (const std::map<std::string, std::string> &run : runs) {
        SCOPED_TRACE(run.at("line"));
        ASSERT_EQ(run.count("died"), 0u);
        const std::string code = run.at("code");
        const std::string progress = run.at("progress");
        ASSERT_FALSE(progress.empty());
        // A run that still succeeds must match the first run's copies, leave the flash clean and
        // report "R:0: ".
        if (code == "0") {
            EXPECT_EQ(run.at("copies"), runs.front().at("copies"));
            EXPECT_EQ(run.at("flash"), "clean");
            // The update log's line may be lost to the failed allocation
            // (its writes fail silently); the run is whole all the same.
            EXPECT_EQ(progress.substr(0, 5), "R:0: ");
            continue;
        }
        EXPECT_EQ(run.at("flash"), "before");
        EXPECT_EQ(run.at("copies"), "0");
        EXPECT_NE(progress[0], 'R');
        // For code 17 and progress "A:-17: …", the substring from index 1 of length 5 is ":-17:".
        EXPECT_EQ(progress.substr(1, code.size() + 3), ":-" + code + ":");
        EXPECT_EQ(run.at("congrat"), "no");
        // Only codes 17 and 20 are counted, and the caller reads the count.
        rolledBack += code == "17" || code == "20";
    }
}

}  // namespace e2e
