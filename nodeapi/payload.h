// The body of a POST to the node: one JSON object of texts and lists of texts.
#pragma once

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace viravi::nodeapi {

/// Request body value: a text or a list of texts.
using PayloadValue = std::variant<std::string, std::vector<std::string>>;
/// Request body: keys are written in ascending byte order whatever the fill order.
using Payload = std::map<std::string, PayloadValue>;

/// Compact request body bytes: no white space, keys in byte order, each text
/// escaped as JSON with "<", ">", "&", U+2028 and U+2029 escaped too and every
/// byte outside valid UTF-8 written as U+FFFD.
std::string encodePayload(const Payload& payload);

}  // namespace viravi::nodeapi
