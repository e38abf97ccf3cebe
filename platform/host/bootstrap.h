// The hosts' bootstrap table: one record per host folder, tried in order by vhost::Current().
// Internal to platform/host/.
#pragma once

#include "host/host.h"

namespace vhost {

struct HostBootstrap {
  const char *name;         // the name VELMOR_HOST gives
  const char *description;
  bool (*available)();      // without VELMOR_HOST: whether to try this host at all
  Host *(*create)();        // NULL when the host cannot start here
};

extern const HostBootstrap kSdlHostBootstrap;
extern const HostBootstrap kHeadlessHostBootstrap;

}  // namespace vhost
