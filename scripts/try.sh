#!/usr/bin/env bash
# Sets up the machine, builds viravi, starts the development node on the
# default address when nothing listens there yet, and takes a short tour of
# real commands against it.
set -euo pipefail
cd "$(dirname "$0")/.."

# Only what building needs: the end-to-end suite's packages come with
# scripts/test.sh. The tour needs the program alone, built without the tests.
scripts/setup.sh build
cmake --preset default -DVIRAVI_BUILD_TESTS=OFF >/dev/null
cmake --build --preset default --target viravi
viravi=build/cmd/viravi/viravi

listening() { curl -s -o /dev/null --max-time 1 http://127.0.0.1:4002/api/v1/status; }

started=
if ! listening; then
  started=yes
  mkdir -p .devnode
  nohup python3 devnode/devnode.py --port 4002 >.devnode/log 2>&1 &
  echo $! >.devnode/pid
  for _ in $(seq 50); do listening && break; sleep 0.1; done
  echo "Started the development node on http://127.0.0.1:4002 (pid $(cat .devnode/pid);" \
       "stop it with: kill \$(cat .devnode/pid))"
fi

# Each command is echoed as a shell takes it, quotes included, so that a
# line pasted from the tour runs as it did here.
tour() {
  local arg line=viravi
  for arg in "$@"; do
    if [[ $arg =~ ^[A-Za-z0-9_./:,=@%+-]+$ ]]; then
      line+=" $arg"
    else
      line+=" '${arg//\'/\'\\\'\'}'"
    fi
  done
  printf '\n$ %s\n' "$line"
  "$viravi" "$@"
}

tour status
tour identity show
tour peer list
tour group create "dev chat"
group_id=$("$viravi" group list | sed -n 's/.*(ID: \([^,]*\),.*/\1/p' | tail -n 1)
tour group list
tour group send "$group_id" "hello, group"
tour group info "$group_id"
tour a2a match --caps nlp/translate,wyr/dht
tour a2a task-send did:wyr:z6MkAgentTranslator000000000000 "translate: hello"
tour a2a task-list
tour mailbox stats
printf '\nMore: %s --help\n' "$viravi"
printf 'To install viravi for good: from its apt repository (README.md, "Install"), or scripts/package.sh, then sudo apt-get install ./dist/viravi_*.deb\n'
if [ -n "$started" ]; then
  printf 'The development node goes on running; stop it with: kill $(cat .devnode/pid)\n'
fi
