#!/usr/bin/env bash
# Prints the addresses of the Debian archives this machine's apt uses, one a
# line:
#
#   archive URI     an archive with Debian's releases and their -updates
#   security URI    an archive with their security updates
#
# They are the URIs of the entries of the apt configuration (the files
# Dir::Etc::SourceList and Dir::Etc::SourceParts name, in the one-line and
# the deb822 format, entries with "Enabled: no" left out) that have the
# component main and a suite of the machine's own Debian release
# (VERSION_CODENAME in /etc/os-release, with -updates, -security and the
# like) or one of Debian's suite names (stable, testing, sid ...). So a
# mirror, a proxy or a local cache that apt uses is used here too, and no
# address is written anywhere else. A machine that lists no security archive
# gets the one beside a .../debian archive (.../debian-security), as Debian
# lays them out, with a note on standard error. Exits 1 with a message when
# the machine lists no Debian archive at all.
set -euo pipefail

# Prints "URI SUITE COMPONENTS..." for each suite of each entry of the
# one-line format on standard input.
one_line_entries() {
  awk '{ sub(/(^|[ \t])#.*/, "") }
       $1 == "deb" || $1 == "deb-src" {
         i = 2
         if ($2 ~ /^\[/) { while (i < NF && $i !~ /\]$/) i++; i++ }
         line = $i " " $(i + 1)
         for (j = i + 2; j <= NF; j++) line = line " " $j
         print line
       }'
}
# The same for the deb822 format, skipping entries with "Enabled: no".
deb822_entries() {
  awk 'function flush(   a, b, n, m, u, s) {
         if (uris != "" && types ~ /(^| )deb(-src)?( |$)/ && tolower(enabled) != "no") {
           n = split(uris, u, " "); m = split(suites, s, " ")
           for (a = 1; a <= n; a++) for (b = 1; b <= m; b++) print u[a], s[b], components
         }
         uris = suites = components = types = key = ""; enabled = "yes"
       }
       function set(k, v) {
         if (k == "types") types = types " " v
         else if (k == "uris") uris = uris " " v
         else if (k == "suites") suites = suites " " v
         else if (k == "components") components = components " " v
         else if (k == "enabled") enabled = v
       }
       BEGIN { enabled = "yes" }
       /^#/ { next }
       /^[ \t]*$/ { flush(); next }
       /^[ \t]/ { value = $0; sub(/^[ \t]+/, "", value); set(key, value); next }
       { key = tolower(substr($0, 1, index($0, ":") - 1))
         value = substr($0, index($0, ":") + 1); gsub(/^[ \t]+|[ \t]+$/, "", value)
         set(key, value) }
       END { flush() }'
}
# The Debian entries, as "archive URI" and "security URI" lines.
debian_sources() {
  local list='' parts='' codename='' file
  eval "$(apt-config shell list Dir::Etc::SourceList/f parts Dir::Etc::SourceParts/d)"
  if [ -r /etc/os-release ]; then
    codename=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release | tr -d '"')
  fi
  {
    if [ -r "$list" ]; then one_line_entries <"$list"; fi
    for file in "$parts"*.list; do
      if [ -r "$file" ]; then one_line_entries <"$file"; fi
    done
    for file in "$parts"*.sources; do
      if [ -r "$file" ]; then deb822_entries <"$file"; fi
    done
  } | awk -v codename="$codename" '
      { uri = $1; sub(/\/+$/, "", uri); suite = $2; base = suite
        sub(/(-security|\/updates|-proposed-updates|-updates|-backports-sloppy|-backports)$/, "", base)
        if (base != codename && base !~ /^(oldoldstable|oldstable|stable|testing|unstable|sid)$/) next
        main = 0
        for (i = 3; i <= NF; i++) if ($i == "main") main = 1
        if (!main) next
        print (suite ~ /(-security|\/updates)$/ ? "security" : "archive"), uri }' | sort -u
}


sources=$(debian_sources)
archives=$(sed -n 's/^archive //p' <<<"$sources")
securities=$(sed -n 's/^security //p' <<<"$sources")
if [ -z "$archives" ]; then
  echo "debian-archives.sh: the machine's apt configuration lists no Debian archive" \
    "(an entry with component main for a suite of its Debian release)" >&2
  exit 1
fi
if [ -z "$securities" ]; then
  securities=$(sed -n 's,/debian$,/debian-security,p' <<<"$archives")
  if [ -n "$securities" ]; then
    echo "debian-archives.sh: the machine lists no security archive; taking the one" \
      "beside its archive:" $securities >&2
  else
    echo "debian-archives.sh: the machine lists no security archive, and none can be" \
      "told from its archive's address" >&2
  fi
fi
sed 's/^/archive /' <<<"$archives"
if [ -n "$securities" ]; then sed 's/^/security /' <<<"$securities"; fi
