// The parameters of an rsync daemon's configuration as rsync reads them,
// offered to the updater on purpose: every reading and edit of a parameter
// of "/etc/rsyncd.conf" goes by this one reader, so a spelling rsync takes
// is found and a comment is never taken for the parameter.
#ifndef VEXA_RSYNCD_CONF_H
#define VEXA_RSYNCD_CONF_H

#include <string>
#include <string_view>
#include <vector>

namespace vexa::rsyncd {

// One parameter line as rsync reads it: a line continued by a final "\"
// takes in the next line.
struct Param {
    long first = 0;       // its first line in the file, from 0
    long count = 0;       // the lines it spans
    std::string text;     // those lines as they stand, newlines included
    std::string indent;   // the blanks before its name
    std::string section;  // its module (blanks around the name dropped); "" for the global part
    int block = 0;        // which run of lines under one header, from 0
    std::string name;     // its name by Name()
    std::string value;    // its value without the blanks around it
};

// A parameter name as rsync compares them: without any blank, in lower
// case.
std::string Name(std::string_view text);

// A run of lines under one header: its section and its header line
// (count 0 for the global part before the first header).
struct Block {
    std::string section;
    Param header;
};

// A configuration as rsync reads it.
struct Conf {
    std::vector<Param> params;  // in file order
    std::vector<Block> blocks;  // by Param::block
};

// The parameters of szFile in order: blank lines, comments (the first
// character other than a blank is "#" or ";") and lines without "=" are
// none; "[global]" returns to the global part.  1, or -1 (recorded) when
// the file cannot be read.
int Read(const char *szFile, Conf *pConf);

// The setting of name rsync uses in the first run of lines that sets it
// (a later line of the same run overrides an earlier one); nullptr when
// none does.
const Param *Find(const Conf &conf, std::string_view name);

// The first run of lines of module; nullptr when the file has none.
const Block *Module(const Conf &conf, std::string_view module);

// The setting of name that module gets: its own (the last, in any run of
// its lines), else the global one that stands before it; as Find when the
// file has no such module.
const Param *FindFor(const Conf &conf, std::string_view name, std::string_view module);

// A boolean value as rsync reads it: yes/no, true/false, 1/0 in any case.
// False when the value is none of them.
bool Bool(std::string_view value, bool *pOn);

// Puts text (whole lines, or "" to drop it) in place of the lines of p,
// or with after set inserts it after them; the file must still hold them
// as read.  1, or -1 (recorded; the file untouched).
int Replace(const char *szFile, const Param &p, std::string_view text, bool after = false);

}  // namespace vexa::rsyncd

#endif
