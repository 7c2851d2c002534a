// The reasons a failed libcurl transfer gives, worded for the cause texts
// of the call's failure messages. Internal to the libcurl hop.
#pragma once

#include <curl/curl.h>

#include <string>

#include "http/transfer.h"

namespace viravi::http {

/// Why the exchange failed before the reply headers were complete; `detail`
/// is libcurl's own error text.
std::string exchangeReason(CURLcode code, const Transfer& transfer, const std::string& detail);

/// Why reading the body failed once the reply headers were in.
std::string readReason(CURLcode code, const Transfer& transfer, const std::string& detail);

}  // namespace viravi::http
