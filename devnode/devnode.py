#!/usr/bin/env python3
"""A small stand-in for a WYR node, for trying viravi without a network.

It serves the node's HTTP/JSON API under /api/v1/ on 127.0.0.1 with
plausible in-memory state: a created group shows up in the group list, a
sent task in the task list, a delivered message in the mailbox, and so on.
Nothing is persisted; every start is a fresh node.

    python3 devnode/devnode.py [--port 4002]
"""

import argparse
import hashlib
import http.server
import json
import secrets
import socketserver
import threading
import time
import urllib.parse

SELF_DID = "did:wyr:z6MkDevNodeSelf0000000000000000"
SELF_PEER = "12D3KooWDevNodeSelfPeer0000000000000000000000000"


class ApiError(Exception):
    def __init__(self, status, message):
        super().__init__(message)
        self.status = status
        self.message = message


def short_hash(text, length=12):
    return hashlib.sha256(text.encode("utf-8", "surrogateescape")).hexdigest()[:length]


class NodeState:
    """Everything the node knows; one lock guards it all."""

    def __init__(self):
        self.lock = threading.Lock()
        self.started = time.time()
        self.peers = ["12D3KooWBootstrapPeerA1111111111111111111111111"]
        self.groups = {}
        self.tasks = {}
        self.mailbox = []
        self.pending_acks = {}
        self.topics = ["/wyr/discovery/1.0.0", "/wyr/presence/1.0.0"]
        self.dht = {"PutCount": 0, "GetCount": 0, "QueryCount": 0}
        self.mail = {"total_messages": 0, "store_count": 0, "fetch_count": 0}
        self.card = {
            "did": SELF_DID,
            "name": "dev-node",
            "description": "viravi development node",
            "capabilities": ["wyr/bootstrap", "wyr/dht", "wyr/mailbox"],
            "version": "0.1.0",
        }
        self.agents = {
            "did:wyr:z6MkAgentTranslator000000000000": {
                "did": "did:wyr:z6MkAgentTranslator000000000000",
                "name": "translator",
                "description": "translates text between languages",
                "capabilities": ["nlp/translate", "wyr/dht"],
            },
            "did:wyr:z6MkAgentSummarizer000000000000": {
                "did": "did:wyr:z6MkAgentSummarizer000000000000",
                "name": "summarizer",
                "description": "summarises long documents",
                "capabilities": ["nlp/summarize"],
            },
        }

    def new_id(self, prefix):
        # Short enough that the listings echo identifiers uncut.
        return f"{prefix}-{secrets.token_hex(4)}"

    # --- node information -------------------------------------------------

    def status(self, _):
        return {
            "status": "running",
            "uptime": int(time.time() - self.started),
            "peer_count": len(self.peers),
            "group_count": len(self.groups),
            "dht_stats": dict(self.dht),
            "timestamp": int(time.time()),
            "mail_stats": dict(self.mail),
        }

    def identity(self, _):
        return {"did": SELF_DID, "peer_id": SELF_PEER, "name": self.card["name"],
                "capabilities": list(self.card["capabilities"])}

    def peers_list(self, _):
        return {"count": len(self.peers), "peers": list(self.peers)}

    def connect(self, body):
        address = require(body, "address")
        peer = address.rsplit("/p2p/", 1)[1] if "/p2p/" in address else \
            "12D3KooW" + short_hash(address, 38)
        if peer not in self.peers:
            self.peers.append(peer)
        return {"status": "connected", "peer_id": peer, "address": address}

    def topics_list(self, _):
        return {"topics": list(self.topics), "count": len(self.topics)}

    def ack_status(self, _):
        pending = list(self.pending_acks.values())
        return {"pending": pending, "count": len(pending)}

    # --- messaging ---------------------------------------------------------

    def message_send(self, body):
        peer = require(body, "peer_id")
        text = require(body, "text")
        if peer not in self.peers:
            raise ApiError(404, f"peer not connected: {peer}")
        message_id = self.new_id("msg")
        self.pending_acks[message_id] = {"message_id": message_id, "peer_id": peer,
                                         "sent_at": int(time.time()), "bytes": len(text)}
        return {"status": "sent", "message_id": message_id}

    def group_create(self, body):
        name = require(body, "name")
        group_id = self.new_id("grp")
        self.groups[group_id] = {"group_id": group_id, "name": name,
                                 "members": [SELF_PEER], "created_at": int(time.time()),
                                 "messages": []}
        topic = f"/wyr/group/{group_id}"
        self.topics.append(topic)
        return {"group_id": group_id, "name": name, "topic": topic}

    def group_list(self, _):
        return [{"group_id": g["group_id"], "name": g["name"], "members": len(g["members"]),
                 "created_at": g["created_at"]} for g in self.groups.values()]

    def find_group(self, group_id):
        if group_id not in self.groups:
            raise ApiError(404, f"group not found: {group_id}")
        return self.groups[group_id]

    def group_info(self, query):
        group = self.find_group(require(query, "group_id"))
        return {"group_id": group["group_id"], "name": group["name"],
                "members": list(group["members"]), "created_at": group["created_at"],
                "message_count": len(group["messages"])}

    def group_join(self, body):
        group = self.find_group(require(body, "group_id"))
        if SELF_PEER not in group["members"]:
            group["members"].append(SELF_PEER)
        return {"status": "joined", "group_id": group["group_id"]}

    def group_leave(self, body):
        group = self.find_group(require(body, "group_id"))
        if SELF_PEER in group["members"]:
            group["members"].remove(SELF_PEER)
        return {"status": "left", "group_id": group["group_id"]}

    def group_send(self, body):
        group = self.find_group(require(body, "group_id"))
        text = require(body, "text")
        message_id = self.new_id("gmsg")
        group["messages"].append({"message_id": message_id, "text": text})
        return {"status": "published", "group_id": group["group_id"], "message_id": message_id}

    # --- DHT and mailbox ---------------------------------------------------

    def dht_resolve(self, query):
        did = require(query, "did")
        self.dht["GetCount"] += 1
        self.dht["QueryCount"] += 1
        if did == SELF_DID:
            return {"did": did, "peer_id": SELF_PEER, "card": self.card}
        if did in self.agents:
            return {"did": did, "peer_id": "12D3KooW" + short_hash(did, 38),
                    "card": self.agents[did]}
        raise ApiError(404, f"DID not found: {did}")

    def dht_register(self, _):
        self.dht["PutCount"] += 1
        return {"status": "registered", "did": SELF_DID, "peer_id": SELF_PEER}

    def mailbox_stats(self, _):
        return {"pending": len(self.mailbox), **self.mail}

    def mailbox_pull(self, _):
        messages, self.mailbox = self.mailbox, []
        self.mail["fetch_count"] += len(messages)
        return {"messages": messages, "count": len(messages)}

    def mailbox_deliver(self, body):
        receiver = require(body, "receiver_did")
        text = require(body, "text")
        message = {"id": self.new_id("mail"), "from": SELF_DID, "to": receiver,
                   "text": text, "stored_at": int(time.time())}
        if receiver == SELF_DID:
            self.mailbox.append(message)
        self.mail["total_messages"] += 1
        self.mail["store_count"] += 1
        return {"status": "stored", "id": message["id"]}

    # --- agent-to-agent ----------------------------------------------------

    def a2a_card(self, _):
        return self.card

    def a2a_discover(self, query):
        did = require(query, "did")
        if did == SELF_DID:
            return self.card
        if did in self.agents:
            return self.agents[did]
        raise ApiError(404, f"agent not found: {did}")

    def a2a_match(self, body):
        wanted = body.get("capabilities")
        if not isinstance(wanted, list) or not wanted:
            raise ApiError(400, "capabilities must be a non-empty list")
        agents = [self.card, *self.agents.values()]
        found = [a for a in agents if any(c in a["capabilities"] for c in wanted)]
        return {"agents": found, "count": len(found)}

    def a2a_task_send(self, body):
        receiver = require(body, "receiver_did")
        text = require(body, "text")
        task_id = self.new_id("task")
        task = {"id": task_id, "receiver_did": receiver, "state": "submitted",
                "history": [{"role": body.get("role", "user"), "text": text}],
                "created_at": int(time.time())}
        self.tasks[task_id] = task
        return task

    def find_task(self, task_id):
        if task_id not in self.tasks:
            raise ApiError(404, f"task not found: {task_id}")
        return self.tasks[task_id]

    def a2a_task_get(self, query):
        return self.find_task(require(query, "task_id"))

    def a2a_task_list(self, _):
        return {"tasks": list(self.tasks.values()), "count": len(self.tasks)}

    def a2a_task_cancel(self, body):
        task = self.find_task(require(body, "task_id"))
        task["state"] = "canceled"
        return task

    def a2a_publish(self, body):
        for key in ("name", "description"):
            if isinstance(body.get(key), str) and body[key]:
                self.card[key] = body[key]
        if isinstance(body.get("capabilities"), list) and body["capabilities"]:
            self.card["capabilities"] = [str(c) for c in body["capabilities"]]
        self.dht["PutCount"] += 1
        return {"status": "published", "card": self.card}


def require(fields, key):
    value = fields.get(key)
    if not isinstance(value, str) or not value:
        raise ApiError(400, f"missing field: {key}")
    return value


ROUTES = {
    ("GET", "status"): NodeState.status,
    ("GET", "identity"): NodeState.identity,
    ("GET", "peers"): NodeState.peers_list,
    ("POST", "connect"): NodeState.connect,
    ("POST", "message/send"): NodeState.message_send,
    ("POST", "group/create"): NodeState.group_create,
    ("GET", "group/list"): NodeState.group_list,
    ("GET", "group/info"): NodeState.group_info,
    ("POST", "group/join"): NodeState.group_join,
    ("POST", "group/leave"): NodeState.group_leave,
    ("POST", "group/send"): NodeState.group_send,
    ("GET", "dht/resolve"): NodeState.dht_resolve,
    ("POST", "dht/register"): NodeState.dht_register,
    ("GET", "mailbox/stats"): NodeState.mailbox_stats,
    ("POST", "mailbox/pull"): NodeState.mailbox_pull,
    ("POST", "mailbox/deliver"): NodeState.mailbox_deliver,
    ("GET", "a2a/card"): NodeState.a2a_card,
    ("GET", "a2a/discover"): NodeState.a2a_discover,
    ("POST", "a2a/match"): NodeState.a2a_match,
    ("POST", "a2a/task/send"): NodeState.a2a_task_send,
    ("GET", "a2a/task/get"): NodeState.a2a_task_get,
    ("GET", "a2a/task/list"): NodeState.a2a_task_list,
    ("POST", "a2a/task/cancel"): NodeState.a2a_task_cancel,
    ("POST", "a2a/publish"): NodeState.a2a_publish,
    ("GET", "topics"): NodeState.topics_list,
    ("GET", "ack/status"): NodeState.ack_status,
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "wyr-devnode/0.1"

    def log_message(self, fmt, *args):
        if self.server.verbose:
            super().log_message(fmt, *args)

    def handle_api(self):
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        try:
            if not url.path.startswith("/api/v1/"):
                raise ApiError(404, "not found")
            operation = url.path[len("/api/v1/"):]
            action = ROUTES.get((self.command, operation))
            if action is None:
                known = any(op == operation for _, op in ROUTES)
                raise ApiError(405 if known else 404,
                               "method not allowed" if known else "unknown operation")
            if self.command == "GET":
                fields = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
            else:
                try:
                    fields = json.loads(raw or b"{}")
                except ValueError:
                    raise ApiError(400, "body is not JSON") from None
                if not isinstance(fields, dict):
                    raise ApiError(400, "body must be a JSON object")
            with self.server.state.lock:
                status, payload = 200, action(self.server.state, fields)
        except ApiError as error:
            status, payload = error.status, {"error": error.message}
        body = json.dumps(payload, ensure_ascii=False).encode() + b"\n"
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_GET = do_POST = handle_api


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=4002)
    parser.add_argument("--verbose", action="store_true", help="log every request")
    options = parser.parse_args()
    server = Server((options.host, options.port), Handler)
    server.state = NodeState()
    server.verbose = options.verbose
    print(f"development node listening on http://{options.host}:{options.port}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
