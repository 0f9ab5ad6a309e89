// The share parameters as this system spells them, offered to the services
// that read smb.conf's shares themselves.
#ifndef VEXA_SHARE_CONF_KEY_H
#define VEXA_SHARE_CONF_KEY_H

#include <string_view>

namespace vexashare {

// The key this system writes for a share parameter samba reads by that
// name (any ASCII case and blanks, the man page's synonyms): one of the
// keys the parse reads, or "valid users"; nullptr for any other.  A name
// read inverted ("read only") sets *inverted.
const char *confKey(std::string_view name, bool *inverted = nullptr);

}  // namespace vexashare

#endif
