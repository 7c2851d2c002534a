/*
 * Builds the completion script for bash, zsh, fish or PowerShell by filling the marks of a fixed
 * template and writing the result to the given writer. The templates hold no knowledge of the
 * command tree: at each completion the installed script runs the program again with the request
 * command, the earlier words and the word being typed. The last line of the reply must begin with
 * ":" or the script offers nothing. That line is taken off as the directive, and the lines before
 * it become the candidates in the form the shell expects.
 */
#include "cli/completion_scripts.h"

#include <string>

namespace viravi::cli {
namespace {

// The scripts, with three marks filled in when written: @NAME@ is the
// program's name as typed in the shell, @FN@ the same name made safe for a
// shell function name, @REQUEST@ the hidden request command. Each script
// hands the words typed so far to the request command, the word under the
// cursor last (empty when the cursor follows a blank), and turns its reply
// into the shell's candidates. The reply format is described where the
// request command writes it.

constexpr std::string_view kBash = R"SCRIPT(# bash completion for @NAME@
# The candidates come from "@NAME@ @REQUEST@"; bash-completion helps split
# words the way bash does when it is loaded.

__@FN@_complete() {
    local cur words cword
    if declare -F _get_comp_words_by_ref >/dev/null 2>&1; then
        _get_comp_words_by_ref -n =: cur words cword
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi

    local -a lines
    mapfile -t lines < <("${words[0]}" @REQUEST@ "${words[@]:1:cword-1}" "$cur" 2>/dev/null)
    local count=${#lines[@]}
    (( count > 0 )) || return 0
    local directive=${lines[count-1]}
    [[ $directive == :* ]] || return 0
    unset 'lines[count-1]'

    # bash replaces only the part of the word after its last = or : when
    # that character breaks words; candidates must leave out what precedes it.
    local prefix="" i ch
    for (( i = ${#cur} - 1; i >= 0; i-- )); do
        ch=${cur:i:1}
        if [[ ( $ch == "=" || $ch == ":" ) && $COMP_WORDBREAKS == *"$ch"* ]]; then
            prefix=${cur:0:i+1}
            break
        fi
    done

    local -a values descriptions
    local line value width=0
    for line in "${lines[@]}"; do
        [[ -n $line ]] || continue
        # A value goes into the line quoted where the shell would act on it
        # (IDs from a node may hold quotes, $ or ;), as zsh and fish do.
        value=${line%%$'\t'*}
        printf -v value '%q' "${value#"$prefix"}"
        values+=("$value")
        if [[ $line == *$'\t'* ]]; then descriptions+=("${line#*$'\t'}"); else descriptions+=(""); fi
        (( ${#values[-1]} > width )) && width=${#values[-1]}
    done

    COMPREPLY=()
    local n=${#values[@]}
    for (( i = 0; i < n; i++ )); do
        # A list of several candidates shows their descriptions; a lone one
        # (or menu completion, which inserts what it shows) gets the bare word.
        if (( n > 1 )) && [[ -n ${descriptions[i]} && ${COMP_TYPE:-0} != 37 ]]; then
            COMPREPLY+=("$(printf '%-*s  (%s)' "$width" "${values[i]}" "${descriptions[i]}")")
        else
            COMPREPLY+=("${values[i]}")
        fi
    done

    [[ $directive == *nospace* ]] && compopt -o nospace 2>/dev/null
    if (( n == 0 )) && [[ $directive != *nofile* ]]; then
        compopt -o default 2>/dev/null
    fi
    return 0
}

complete -F __@FN@_complete @NAME@
)SCRIPT";

// The text must begin with #compdef, since zsh reads that tag from the first line of a file on its
// function path. Words are unquoted with (Q) before they reach the program, as they would be in a
// real run. _describe splits value from description at the first unescaped colon, so colons in a
// value are escaped: "a:1<TAB>x" becomes "a\:1:x". The closing test calls the function at once
// when zsh autoloads the file, and registers it with compdef when the file is sourced.
constexpr std::string_view kZsh = R"SCRIPT(#compdef @NAME@
# zsh completion for @NAME@
# The candidates come from "@NAME@ @REQUEST@".

_@FN@() {
    local -a lines candidates suffix
    local directive line
    lines=("${(@f)$("${(Q)words[1]}" @REQUEST@ "${(@Q)words[2,CURRENT-1]}" "${(Q)PREFIX}" 2>/dev/null)}")
    directive=${lines[-1]}
    [[ $directive == :* ]] || return 1
    lines[-1]=()
    for line in "${lines[@]}"; do
        [[ -n $line ]] || continue
        if [[ $line == *$'\t'* ]]; then
            candidates+=("${${line%%$'\t'*}//:/\\:}:${line#*$'\t'}")
        else
            candidates+=("${line//:/\\:}")
        fi
    done
    [[ $directive == *nospace* ]] && suffix=(-S '')
    if (( ${#candidates} )); then
        _describe -t values '@NAME@' candidates "${suffix[@]}"
        return
    fi
    [[ $directive == *nofile* ]] || _files
}

if [[ ${funcstack[1]} == _@FN@ ]]; then
    _@FN@ "$@"
else
    compdef _@FN@ @NAME@
fi
)SCRIPT";

// "$current" is quoted so that an empty word still arrives as an argument of its own; the program
// takes the last argument as the word being typed. The first `complete` erases earlier rules for
// the name, so loading the script twice does not pile them up. Because -f turns file names off,
// the fallback for a reply without "nofile" has to call __fish_complete_path itself.
constexpr std::string_view kFish = R"SCRIPT(# fish completion for @NAME@
# The candidates come from "@NAME@ @REQUEST@", in the "word<TAB>description"
# form that fish reads directly.

function __@FN@_complete
    set -l tokens (commandline -opc)
    set -l current (commandline -ct)
    set -l lines ($tokens[1] @REQUEST@ $tokens[2..-1] "$current" 2>/dev/null)
    test (count $lines) -gt 0; or return
    set -l directive $lines[-1]
    string match -q -- ':*' $directive; or return
    set -e lines[-1]
    if test (count $lines) -eq 0; and not string match -q -- '*nofile*' $directive
        __fish_complete_path "$current"
        return
    end
    printf '%s\n' $lines
end

complete -c @NAME@ -e
complete -c @NAME@ -f -a '(__@FN@_complete)'
)SCRIPT";

// With the cursor right after "tool no", $Words holds both words, so the last is dropped and
// passed separately as $Current; otherwise "no" would be sent twice. After a blank nothing is
// dropped, as $WordToComplete is empty. The description falls back to the value because
// CompletionResult rejects an empty tooltip. A quoted value has its single quotes doubled: a'b is
// inserted as 'a''b', while the list still shows a'b.
constexpr std::string_view kPowershell = R"SCRIPT(# powershell completion for @NAME@
# The candidates come from "@NAME@ @REQUEST@".

Register-ArgumentCompleter -Native -CommandName '@NAME@' -ScriptBlock {
    param($WordToComplete, $CommandAst, $CursorPosition)

    # The words before the cursor; the word under it goes last, on its own.
    $Words = @($CommandAst.CommandElements |
        Where-Object { $_.Extent.StartOffset -lt $CursorPosition } |
        ForEach-Object {
            # A quoted word reaches the program without its quotes, as when run.
            if ($_ -is [System.Management.Automation.Language.StringConstantExpressionAst]) {
                $_.Value
            } else {
                $_.Extent.Text
            }
        })
    if ($WordToComplete -ne '') { $Words = @($Words | Select-Object -SkipLast 1) }
    $Program = $Words[0]
    $Typed = @($Words | Select-Object -Skip 1)

    # Before PowerShell 7.3 an empty argument never reaches a native program.
    $Current = $WordToComplete
    if ($Current -eq '' -and $PSVersionTable.PSVersion -lt [version]'7.3') { $Current = '""' }

    $Lines = @(& $Program @REQUEST@ @Typed $Current 2>$null)
    if ($Lines.Count -eq 0 -or -not $Lines[-1].StartsWith(':')) { return }
    $Lines | Select-Object -SkipLast 1 | Where-Object { $_ -ne '' } | ForEach-Object {
        $Value, $Description = $_ -split "`t", 2
        if (-not $Description) { $Description = $Value }
        # Values from a node may hold characters that mean something to
        # PowerShell; such a value goes into the line single-quoted.
        $Text = $Value
        if ($Value -match '[\s''"`$;,&|(){}@#<>]') { $Text = "'" + ($Value -replace "'", "''") + "'" }
        [System.Management.Automation.CompletionResult]::new(
            $Text, $Value, 'ParameterValue', $Description)
    }
}
)SCRIPT";

// Replaces each occurrence of `mark` in place. The search resumes behind the inserted text, so a
// value that contains its own mark is not expanded again. `mark` must not be empty, or the loop
// would never end.
void replaceAll(std::string& text, std::string_view mark, std::string_view value) {
  for (std::size_t at = text.find(mark); at != std::string::npos;
       at = text.find(mark, at + value.size()))
    text.replace(at, mark.size(), value);
}

/// Shell function names allow letters, digits and underscores everywhere.
std::string functionName(std::string_view rootName) {
  std::string name(rootName);
  for (char& c : name) {
    // Explicit ASCII ranges keep the result independent of the locale; each byte of a multi-byte
    // character becomes its own underscore. "my-tool2" gives "my_tool2". A leading digit may stay,
    // since the templates put an underscore before the name.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain) c = '_';
  }
  return name;
}

}  // namespace

void writeCompletionScript(io::Writer& out, std::string_view shell, std::string_view rootName,
                           bool withDescriptions) {
  // Shell names match exactly, in lower case. With any other name the template stays empty, and an
  // empty text is written without an error, so the caller has to pass one of these four.
  std::string_view templ;
  if (shell == "bash") templ = kBash;
  if (shell == "zsh") templ = kZsh;
  if (shell == "fish") templ = kFish;
  if (shell == "powershell") templ = kPowershell;
  std::string script(templ);
  // The name goes in verbatim, unlike in function names, because the shell must match it against
  // the command as typed.
  replaceAll(script, "@NAME@", rootName);
  replaceAll(script, "@FN@", functionName(rootName));
  // These spellings must agree with makeCompletionRequestCommand, which leaves descriptions out
  // only for "__completeNoDesc". The choice is fixed in the script when it is written, not made at
  // each completion.
  replaceAll(script, "@REQUEST@", withDescriptions ? "__complete" : "__completeNoDesc");
  out << script;
}

}  // namespace viravi::cli
