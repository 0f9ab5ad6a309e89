/*
 * Splits on commas and trims spaces and tabs from each item. Empty items are kept, so "a,,b" gives
 * three entries and "" gives one empty entry.
 */
#include "services/accounts/accounts.h"

namespace vexaaccounts {

std::vector<std::string> splitList(const char *list)
{
    std::vector<std::string> items;
    const char *p = list;
    for (;;) {
        const char *comma = strchr(p, ',');
        const size_t len = comma != nullptr ? static_cast<size_t>(comma - p) : strlen(p);
        std::string item(p, len);
        // An item of only blanks finds nothing here and becomes empty.
        const size_t first = item.find_first_not_of(" \t");
        item = first == std::string::npos ? std::string()
                                          : item.substr(first, item.find_last_not_of(" \t") - first + 1);
        items.push_back(std::move(item));
        if (comma == nullptr)
            return items;
        p = comma + 1;
    }
}

}  // namespace vexaaccounts
