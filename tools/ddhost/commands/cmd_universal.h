// The subcommands' universal view (session/universal_view.h), used by them when session.universal(): identify's
// universal items (after command 0), read NAME..., watch, diagnose and write NAME=VALUE... as the module's view
// shows them.
#pragma once

#include "ddhost.h"
#include "session/device_session.h"

namespace ddhost {

int read_universal(DeviceSession& session, const Options& opt);
int watch_universal(DeviceSession& session, const Options& opt);
int diagnose_universal(DeviceSession& session, const Options& opt);
int write_universal(DeviceSession& session, const Options& opt);

}  // namespace ddhost
