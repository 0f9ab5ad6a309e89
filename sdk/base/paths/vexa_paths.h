/* Fixed places of the appliance that more than one family, or the updater,
 * name: each is spelt here once.  A path only one family knows stays in
 * that family's header. */
#ifndef VEXA_PATHS_H
#define VEXA_PATHS_H

/* The system's own key="value" file: model, settings, migration keys. */
#define VEXA_INFO_CONF "/etc/vexainfo.conf"
/* The same file as the firmware shipped it: the model's fixed keys. */
#define VEXA_INFO_DEFAULTS_CONF "/etc.defaults/vexainfo.conf"

/* The folder of the users' home folders (without a closing slash). */
#define VEXA_HOMES_DIR "/var/services/homes"

/* The appliance's event-log tool, run as "<tool> sys err <code>"; its
 * result is not looked at. */
#define VEXA_EVENT_LOG_TOOL "/usr/vexa/bin/vexalogset1"

#endif
