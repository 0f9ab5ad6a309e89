// Reads the value of one key from a key="value" file.
#include <cstring>
#include <string>

#include "base/err/vral_err.h"
#include "base/file/file_internal.h"
#include "base/file/file_line_reader.h"
#include "base/file/vral_file.h"

// Returns the value's size with its NUL (0 with ERR_NOT_FOUND when absent, -1 on error), copying
// the value into buf only when it fits cb.
int vralfile::GetKeyValueBounded(const char *szFile, const char *szKey, char *buf, int cb, int flags,
                                 size_t maxLine)
{
    // A NULL buf is allowed only with cb 0, which asks for the size alone.
    if (szFile == nullptr || szKey == nullptr || flags < 0 || (buf == nullptr && cb != 0)) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return vralfile::Guarded([&] {
        size_t cbResult = 0;
        std::string key, value;
        int rc = vralfile::ScanLines(szFile, [&](vralfile::LineReader &reader) {
            std::string_view line = reader.Line();
            size_t eq = 0;
            if (!vralfile::IsKeyLine(line, szKey, &key, &eq))
                return true;
            if (!vralfile::LineValue(line, eq, &value)) {
                // A key line without a value ends a first-match search;
                // the last-match search keeps what it found before.
                return (flags & OP_FIND_LAST) != 0;
            }
            // The size counts the terminator: a value "abc" gives 4, copied only when cb is at
            // least 4.
            cbResult = value.size() + 1;
            if (buf != nullptr && vralfile::Fits(cbResult, cb))
                memcpy(buf, value.c_str(), cbResult);
            // False stops at the first match; with OP_FIND_LAST each later key line overwrites
            // cbResult and buf, so the last one wins.
            return (flags & OP_FIND_LAST) != 0;
        }, maxLine);
        // 0 is a directory, already recorded as ERR_NOT_FOUND.
        if (rc <= 0)
            return rc;
        return vralfile::ReadResult(cbResult, buf != nullptr, cb);
    });
}

extern "C" int VRALFileGetKeyValue(const char *szFile, const char *szKey, char *buf, int cb, int flags)
{
    // A maxLine of 0 leaves lines unbounded.
    return vralfile::GetKeyValueBounded(szFile, szKey, buf, cb, flags, 0);
}
