// Chooses the process's host: the names VELMOR_HOST lists (comma-separated) in order, else the
// first host of the table that is available and starts ("sdl" when a display is there, else
// "headless"). Headless always starts, so a process always has a host.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/bootstrap.h"

namespace vhost {
namespace {

const HostBootstrap *const kHosts[] = {
    &kSdlHostBootstrap,
    &kHeadlessHostBootstrap,
};

Host *TryCreate(const HostBootstrap &bootstrap) {
  Host *host = bootstrap.create();
  if (host && strcmp(host->Name(), bootstrap.name) != 0) {
    fprintf(stderr, "platform: host \"%s\" answered as \"%s\"\n", bootstrap.name, host->Name());
    delete host;
    return nullptr;
  }
  return host;
}

Host *CreateHost() {
  const char *wanted = getenv("VELMOR_HOST");
  if (wanted && *wanted) {
    std::string list(wanted);
    size_t pos = 0;
    while (pos <= list.size()) {
      size_t end = list.find(',', pos);
      if (end == std::string::npos) end = list.size();
      std::string name = list.substr(pos, end - pos);
      pos = end + 1;
      for (const HostBootstrap *bootstrap : kHosts) {
        if (name != bootstrap->name) continue;
        if (Host *host = TryCreate(*bootstrap)) return host;
        fprintf(stderr, "platform: host \"%s\" cannot start\n", bootstrap->name);
      }
    }
    fprintf(stderr, "platform: no host of VELMOR_HOST=\"%s\" started; using headless\n", wanted);
    return TryCreate(kHeadlessHostBootstrap);
  }
  for (const HostBootstrap *bootstrap : kHosts) {
    if (!bootstrap->available()) continue;
    if (Host *host = TryCreate(*bootstrap)) return host;
  }
  return TryCreate(kHeadlessHostBootstrap);
}

}  // namespace

Host &Current() {
  // Created once and kept to the end of the process: windows and audio may still be used from
  // destructors of other static objects.
  static Host *host = CreateHost();
  return *host;
}

}  // namespace vhost
