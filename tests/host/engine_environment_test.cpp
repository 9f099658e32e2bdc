// Which variables of the window's environment the web engine never sees.
#include <gtest/gtest.h>

#include "host/engine_environment.h"

namespace mv::host {
namespace {

struct Case {
  const char* entry;
  bool refused_for_users;
  bool refused_under_automation;
};

TEST(EngineEnvironment, RefusesInspectionAlwaysButUnderAutomationAndSandboxWeakeningAlways) {
  const Case cases[] = {
      {"WEBKIT_INSPECTOR_SERVER=127.0.0.1:9222", true, false},
      {"WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:9333", true, false},
      {"WEBKIT_INSPECTOR_HTTP_SERVER=", true, false},
      {"WEBKIT_INSPECTOR_SERVER", true, false},  // no value at all
      {"JSC_useDollarVM=1", true, false},
      {"JSC_configFile=/tmp/options", true, false},
      {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1", true, true},
      {"WEBKIT_ENABLE_DEBUG_PERMISSIONS_IN_SANDBOX=1", true, true},
      {"WEBKIT_INJECTED_BUNDLE_PATH=/tmp/bundle", true, true},
      // Look-alikes and values that only mention a refused name stay.
      {"WEBKIT_INSPECTOR_SERVERS=1", false, false},
      {"MY_WEBKIT_INSPECTOR_SERVER=1", false, false},
      {"NOTE=WEBKIT_INSPECTOR_SERVER=127.0.0.1:1", false, false},
      {"jsc_lower=1", false, false},
      {"WEBKIT_DISABLE_COMPOSITING_MODE=1", false, false},
      {"DISPLAY=:1", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine_refuses(c.entry, false), c.refused_for_users) << c.entry;
    EXPECT_EQ(engine_refuses(c.entry, true), c.refused_under_automation) << c.entry;
  }
}

// The folder must be the one the engine's sandbox would bind, or a missing one
// would still end the window, or a present one lose the user's bus.
TEST(EngineEnvironment, FindsTheFolderTheEngineBindsForTheSessionBus) {
  const struct {
    const char* address;
    const char* folder;
  } cases[] = {
      {"unix:path=/run/user/1000/bus", "/run/user/1000"},
      {"unix:path=/nonexistent/bus,guid=0123abcd", "/nonexistent"},
      {"unix:path=/bus", "/"},
      // A list is one path to the engine: up to the last slash before a comma.
      {"unix:path=/gone/bus;unix:path=/run/user/1000/bus", "/gone/bus;unix:path=/run/user/1000"},
      {"unix:guid=ab,path=/tmp/dbus-x/socket", "/tmp/dbus-x"},
      // Nothing bound: no path, or not a file-system socket.
      {"unix:path=bus", ""},
      {"unix:abstract=/tmp/dbus-XYZ", ""},
      {"unix:tmpdir=/tmp", ""},
      {"tcp:host=127.0.0.1,port=4000", ""},
      {"disabled:", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(bus_folder_bound(c.address), c.folder) << c.address;
}

}  // namespace
}  // namespace mv::host
