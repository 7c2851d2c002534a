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
// The functions below carry libcurl's own names, so the client code calls
// libcurl exactly as it would if it were linked, type checks of curl.h
// included; each one forwards to the engine chosen last by useEngine. The
// executable does not export them, and each engine binds its own functions
// to itself (-Bsymbolic-functions), so the engine's internal calls keep going
// to its own functions.
// The type-checking macros of curl.h would rewrite the definitions below.
#define CURL_DISABLE_TYPECHECK
#include "http/curl_loader.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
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
  CURLcode (*globalInit)(long) = nullptr;
  void (*globalCleanup)() = nullptr;
  CURL* (*easyInit)() = nullptr;
  void (*easyCleanup)(CURL*) = nullptr;
  CURLcode (*easyPerform)(CURL*) = nullptr;
  CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
  const char* (*easyStrerror)(CURLcode) = nullptr;
  curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
  void (*slistFreeAll)(curl_slist*) = nullptr;
};

template <typename Function>
bool resolve(CurlLibrary& lib, Function& function, const char* name) {
  function = reinterpret_cast<Function>(dlsym(lib.handle, name));
  if (function == nullptr) lib.error = std::string(lib.name) + " has no " + name;
  return function != nullptr;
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

CurlLibrary open(const char* name) {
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
  const bool complete = resolve(lib, lib.globalInit, "curl_global_init") &&
                        resolve(lib, lib.globalCleanup, "curl_global_cleanup") &&
                        resolve(lib, lib.easyInit, "curl_easy_init") &&
                        resolve(lib, lib.easyCleanup, "curl_easy_cleanup") &&
                        resolve(lib, lib.easyPerform, "curl_easy_perform") &&
                        resolve(lib, lib.easySetopt, "curl_easy_setopt") &&
                        resolve(lib, lib.easyGetinfo, "curl_easy_getinfo") &&
                        resolve(lib, lib.easyStrerror, "curl_easy_strerror") &&
                        resolve(lib, lib.slistAppend, "curl_slist_append") &&
                        resolve(lib, lib.slistFreeAll, "curl_slist_free_all");
  if (!complete) {
    dlclose(lib.handle);
    lib.handle = nullptr;
  }
  return lib;
}

const CurlLibrary& library(Engine engine) {
  if (engine == Engine::Tls) {
    static const CurlLibrary tls = open(VIRAVI_ENGINE_TLS);
    return tls;
  }
  static const CurlLibrary plain = open(VIRAVI_ENGINE_PLAIN);
  return plain;
}

/// The engine chosen last, when it was usable.
const CurlLibrary* chosen = nullptr;

/// The engine in use, else null.
const CurlLibrary* usable() {
  return chosen;
}

}  // namespace

std::optional<std::string> useEngine(Engine engine) {
  const CurlLibrary& lib = library(engine);
  if (lib.handle == nullptr) return lib.error;
  chosen = &lib;
  return std::nullopt;
}

}  // namespace viravi::http

using viravi::http::usable;

extern "C" {

CURLcode curl_global_init(long flags) {
  const auto* lib = usable();
  return lib != nullptr ? lib->globalInit(flags) : CURLE_FAILED_INIT;
}

void curl_global_cleanup() {
  if (const auto* lib = usable()) lib->globalCleanup();
}

CURL* curl_easy_init() {
  const auto* lib = usable();
  return lib != nullptr ? lib->easyInit() : nullptr;
}

void curl_easy_cleanup(CURL* handle) {
  // A handle exists only if the library was opened.
  if (handle != nullptr) usable()->easyCleanup(handle);
}

CURLcode curl_easy_perform(CURL* handle) {
  return usable()->easyPerform(handle);
}

// libcurl declares these with an enum before the "...", so the signatures
// must stay as they are; clang notes that such a parameter is promoted, which
// on every ABI we build for changes nothing about where va_start begins.
#ifdef __clang__
#pragma clang diagnostic ignored "-Wvarargs"
#endif

// Options and information items come in a few argument kinds, told apart by
// the range their number lies in; each is passed on as the kind it is.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  va_list args;
  va_start(args, option);
  CURLcode code;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    code = usable()->easySetopt(handle, option, va_arg(args, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    code = usable()->easySetopt(handle, option, va_arg(args, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    using AnyFunction = void (*)();
    code = usable()->easySetopt(handle, option, va_arg(args, AnyFunction));
  } else if (option < CURLOPTTYPE_BLOB) {
    code = usable()->easySetopt(handle, option, va_arg(args, curl_off_t));
  } else {
    code = usable()->easySetopt(handle, option, va_arg(args, void*));
  }
  va_end(args);
  return code;
}

// Every information item is read through a pointer, whatever its kind.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  va_list args;
  va_start(args, info);
  void* const target = va_arg(args, void*);
  va_end(args);
  return usable()->easyGetinfo(handle, info, target);
}

const char* curl_easy_strerror(CURLcode code) {
  const auto* lib = usable();
  return lib != nullptr ? lib->easyStrerror(code) : "libcurl is not available";
}

curl_slist* curl_slist_append(curl_slist* list, const char* line) {
  const auto* lib = usable();
  return lib != nullptr ? lib->slistAppend(list, line) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  if (list != nullptr) usable()->slistFreeAll(list);
}

}  // extern "C"
