#pragma once
// Variables of the environment the window was started with that the web
// engine, and its helper processes, must never see. Header-only and free of
// allocation: main.cpp consults it before the C library's start-up is over.
#include <array>
#include <string_view>

#include "host/layer.h"

namespace mv::host {

// Each makes the engine serve its inspector on a TCP port, without any
// authentication: whoever reaches the port (any local user on loopback) can
// run script in the page and so call every command of an unlocked vault.
// WebDriver's remote control needs them, so the end-to-end tests' own build
// keeps them, and only when it runs under automation.
inline constexpr std::array<std::string_view, 2> kRemoteInspection = {
    "WEBKIT_INSPECTOR_SERVER",
    "WEBKIT_INSPECTOR_HTTP_SERVER",
};

// The script engine's debugging options, read from variables named JSC_<option>
// (or a file named by JSC_configFile): some give page script powers it never
// has, such as the $vm object that reaches into the engine itself.
inline constexpr std::string_view kScriptEngineOptions = "JSC_";

// Each takes the web process out of its sandbox, loosens the sandbox for
// debugging, or swaps the code loaded into every web process. Refused in every
// build: the end-to-end tests check the sandbox the users get.
inline constexpr std::array<std::string_view, 3> kSandboxWeakening = {
    "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS",
    "WEBKIT_ENABLE_DEBUG_PERMISSIONS_IN_SANDBOX",
    "WEBKIT_INJECTED_BUNDLE_PATH",
};

// The name of an environment entry "NAME=value" (all of it without "=").
constexpr std::string_view entry_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// Whether the entry must be left out of the environment. `automation` is true
// only in the end-to-end tests' build when it is asked to run under WebDriver.
constexpr bool engine_refuses(std::string_view entry, bool automation) {
  const std::string_view name = entry_name(entry);
  for (std::string_view refused : kSandboxWeakening)
    if (name == refused) return true;
  if (automation) return false;
  for (std::string_view refused : kRemoteInspection)
    if (name == refused) return true;
  return name.starts_with(kScriptEngineOptions);
}

// The folder the engine binds into the sandbox of its session-bus proxy, for
// an address it proxies: the text after "path=" up to a comma, taken as one
// path (a list of addresses included), and that path's folder. A folder that
// does not exist ends the whole window when its first web process starts; no
// bus could be reached through such an address anyway.
constexpr std::string_view bus_folder_bound(std::string_view address) {
  if (!address.starts_with("unix:")) return {};
  const std::size_t at = address.find("path=");
  if (at == std::string_view::npos) return {};
  std::string_view path = address.substr(at + 5);
  path = path.substr(0, path.find(','));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// What the session bus's address becomes in place of one whose folder is not
// there: it reaches no bus either, so neither the window nor the engine finds
// one (and GIO does not start a bus of its own, as it would with no address).
inline constexpr const char* kNoSessionBus = "disabled:";

}  // namespace mv::host
