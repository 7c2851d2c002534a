// The HTTP engine is opened on the first request, not at start-up: help
// texts, parse errors and shell completion never talk to a node and should
// start as fast as a plain program. It comes in two builds of the same libcurl
// (http/curl/build-engine.sh), one without TLS for plain http and one with
// OpenSSL and nghttp2 for everything that needs TLS, so a plain http request
// never loads or initialises OpenSSL. Each is opened with RTLD_LOCAL under its
// own name; both may be open in one process (a redirect from http to https).
//
// The engine is taken from a folder at a fixed place relative to the
// program's own file (VIRAVI_ENGINE_FROM_BIN, e.g. "../lib/viravi": the
// install layout, which the build tree mirrors with a link), found through
// /proc/self/exe as the loader finds $ORIGIN, so it works from the build tree
// and after install under any prefix. Not through the program's RUNPATH: a
// sanitizer runtime that intercepts dlopen makes itself the caller, and the
// loader then searches the runtime's paths instead of the program's. No
// environment variable can point it elsewhere: the program reads none of its
// own, and a variable that names code to load is one more way in.
//
// Each engine gives a table of the libcurl functions the hop uses
// (curl_loader.h), and the hop calls through the table of the engine it chose
// for the request: no libcurl name is defined here, so a call that bypassed
// the tables would not even link. Each engine binds its own functions to
// itself (-Bsymbolic-functions), so its internal calls keep going to its own
// functions whichever other engine is open.
#include "http/curl_loader.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#ifndef VIRAVI_ENGINE_PLAIN
#error "VIRAVI_ENGINE_PLAIN must name the engine library without TLS"
#endif
#ifndef VIRAVI_ENGINE_TLS
#error "VIRAVI_ENGINE_TLS must name the engine library with TLS"
#endif
#ifndef VIRAVI_ENGINE_FROM_BIN
#error "VIRAVI_ENGINE_FROM_BIN must name the engine's folder relative to the program's"
#endif

namespace viravi::http {
namespace {

struct CurlLibrary {
  const char* name = nullptr;
  void* handle = nullptr;
  std::string error;
  CurlApi api;
};

template <typename Function>
bool resolve(CurlLibrary& lib, Function& function, const char* name) {
  function = reinterpret_cast<Function>(dlsym(lib.handle, name));
  if (function == nullptr) lib.error = std::string(lib.name) + " has no " + name;
  return function != nullptr;
}

/// Why the TLS engine at `path` cannot serve the calls it is for, or an empty
/// string. Its build checks this too (http/curl/check-engine.sh), but an engine
/// built before or copied from elsewhere would otherwise fail each https call
/// with the name of the first libcurl option it refuses.
std::string missingFeature(void* handle, const std::string& path) {
  using VersionInfo = curl_version_info_data* (*)(CURLversion);
  const auto versionInfo = reinterpret_cast<VersionInfo>(dlsym(handle, "curl_version_info"));
  const curl_version_info_data* info =
      versionInfo != nullptr ? versionInfo(CURLVERSION_NOW) : nullptr;
  const auto rebuild = [&](const char* feature, const char* package) {
    return "the HTTP engine " + path + " was built without " + feature +
           "; build viravi again with " + package + " installed";
  };
  if (info == nullptr || (info->features & CURL_VERSION_SSL) == 0 ||
      (info->features & CURL_VERSION_HTTPS_PROXY) == 0) {
    return rebuild("TLS", "libssl-dev");
  }
  if ((info->features & CURL_VERSION_HTTP2) == 0) return rebuild("HTTP/2", "libnghttp2-dev");
  return {};
}

/// The engine's folder, or an empty string and why there is none.
std::string engineFolder(std::string& why) {
  std::string program(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", program.data(), program.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= program.size()) {
    why = std::string("cannot find the program's own file (/proc/self/exe): ") +
          (length < 0 ? std::strerror(errno) : "name too long");
    return {};
  }
  program.resize(static_cast<std::size_t>(length));
  return program.substr(0, program.rfind('/') + 1) + VIRAVI_ENGINE_FROM_BIN;
}

CurlLibrary open(const char* name, bool needsTls) {
  CurlLibrary lib;
  lib.name = name;
  const std::string folder = engineFolder(lib.error);
  if (folder.empty()) return lib;
  const std::string path = folder + "/" + name;
  lib.handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (lib.handle == nullptr) {
    const char* why = dlerror();
    lib.error = why != nullptr ? why : path + " could not be loaded";
    return lib;
  }
  CurlApi& api = lib.api;
  const bool complete = resolve(lib, api.globalInit, "curl_global_init") &&
                        resolve(lib, api.globalCleanup, "curl_global_cleanup") &&
                        resolve(lib, api.easyInit, "curl_easy_init") &&
                        resolve(lib, api.easyCleanup, "curl_easy_cleanup") &&
                        resolve(lib, api.easyPerform, "curl_easy_perform") &&
                        resolve(lib, api.easySetopt, "curl_easy_setopt") &&
                        resolve(lib, api.easyGetinfo, "curl_easy_getinfo") &&
                        resolve(lib, api.easyStrerror, "curl_easy_strerror") &&
                        resolve(lib, api.slistAppend, "curl_slist_append") &&
                        resolve(lib, api.slistFreeAll, "curl_slist_free_all");
  if (complete && needsTls) lib.error = missingFeature(lib.handle, path);
  if (!complete || !lib.error.empty()) {
    dlclose(lib.handle);
    lib.handle = nullptr;
  }
  return lib;
}

const CurlLibrary& library(Engine engine) {
  if (engine == Engine::Tls) {
    static const CurlLibrary tls = open(VIRAVI_ENGINE_TLS, true);
    return tls;
  }
  static const CurlLibrary plain = open(VIRAVI_ENGINE_PLAIN, false);
  return plain;
}

}  // namespace

std::variant<const CurlApi*, std::string> loadEngine(Engine engine) {
  const CurlLibrary& lib = library(engine);
  if (lib.handle == nullptr) return lib.error;
  return &lib.api;
}

}  // namespace viravi::http
