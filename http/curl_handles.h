// RAII owners of libcurl's handles, freed through the engine that made them.
// Only the libcurl hop includes this.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

#include "http/curl_loader.h"

namespace viravi::http {

struct EasyHandleDeleter {
  const CurlApi* curl = nullptr;
  void operator()(CURL* handle) const { curl->easyCleanup(handle); }
};
/// One easy handle.
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;

/// A new easy handle of `curl`'s engine, or a null one when it cannot make one.
inline EasyHandle makeEasyHandle(const CurlApi& curl) {
  return EasyHandle(curl.easyInit(), EasyHandleDeleter{&curl});
}

/// A list of header lines for CURLOPT_HTTPHEADER; it must outlive the transfer.
class HeaderList {
 public:
  explicit HeaderList(const CurlApi& curl) : list_(nullptr, Deleter{&curl}) {}
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;

  /// Adds one line ("Name: value", or "Name:" to suppress a default header);
  /// false when memory runs out.
  bool add(const std::string& line) {
    curl_slist* const grown = list_.get_deleter().curl->slistAppend(list_.get(), line.c_str());
    if (grown == nullptr) return false;
    // The grown list starts with the old one: it owns it now.
    static_cast<void>(list_.release());
    list_.reset(grown);
    return true;
  }

  curl_slist* get() const { return list_.get(); }

 private:
  struct Deleter {
    const CurlApi* curl;
    void operator()(curl_slist* list) const { curl->slistFreeAll(list); }
  };
  std::unique_ptr<curl_slist, Deleter> list_;
};

}  // namespace viravi::http
