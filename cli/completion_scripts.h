// The completion scripts written by `completion bash|zsh|fish|powershell`.
#pragma once

#include <string_view>

#include "io/writer.h"

namespace viravi::cli {

/// Writes the completion script of `shell` for the program `rootName`. Every
/// script asks the program itself for candidates through its hidden
/// completion-request command: "__complete", or "__completeNoDesc" when
/// `withDescriptions` is false. An unknown shell writes nothing.
void writeCompletionScript(io::Writer& out, std::string_view shell, std::string_view rootName,
                           bool withDescriptions);

}  // namespace viravi::cli
