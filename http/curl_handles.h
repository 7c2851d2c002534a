// RAII owners of libcurl's handles. Only the HTTP exchange includes this.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace viravi::http {

struct EasyHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
/// One easy handle; it keeps its connection between redirect hops.
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;

/// A list of header lines for CURLOPT_HTTPHEADER; it must outlive the transfer.
class HeaderList {
 public:
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;

  /// Adds one line ("Name: value", or "Name:" to suppress a default header);
  /// false when memory runs out.
  bool add(const std::string& line) {
    curl_slist* const grown = curl_slist_append(list_.get(), line.c_str());
    if (grown == nullptr) return false;
    list_.release();
    list_.reset(grown);
    return true;
  }

  curl_slist* get() const { return list_.get(); }

 private:
  struct Deleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };
  std::unique_ptr<curl_slist, Deleter> list_;
};

}  // namespace viravi::http
