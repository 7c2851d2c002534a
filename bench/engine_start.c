/* What opening one build of the HTTP engine costs a process: dlopen it the
 * way viravi does, set up its global state (for the TLS build that is
 * OpenSSL's initialisation, its configuration file included), make and drop
 * one transfer handle, tear down. No request is sent.
 *
 *   engine_start LIBRARY   # a path, or a name the dynamic loader finds */
#include <dlfcn.h>
#include <stdio.h>

typedef int (*global_init_fn)(long);
typedef void (*global_cleanup_fn)(void);
typedef void* (*easy_init_fn)(void);
typedef void (*easy_cleanup_fn)(void*);

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: engine_start LIBRARY\n");
    return 2;
  }
  void* engine = dlopen(argv[1], RTLD_LAZY | RTLD_LOCAL);
  if (engine == NULL) {
    fprintf(stderr, "engine_start: %s\n", dlerror());
    return 1;
  }
  global_init_fn global_init = (global_init_fn)dlsym(engine, "curl_global_init");
  global_cleanup_fn global_cleanup = (global_cleanup_fn)dlsym(engine, "curl_global_cleanup");
  easy_init_fn easy_init = (easy_init_fn)dlsym(engine, "curl_easy_init");
  easy_cleanup_fn easy_cleanup = (easy_cleanup_fn)dlsym(engine, "curl_easy_cleanup");
  if (!global_init || !global_cleanup || !easy_init || !easy_cleanup) {
    fprintf(stderr, "engine_start: %s is not libcurl\n", argv[1]);
    return 1;
  }
  if (global_init(3 /* CURL_GLOBAL_DEFAULT */) != 0) return 1;
  void* handle = easy_init();
  if (handle == NULL) return 1;
  easy_cleanup(handle);
  global_cleanup();
  return 0;
}
