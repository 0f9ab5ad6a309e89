// An rsync daemon's configuration read as rsyncd.conf(5) and the daemon
// itself read it.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#include "base/err/err_guard.h"
#include "base/file/file_engine.h"
#include "services/netbkp/rsyncd_conf.h"

namespace vexa::rsyncd {

namespace {

// "\r" is among the blanks, so a CRLF line end is trimmed like a plain newline, both by trim and
// by Name.
constexpr std::string_view kBlanks = " \t\r\n\v\f";

std::string_view trim(std::string_view text)
{
    const size_t b = text.find_first_not_of(kBlanks);
    if (b == std::string_view::npos)
        return {};
    // An all-blank text returns empty above; otherwise find_last_not_of cannot be npos here.
    return text.substr(b, text.find_last_not_of(kBlanks) - b + 1);
}

// The line without its line break and the blanks at its end, and whether
// a final "\" continues it onto the next line (the "\" then goes too).
bool continued(std::string_view line, std::string *pJoined)
{
    std::string_view body = line;
    const size_t e = body.find_last_not_of(kBlanks);
    body = e == std::string_view::npos ? std::string_view() : body.substr(0, e + 1);
    if (!body.empty() && body.back() == '\\') {
        pJoined->append(body.substr(0, body.size() - 1));
        return true;
    }
    // On a final line only the newline goes; its trailing blanks stay in joined, and take's trim
    // removes them.
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    pJoined->append(line);
    return false;
}

}  // namespace

std::string Name(std::string_view text)
{
    std::string name;
    for (char c : text) {
        if (kBlanks.find(c) == std::string_view::npos)
            name += static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

int Read(const char *szFile, Conf *pConf)
{
    return vral::NoThrow(-1, [&] {
        std::vector<Param> *pParams = &pConf->params;
        pParams->clear();
        // Block 0 is always the global part before any header, so blocks can be indexed by
        // Param::block from the start.
        pConf->blocks.assign(1, Block{});
        std::string section;
        int block = 0;
        long n = 0;
        Param p;
        std::string joined;
        bool open = false;  // a line continued onto the next
        auto take = [&]() {
            const std::string_view line = trim(joined);
            if (line.empty() || line[0] == '#' || line[0] == ';')
                return;
            // Every header opens a new block, even one repeating an earlier module. p is the
            // header's own Param, with first, count and text already filled, which lets Replace
            // insert lines after the header.
            if (line[0] == '[') {
                const size_t close = line.find(']');
                // Module names keep their case and inner blanks.
                section = trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
                // "[global]" in any case gives section "" but a new block number, so Find treats
                // it as a run of its own.
                if (strcasecmp(section.c_str(), "global") == 0)
                    section.clear();
                ++block;
                pConf->blocks.push_back(Block{section, p});
                return;
            }
            const size_t eq = line.find('=');
            if (eq == std::string_view::npos)
                return;
            // The indent comes from the untrimmed joined text: the blanks before its first
            // non-blank character.
            p.indent.assign(joined, 0, joined.find_first_not_of(kBlanks));
            p.section = section;
            p.block = block;
            p.name = Name(line.substr(0, eq));
            // Only the first "=" splits, so "a = b = c" gives name "a" and value "b = c".
            p.value.assign(trim(line.substr(eq + 1)));
            pParams->push_back(p);
        };
        const int rc = vralfile::ScanLines(szFile, [&](vralfile::LineReader &reader) {
            const std::string_view line = reader.Line();
            // These resets happen only at the start of a logical line; a continued line adds to
            // the same p.
            if (!open) {
                p = Param{};
                p.first = n;
                joined.clear();
                // A comment ends with its line, a final "\" or not.
                const std::string_view head = trim(line);
                // Comments are skipped before the continuation test, so a comment ending in "\"
                // never swallows the next line.
                if (!head.empty() && (head[0] == '#' || head[0] == ';')) {
                    ++n;
                    return true;
                }
            }
            ++n;
            // Every physical line of a logical line is counted and kept, so Replace can match and
            // swap them all at once.
            p.text.append(line);
            ++p.count;
            open = continued(line, &joined);
            if (!open)
                take();
            return true;
        });
        if (rc < 0)
            return -1;
        // A file whose last line ends in "\" still yields that final logical line.
        if (open)
            take();
        return 1;
    });
}

// Example: "authusers" set twice in block 0 and once in block 2 returns the second line of block
// 0; the scan stops at the first parameter of another block.
const Param *Find(const Conf &conf, std::string_view name)
{
    const Param *found = nullptr;
    for (const Param &p : conf.params) {
        if (found != nullptr && p.block != found->block)
            break;
        if (p.name == name)
            found = &p;
    }
    return found;
}

const Block *Module(const Conf &conf, std::string_view module)
{
    // Index 0 is the global part and is never a module.
    for (size_t i = 1; i < conf.blocks.size(); ++i) {
        if (conf.blocks[i].section == module)
            return &conf.blocks[i];
    }
    return nullptr;
}

const Param *FindFor(const Conf &conf, std::string_view name, std::string_view module)
{
    const Block *b = Module(conf, module);
    if (b == nullptr)
        return Find(conf, name);
    // Globals count only in blocks before the module's first header. Example: with the module
    // first at block 2, a global setting in block 3 after "[global]" is ignored.
    const int first = static_cast<int>(b - conf.blocks.data());
    const Param *own = nullptr;
    const Param *global = nullptr;
    for (const Param &p : conf.params) {
        if (p.name != name)
            continue;
        // Matching by section means every later run of the module counts too, with the last one
        // found overriding.
        if (p.section == module)
            own = &p;  // a later run of the module overrides an earlier one
        else if (p.block < first && p.section.empty())
            global = &p;
    }
    return own != nullptr ? own : global;
}

bool Bool(std::string_view value, bool *pOn)
{
    for (const char *yes : {"yes", "true", "1"}) {
        // The length must match and case is ignored: "YES" matches, but " yes" and "yess" do not.
        if (value.size() == strlen(yes) && strncasecmp(value.data(), yes, value.size()) == 0) {
            *pOn = true;
            return true;
        }
    }
    for (const char *no : {"no", "false", "0"}) {
        if (value.size() == strlen(no) && strncasecmp(value.data(), no, value.size()) == 0) {
            *pOn = false;
            return true;
        }
    }
    return false;
}

int Replace(const char *szFile, const Param &p, std::string_view text, bool after)
{
    if (after) {
        // The original lines are written back followed by text, so text lands after them; a
        // missing final newline is added so text starts on its own line.
        std::string kept = p.text;
        if (!kept.ends_with('\n'))
            kept += '\n';
        return vralfile::ReplaceLines(szFile, p.first, p.count, p.text, kept.append(text));
    }
    return vralfile::ReplaceLines(szFile, p.first, p.count, p.text, text);
}

}  // namespace vexa::rsyncd
